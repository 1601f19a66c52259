// Tables written by other dBase programs that do not keep the production index: an opening finds
// an index that lags behind its rows and builds the tags again; a new index is made from the rows
// alone, whatever state the old one is in; a check covers the rows of one moment while others write.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "data/DbfFile.h"
#include "data/TagMaintenance.h"
#include "data/mdx/MdxFile.h"
#include "lib/Errors.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kHeader = 449, kRow = 160, kDeposito = 84;

uint32_t u32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = static_cast<unsigned char>(v >> (8 * k));
}

void putDate(Bytes& b, size_t at, int year, int month, int day) {
    b[at] = static_cast<unsigned char>(year - 1900);
    b[at + 1] = static_cast<unsigned char>(month);
    b[at + 2] = static_cast<unsigned char>(day);
}

std::tm now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// What another dBase program does to the table: its rows and header changed, the index left alone.
// The header carries the row count and today's date, as such programs write it.
void writeTableAsAnotherProgram(const std::string& path, const std::function<void(Bytes&)>& change) {
    Bytes b = readBytes(path);
    b.pop_back(); // the end-of-file byte
    change(b);
    b.push_back(0x1A);
    put32(b, 4, uint32_t((b.size() - 1 - kHeader) / kRow));
    const std::tm tm = now();
    putDate(b, 1, 1900 + tm.tm_year, tm.tm_mon + 1, tm.tm_mday);
    writeBytes(path, b);
}

// A register row as bytes: band, value and deposit date; every other field blank.
Bytes rowBytes(const std::string& cmc7, double valor, const char* deposito) {
    Bytes row(kRow, ' ');
    std::copy(cmc7.begin(), cmc7.end(), row.begin() + 1);
    char v[32];
    std::snprintf(v, sizeof v, "%18.8f", valor);
    std::copy(v, v + 18, row.begin() + 66);
    std::copy(deposito, deposito + 8, row.begin() + kDeposito);
    return row;
}

class IndexLag : public TableFixture {
public: // the cases below change the files through a reference to the fixture
    std::string folder;
    std::string file(const std::string& name) const { return folder + "/" + name; }
    void SetUp() override { useFolder("tabelas"); }
    // A folder of its own for each case of a table.
    void useFolder(const std::string& name) {
        folder = dir.file(name);
        std::filesystem::create_directory(folder);
        cheques->setFilePath(folder + "/");
    }
    // A, B, C on the 1st, 3rd and 5th of March.
    void threeRows() {
        cheques->open();
        add(*cheques, {"A", 1, year(2024) / 3 / 1});
        add(*cheques, {"B", 3, year(2024) / 3 / 3});
        add(*cheques, {"C", 5, year(2024) / 3 / 5});
        cheques->close();
    }
    std::vector<std::string> inOrder(const char* order) {
        cheques->setIndexName(order);
        return walk(*cheques);
    }
    // The index written last on 2 January 2020.
    void indexOfAnEarlierDay() {
        Bytes mdx = readBytes(file("Cheques.mdx"));
        putDate(mdx, 44, 2020, 1, 2);
        writeBytes(file("Cheques.mdx"), mdx);
    }
};

using Strings = std::vector<std::string>;

// Every order shows every row where its key puts it, once the opening has built the tags again.
TEST_F(IndexLag, OpeningBuildsAgainTagsThatLagBehindTheRows) {
    const struct {
        const char* what;
        std::function<void(IndexLag&)> change;
        const char* reason; // part of what the opening says
        Strings byDeposit;
        Strings byValue;
    } cases[] = {
        {"two rows appended",
         [](IndexLag& t) {
             writeTableAsAnotherProgram(t.file("Cheques.dbf"), [](Bytes& b) {
                 for (const Bytes& row : {rowBytes("F1", 2, "20240302"), rowBytes("F2", 9, "20240309")})
                     b.insert(b.end(), row.begin(), row.end());
             });
         },
         "tem 3 chaves para 5 linhas", Strings{"A", "F1", "B", "C", "F2"},
         Strings{"A", "F1", "B", "C", "F2"}},
        {"a date changed in place on a later day than the index was written",
         [](IndexLag& t) {
             t.indexOfAnEarlierDay();
             writeTableAsAnotherProgram(t.file("Cheques.dbf"), [](Bytes& b) {
                 const char* date = "20240309";
                 std::copy(date, date + 8, b.begin() + kHeader + kDeposito); // row A
             });
         },
         "depois da última gravação no índice, em 02/01/2020", Strings{"B", "C", "A"},
         Strings{"A", "B", "C"}},
        {"the last row cut off",
         [](IndexLag& t) {
             writeTableAsAnotherProgram(t.file("Cheques.dbf"), [](Bytes& b) { b.resize(b.size() - kRow); });
         },
         "tem 3 chaves para 2 linhas", Strings{"A", "B"}, Strings{"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useFolder(c.what);
        threeRows();
        c.change(*this);
        cheques->open();
        EXPECT_NE(cheques->tagsRebuiltOnOpen().find(c.reason), std::string::npos)
            << cheques->tagsRebuiltOnOpen();
        EXPECT_EQ(cheques->verifyIndexes(), Strings{});
        EXPECT_EQ(inOrder("DEPOSITO"), c.byDeposit);
        EXPECT_EQ(inOrder("VALOR"), c.byValue);
        cheques->close();
        // Mended once: the next opening finds nothing to do.
        cheques->open();
        EXPECT_EQ(cheques->tagsRebuiltOnOpen(), "");
        cheques->close();
    }
}

TEST_F(IndexLag, OpeningBuildsAgainADamagedTree) {
    cheques->open();
    for (int i = 0; i < 300; ++i)
        add(*cheques, {std::to_string(i), double(i), year(2024) / 1 / (1 + i % 28)});
    cheques->close();
    Bytes mdx = readBytes(file("Cheques.mdx"));
    const uint32_t root = u32(mdx, size_t(u32(mdx, 544)) * 512); // DEPOSITO's root, an interior node
    put32(mdx, size_t(root) * 512 + 8, root);                    // its first child: itself
    writeBytes(file("Cheques.mdx"), mdx);
    cheques->open();
    EXPECT_NE(cheques->tagsRebuiltOnOpen().find("DEPOSITO"), std::string::npos)
        << cheques->tagsRebuiltOnOpen();
    EXPECT_EQ(cheques->verifyIndexes(), Strings{});
    EXPECT_EQ(inOrder("DEPOSITO").size(), 300u);
}

// A sound pair costs no rebuild and no write; nor does a table dated past today (another machine's
// clock), which would otherwise be rebuilt at every opening until that day.
TEST_F(IndexLag, NothingIsRebuiltWithoutASignal) {
    const struct {
        const char* what;
        std::function<void(IndexLag&)> change;
    } cases[] = {
        {"a sound pair", [](IndexLag&) {}},
        {"a table dated past today",
         [](IndexLag& t) {
             t.indexOfAnEarlierDay();
             Bytes b = readBytes(t.file("Cheques.dbf"));
             putDate(b, 1, 1900 + now().tm_year + 1, 1, 1);
             writeBytes(t.file("Cheques.dbf"), b);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useFolder(c.what);
        threeRows();
        c.change(*this);
        const Bytes mdx = readBytes(file("Cheques.mdx"));
        cheques->open();
        EXPECT_EQ(cheques->tagsRebuiltOnOpen(), "");
        EXPECT_EQ(inOrder("DEPOSITO"), (Strings{"A", "B", "C"}));
        cheques->close();
        EXPECT_EQ(readBytes(file("Cheques.mdx")), mdx);
    }
}

// An index that keeps no record of the rows it saw (another program's, or one written before the
// record existed) is checked by counting its keys once; a writer that finds them right records the
// count (and rebuilds nothing), a reader records nothing. A record that matches spares the count.
TEST_F(IndexLag, TheRecordOfTheRowsSeenIsWrittenAfterOneCount) {
    constexpr size_t kRowsSeen = 508;
    threeRows();
    EXPECT_EQ(u32(readBytes(file("Cheques.mdx")), kRowsSeen), 4u); // kept by our own appends
    Bytes mdx = readBytes(file("Cheques.mdx"));
    put32(mdx, kRowsSeen, 0);
    writeBytes(file("Cheques.mdx"), mdx);

    auto reader = makeChequesTable();
    reader->setFilePath(folder + "/");
    reader->setOpenMode(OpenMode::ReadOnly);
    reader->open();
    EXPECT_EQ(reader->indexName(), "DEPOSITO");
    reader->close();
    EXPECT_EQ(readBytes(file("Cheques.mdx")), mdx);

    cheques->open();
    EXPECT_EQ(cheques->tagsRebuiltOnOpen(), "");
    EXPECT_EQ(inOrder("DEPOSITO"), (Strings{"A", "B", "C"}));
    cheques->close();
    const Bytes recorded = readBytes(file("Cheques.mdx"));
    EXPECT_EQ(u32(recorded, kRowsSeen), 4u);
    cheques->open(); // nothing left to record
    cheques->close();
    EXPECT_EQ(readBytes(file("Cheques.mdx")), recorded);
}

// A reader may not write: a lagging index then gives no order at all rather than a wrong one.
TEST_F(IndexLag, ReaderUsesNoTagOfALaggingIndex) {
    threeRows();
    writeTableAsAnotherProgram(file("Cheques.dbf"), [](Bytes& b) {
        const Bytes row = rowBytes("F1", 2, "20240302");
        b.insert(b.end(), row.begin(), row.end());
    });
    const Bytes dbf = readBytes(file("Cheques.dbf")), mdx = readBytes(file("Cheques.mdx"));
    cheques->setOpenMode(OpenMode::ReadOnly);
    cheques->setIndexName("DEPOSITO");
    cheques->open();
    EXPECT_EQ(cheques->indexName(), "");
    EXPECT_EQ(cheques->tagsRebuiltOnOpen(), "");
    EXPECT_EQ(walk(*cheques), (Strings{"A", "B", "C", "F1"}));
    EXPECT_THROW(cheques->liveRecNos("DEPOSITO"), morvane::Error);
    cheques->close();
    EXPECT_EQ(readBytes(file("Cheques.dbf")), dbf);
    EXPECT_EQ(readBytes(file("Cheques.mdx")), mdx);
}

// The order asked for outlives an opening that could not give it: once the index can be trusted again
// (here a writer's opening builds the tags again), the rows are in that order, not in row order.
TEST_F(IndexLag, AnOpeningWithoutTheTagLeavesTheOrderAskedForToTheNext) {
    threeRows();
    writeTableAsAnotherProgram(file("Cheques.dbf"), [](Bytes& b) {
        const Bytes row = rowBytes("F1", 2, "20240302");
        b.insert(b.end(), row.begin(), row.end());
    });
    cheques->setIndexName("DEPOSITO");
    cheques->setOpenMode(OpenMode::ReadOnly);
    cheques->open();
    ASSERT_EQ(cheques->indexName(), "");
    cheques->close();
    cheques->setOpenMode(OpenMode::ReadWrite);
    cheques->open();
    EXPECT_EQ(cheques->indexName(), "DEPOSITO");
    EXPECT_EQ(walk(*cheques), (Strings{"A", "F1", "B", "C"}));
    EXPECT_TRUE(cheques->ordersBy("DEPOSITO"));
}

// The same with a real dBase library as the other program (Debian's python3-dbf, run as a black box):
// it appends two rows and moves one row to a later date, and knows nothing of the .mdx.
TEST_F(IndexLag, RowsWrittenByPythonDbfAreInEveryOrder) {
    if (!std::filesystem::exists("/usr/bin/python3") ||
        std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-dbf not installed";
    cheques->open();
    for (int i = 1; i <= 20; ++i)
        add(*cheques, {std::string("R").append(std::to_string(i)), double(i), year(2024) / 3 / i});
    cheques->close();
    const std::string script =
        "import dbf, datetime\n"
        "t = dbf.Table('" +
        file("Cheques.dbf") +
        "')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append({'cmc7': 'P1', 'valor': 4.5, 'deposito': datetime.date(2024, 3, 4)})\n"
        "t.append({'cmc7': 'P2', 'valor': 0.5, 'deposito': datetime.date(2024, 2, 1)})\n"
        "r = t[3]\n"
        "with r: r.deposito = datetime.date(2025, 1, 1)\n"
        "t.close()\n";
    {
        std::ofstream out(file("foreign.py"));
        out << script;
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + file("foreign.py") + "'").c_str()), 0);
    cheques->open();
    EXPECT_NE(cheques->tagsRebuiltOnOpen(), "");
    EXPECT_EQ(cheques->verifyIndexes(), Strings{});
    Strings expected{"P2", "R1", "R2", "R3", "P1"};
    for (int i = 5; i <= 20; ++i)
        expected.push_back(std::string("R").append(std::to_string(i)));
    expected.push_back("R4");
    EXPECT_EQ(inOrder("DEPOSITO"), expected);
    for (const char* order : {"INCLUSAO", "BANCO", "VALOR"})
        EXPECT_EQ(inOrder(order).size(), 22u) << order;
}

// A row another program changed without keeping the index, then written by us: the entry its tag
// holds for it goes, under whatever key it stands, so the row is in each order once.
TEST_F(IndexLag, WritingARowChangedBehindTheIndexLeavesOneEntry) {
    cheques->open();
    for (int i = 1; i <= 200; ++i) // several leaves per tag: the stale entry lies away from the new key
        add(*cheques, {std::string("R").append(std::to_string(i)), double(i), year(2024) / 3 / (1 + i % 28)});
    cheques->close();
    writeTableAsAnotherProgram(file("Cheques.dbf"), [](Bytes& b) {
        const char* date = "20300101";
        std::copy(date, date + 8, b.begin() + kHeader + kDeposito); // row 1
        char v[32];
        std::snprintf(v, sizeof v, "%18.8f", 9999.0);
        std::copy(v, v + 18, b.begin() + kHeader + 149 * kRow + 66); // row 150
    });
    cheques->open();
    ASSERT_EQ(cheques->tagsRebuiltOnOpen(), ""); // written the same day as the index: no signal
    ASSERT_TRUE(cheques->locate("CMC7", "R1"));
    cheques->edit();
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 3 / 15);
    cheques->post();
    ASSERT_TRUE(cheques->locate("CMC7", "R150"));
    cheques->edit();
    cheques->fieldByName("VALOR").setAsFloat(5);
    cheques->post();
    EXPECT_EQ(cheques->verifyIndexes(), Strings{});
    for (const char* order : {"DEPOSITO", "VALOR"})
        EXPECT_EQ(inOrder(order).size(), 200u) << order;
    cheques->close();
}

// A reader that meets rows whose values give another key than their entry: each is told of and
// handed where its key puts it while that place lies ahead, where it is met once the walk passed it;
// a row the tag holds twice is handed once.
TEST_F(IndexLag, AWalkPlacesRowsByTheirValues) {
    cheques->open();
    for (int i = 1; i <= 5; ++i)
        add(*cheques, {std::string("R").append(std::to_string(i)), double(i), year(2024) / 3 / i});
    cheques->close();
    writeTableAsAnotherProgram(file("Cheques.dbf"), [](Bytes& b) {
        for (const auto& [row, date] : {std::pair{0, "20240304"}, std::pair{4, "20240302"}})
            std::copy(date, date + 8, b.begin() + kHeader + size_t(row) * kRow + kDeposito);
    });
    {
        auto mdx = MdxFile::open(file("Cheques.mdx"), false);
        auto guard = mdx->lockForWrite();
        mdx->insertKey(mdx->findTag("DEPOSITO"), "20240303", 3); // a second entry of row 3
    }
    cheques->setOpenMode(OpenMode::ReadOnly);
    cheques->open();
    ASSERT_EQ(cheques->tagsRebuiltOnOpen(), "");
    Strings order, told;
    cheques->reader().walkRowsPlaced(
        "DEPOSITO",
        [&](const RowView& row) {
            order.push_back(cheques->fieldByName("CMC7").asString(row));
            return true;
        },
        [&](const MisplacedRow& m) {
            told.push_back(std::to_string(m.recno) + " " + m.entryKey + ">" + m.rowKey +
                           (m.late ? " late" : ""));
        });
    EXPECT_EQ(order, (Strings{"R2", "R3", "R4", "R1", "R5"})); // R1 after R4, of the same day
    EXPECT_EQ(told, (Strings{"1 20240301>20240304", "5 20240305>20240302 late"}));
}

// Another program's tag whose key this system cannot compute: writing would leave it wrong, so the
// table opens read-only, and a change says why in words a clerk can act on.
TEST_F(IndexLag, AForeignTagMakesTheTableReadOnlyAndAChangeSaysWhy) {
    threeRows();
    {
        auto mdx = MdxFile::open(file("Cheques.mdx"), false);
        auto guard = mdx->lockForWrite();
        mdx->addTag({"NOMES", "UPPER(NOME)", 30});
    }
    cheques->open();
    EXPECT_TRUE(cheques->readOnly());
    EXPECT_EQ(inOrder("DEPOSITO"), (Strings{"A", "B", "C"}));
    try {
        cheques->insert();
        ADD_FAILURE() << "inserted";
    } catch (const morvane::Error& e) {
        EXPECT_STREQ(e.what(),
                     "tbCheques: o registro só pode ser lido: o índice Cheques.mdx tem a etiqueta NOMES "
                     "(UPPER(NOME)), que este sistema não sabe calcular e que uma gravação deixaria "
                     "errada (morvane-cli reindexar faz o índice de novo sem ela)");
    }
}

// ---------------------------------------------------------------- a new index from the rows alone

class IndexFromRowsTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        cheques->open();
        for (int i = 0; i < 300; ++i)
            add(*cheques, {std::to_string(i), double(i % 17), year(2024) / 1 / (1 + i % 28),
                           std::string("E").append(std::to_string(i % 5))});
        cheques->close();
    }
    IndexFromRows rebuild(const std::vector<TagDef>& required) {
        auto table = DbfFile::open(dir.file("Cheques.dbf"));
        return writeIndexFromRows(*table, dir.file("Cheques.mdx"), required);
    }
    // Every tag sound against every row.
    void expectSound() {
        auto table = DbfFile::open(dir.file("Cheques.dbf"));
        auto mdx = MdxFile::open(dir.file("Cheques.mdx"), true);
        for (const TagCheck& c : checkTagsAgainstRows(*table, *mdx)) {
            EXPECT_EQ(c.problems, Strings{}) << c.name;
            EXPECT_EQ(c.keys, 300u) << c.name;
        }
    }
};

TEST_F(IndexFromRowsTest, NoDamageOfTheOldIndexStopsIt) {
    const Bytes sound = readBytes(dir.file("Cheques.mdx"));
    const size_t root = size_t(u32(sound, size_t(u32(sound, 544)) * 512)) * 512;
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"a node pointing at itself", [&](Bytes& b) { put32(b, root + 8, uint32_t(root / 512)); }},
        {"an impossible key count", [&](Bytes& b) { put32(b, root, 99999); }},
        {"a header that is no index header", [](Bytes& b) { std::fill(b.begin(), b.begin() + 64, 0xFF); }},
        {"an empty file", [](Bytes& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = sound;
        c.damage(b);
        writeBytes(dir.file("Cheques.mdx"), b);
        const IndexFromRows done = rebuild(cheques->indexDefs());
        EXPECT_EQ(done.rows, 300u);
        EXPECT_EQ(done.built, (Strings{"DEPOSITO", "INCLUSAO", "BANCO", "VALOR"}));
        expectSound();
    }
}

// The register's definitions win over what another program made of its tags; that program's other
// tags stay when this system can compute them.
TEST_F(IndexFromRowsTest, RequiredDefinitionsAndTheOtherProgramsTags) {
    {
        auto mdx = MdxFile::open(dir.file("Cheques.mdx"), false);
        mdx->addTag({"EMIT", "EMITENTE", 60});
        mdx->addTag({"MAIUS", "UPPER(EMITENTE)", 60});
    }
    Bytes b = readBytes(dir.file("Cheques.mdx"));
    const size_t expression = size_t(u32(b, 544)) * 512 + 24; // DEPOSITO's
    const std::string other = "DTOS(INCLUSAO)";
    std::copy(other.begin(), other.end(), b.begin() + long(expression));
    writeBytes(dir.file("Cheques.mdx"), b);

    const IndexFromRows done = rebuild(cheques->indexDefs());
    EXPECT_EQ(done.built, (Strings{"DEPOSITO", "INCLUSAO", "BANCO", "VALOR", "EMIT"}));
    EXPECT_EQ(done.redefined, Strings{"DEPOSITO (DTOS(INCLUSAO))"});
    EXPECT_EQ(done.dropped, Strings{"MAIUS (UPPER(EMITENTE))"});
    auto mdx = MdxFile::open(dir.file("Cheques.mdx"), true);
    EXPECT_EQ(mdx->tags()[0].expression, "DTOS(DEPOSITO)");
    expectSound();
    cheques->setIndexName("EMIT");
    cheques->open();
    EXPECT_EQ(cheques->indexName(), "EMIT");
    EXPECT_EQ(cheques->tagsRebuiltOnOpen(), "");
    EXPECT_EQ(walk(*cheques, "EMITENTE").front(), "E0");
}

TEST_F(IndexFromRowsTest, AFailureLeavesTheOldIndex) {
    const Bytes before = readBytes(dir.file("Cheques.mdx"));
    std::vector<TagDef> required = cheques->indexDefs();
    required.push_back({"NADA", "DTOS(NADA)", 8});
    EXPECT_THROW(rebuild(required), morvane::Error);
    EXPECT_EQ(readBytes(dir.file("Cheques.mdx")), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "Cheques.dbf" || entry.path().filename() == "Cheques.mdx")
            << entry.path();
}

// ---------------------------------------------------------------- a check while others write

// Rows appended after the count was taken are not the check's business, with keys or without; a key
// of a row the file never held still is.
TEST_F(IndexLag, CheckCoversTheRowsOfOneMoment) {
    threeRows();
    auto table = DbfFile::open(file("Cheques.dbf"));
    auto mdx = MdxFile::open(file("Cheques.mdx"), false);
    const uint32_t rows = settledRowCount(*table, *mdx);
    ASSERT_EQ(rows, 3u);
    cheques->open();
    add(*cheques, {"D", 7, year(2024) / 3 / 7});
    cheques->close();
    writeTableAsAnotherProgram(file("Cheques.dbf"), [](Bytes& b) {
        const Bytes row = rowBytes("F1", 2, "20240302");
        b.insert(b.end(), row.begin(), row.end());
    });
    ASSERT_EQ(table->rowCount(), 5u);
    for (const TagCheck& c : checkTagsAgainstRows(*table, *mdx, rows)) {
        EXPECT_EQ(c.problems, Strings{}) << c.name;
        EXPECT_EQ(c.keys, 3u) << c.name;
    }
    mdx->insertKey(0, "20240101", 99);
    const auto checks = checkTagsAgainstRows(*table, *mdx, rows);
    EXPECT_EQ(checks[0].problems, Strings{"chave de uma linha que não existe (99)"});
}

} // namespace
