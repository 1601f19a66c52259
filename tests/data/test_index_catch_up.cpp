// Rows another program appended without keeping the index or the band's look-up file: the opening
// adds their keys to every tag, and the next look-up of a band enters them in the look-up file,
// reading those rows alone. The tags must then be what a build from every row makes of them, entry
// for entry; whatever is not a plain append still gets the build.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "data/DbfFile.h"
#include "data/FieldText.h"
#include "data/IndexKey.h"
#include "data/LookupFile.h"
#include "data/TagMaintenance.h"
#include "data/mdx/MdxFile.h"
#include "tests/support/SimulatedShare.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {
// Apart from the names of the other files compiled with this one.
namespace catch_up {

using Bytes = std::vector<unsigned char>;
using Entries = std::vector<std::vector<std::pair<std::string, uint32_t>>>;

// Every tag's entries in key order, as the file holds them.
Entries entriesOf(const std::string& mdx) {
    auto index = MdxFile::open(mdx, true);
    Entries out(index->tags().size());
    for (size_t tag = 0; tag < out.size(); ++tag) {
        MdxFile::Cursor c = index->cursor(int(tag));
        for (bool ok = c.first(); ok; ok = c.next())
            out[tag].emplace_back(c.key(), c.recno());
    }
    return out;
}

struct Row {
    std::string cmc7;
    double valor;
    year_month_day deposito;
    std::string banco;
    bool apagada = false;
};

// What another dBase program does: rows appended, the header's count and today's date written, the
// index and the look-up file left alone.
void appendAsAnotherProgram(const std::string& dbf, const std::vector<Row>& rows) {
    std::vector<DbfFieldDef> f;
    size_t header = 0, length = 0;
    uint32_t before = 0;
    {
        auto file = DbfFile::open(dbf);
        f = file->fields();
        header = file->headerLength();
        length = file->rowLength();
        before = file->rowCount();
    }
    auto field = [&](const char* name) -> const DbfFieldDef& {
        for (const DbfFieldDef& d : f)
            if (d.name == name) return d;
        throw std::runtime_error(name);
    };
    Bytes b = readBytes(dbf);
    b.resize(header + size_t(before) * length);
    for (const Row& r : rows) {
        std::string row(length, ' ');
        if (r.apagada) row[0] = '*';
        putText(&row[field("CMC7").offset], field("CMC7").length, r.cmc7);
        putText(&row[field("BANCO").offset], field("BANCO").length, r.banco);
        putFloat(&row[field("VALOR").offset], field("VALOR").length, field("VALOR").decimals, r.valor);
        morvane::data::putDate(&row[field("DEPOSITO").offset], r.deposito);
        b.insert(b.end(), row.begin(), row.end());
    }
    b.push_back(0x1A);
    const uint32_t count = before + uint32_t(rows.size());
    for (int k = 0; k < 4; ++k)
        b[4 + size_t(k)] = static_cast<unsigned char>(count >> (8 * k));
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    b[1] = static_cast<unsigned char>(tm.tm_year);
    b[2] = static_cast<unsigned char>(tm.tm_mon + 1);
    b[3] = static_cast<unsigned char>(tm.tm_mday);
    writeBytes(dbf, b);
}

// Keys that meet the register's own: the same days, values and banks again, out of order.
std::vector<Row> newRows(int first, int count) {
    std::vector<Row> rows;
    for (int i = first; i < first + count; ++i)
        rows.push_back({"N" + std::to_string(i), double((i * 7) % 13),
                        year(2024) / 3 / day(unsigned(1 + (i * 5) % 9)), i % 3 == 0 ? "001" : "237",
                        i % 4 == 3});
    return rows;
}

class IndexCatchUp : public TableFixture {
public: // the cases below change the files through a reference to the fixture
    std::string folder;
    std::string file(const std::string& name) const { return folder + "/" + name; }

    // A register of `rows` rows with few distinct keys, written by this system, in `where`.
    void registerIn(const std::string& where, int rows) {
        folder = where;
        std::filesystem::create_directories(folder);
        cheques->setFilePath(folder + "/");
        cheques->open();
        for (int i = 0; i < rows; ++i)
            add(*cheques, {"R" + std::to_string(i),
                           double(i % 13),
                           year(2024) / 3 / day(unsigned(1 + i % 9)),
                           {},
                           i % 2 ? "001" : "104"});
        ASSERT_TRUE(cheques->locate("CMC7", "R0")); // the look-up file made, and current
        cheques->close();
    }

    // Opens the register (a writer) with `rows` appended by another program, then finds each new band
    // (the look-up file takes the new rows), and returns every tag's entries; `caughtUp` is what the
    // opening says it added.
    Entries openAfterAppend(const std::vector<Row>& rows, uint32_t& caughtUp, std::string& said,
                            const std::function<void()>& meanwhile = {}) {
        appendAsAnotherProgram(file("Cheques.dbf"), rows);
        if (meanwhile) meanwhile();
        {
            // The look-up file takes the new rows alone (the opening below would otherwise make it again).
            auto table = DbfFile::open(file("Cheques.dbf"));
            LookupFile lookup(file("Cheques.CMC7.lookup"), *table, table->findField("CMC7"), false);
            EXPECT_TRUE(lookup.catchUpAppended());
        }
        cheques->open();
        caughtUp = cheques->tagsCaughtUpOnOpen();
        said = cheques->tagsRebuiltOnOpen();
        for (const Row& r : rows)
            if (!r.apagada) {
                EXPECT_TRUE(cheques->locate("CMC7", r.cmc7)) << r.cmc7;
            }
        EXPECT_EQ(cheques->verifyIndexes(), std::vector<std::string>{});
        cheques->close();
        return entriesOf(file("Cheques.mdx"));
    }

    // The entries a build of every tag from the rows gives, the index otherwise untouched.
    Entries entriesOfABuild() {
        cheques->open();
        cheques->rebuildIndexes();
        cheques->close();
        return entriesOf(file("Cheques.mdx"));
    }

    void expectLookupSound() {
        auto table = DbfFile::open(file("Cheques.dbf"));
        LookupFile lookup(file("Cheques.CMC7.lookup"), *table, table->findField("CMC7"), true);
        EXPECT_EQ(lookup.check().health, LookupFile::Health::Sound);
        EXPECT_TRUE(lookup.current());
    }
};

TEST_F(IndexCatchUp, KeysOfAppendedRowsMakeTheTagsABuildMakes) {
    const struct {
        const char* what;
        int rows, appended;
    } cases[] = {
        {"one row", 300, 1}, {"a few rows among equal keys", 300, 4}, {"as many as it takes", 640, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registerIn(dir.file(c.what), c.rows);
        uint32_t caughtUp = 0;
        std::string said;
        const Entries after = openAfterAppend(newRows(0, c.appended), caughtUp, said);
        EXPECT_EQ(caughtUp, uint32_t(c.appended));
        // What the command line says, as when the tags were built.
        EXPECT_EQ(said, "a etiqueta DEPOSITO tem " + std::to_string(c.rows) + " chaves para " +
                            std::to_string(c.rows + c.appended) + " linhas");
        expectLookupSound();
        ASSERT_EQ(after.size(), 4u);
        for (const auto& tag : after)
            EXPECT_EQ(tag.size(), size_t(c.rows + c.appended));
        EXPECT_EQ(after, entriesOfABuild());
        // Mended once: the next opening does nothing.
        cheques->open();
        EXPECT_EQ(cheques->tagsRebuiltOnOpen(), "");
        EXPECT_EQ(cheques->tagsCaughtUpOnOpen(), 0u);
        cheques->close();
    }
}

// Whatever is more than rows appended behind the index's back gets what it got before: the tags built
// from the rows, or, when the other program kept the index for its rows, the keys counted.
TEST_F(IndexCatchUp, AnythingElseIsNotTakenForAnAppend) {
    const struct {
        const char* what;
        int appended;
        std::function<void(IndexCatchUp&)> meanwhile; // after the append, before the opening
        bool built;
    } cases[] = {
        {"more rows than one in 64", 10, [](IndexCatchUp&) {}, true},
        {"the index kept for the new rows by the other program", 2,
         [](IndexCatchUp& t) {
             auto index = MdxFile::open(t.file("Cheques.mdx"), false);
             auto table = DbfFile::open(t.file("Cheques.dbf"));
             auto guard = index->lockForWrite();
             std::string row(table->rowLength(), ' ');
             for (uint32_t recno = table->rowCount() - 1; recno <= table->rowCount(); ++recno) {
                 ASSERT_TRUE(table->readRow(recno, row.data()));
                 for (size_t tag = 0; tag < index->tags().size(); ++tag) {
                     const TagDef def = index->tags()[tag];
                     const auto key = IndexKey::compile(def.expression, table->fields(), def.keyLength);
                     index->insertKey(int(tag), key->of(row.data()), recno);
                 }
             }
         },
         false},
        {"the last row the index saw changed in place", 1,
         [](IndexCatchUp& t) {
             size_t at = 0;
             {
                 auto table = DbfFile::open(t.file("Cheques.dbf"));
                 at = table->headerLength() + size_t(table->rowCount() - 2) * table->rowLength() +
                      table->fields()[size_t(table->findField("DEPOSITO"))].offset;
             }
             Bytes b = readBytes(t.file("Cheques.dbf"));
             b[at + 7] = '8'; // another day of March
             writeBytes(t.file("Cheques.dbf"), b);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registerIn(dir.file(c.what), 300);
        uint32_t caughtUp = 0;
        std::string said;
        const Entries after =
            openAfterAppend(newRows(0, c.appended), caughtUp, said, [&] { c.meanwhile(*this); });
        EXPECT_EQ(caughtUp, 0u);
        EXPECT_EQ(said.empty(), !c.built) << said;
        for (const auto& tag : after)
            EXPECT_EQ(tag.size(), size_t(300 + c.appended));
        EXPECT_EQ(after, entriesOfABuild());
        expectLookupSound();
    }
}

// The look-up file takes rows appended behind its back only when its first row and the last it covered
// still hold the bands it recorded, and nothing else changed the table's length.
TEST_F(IndexCatchUp, TheLookUpFileTakesOnlyAPlainAppend) {
    const struct {
        const char* what;
        std::function<void(Bytes&, size_t header, size_t row)> change; // of the table before the append
        bool taken;
    } cases[] = {
        {"a plain append", [](Bytes&, size_t, size_t) {}, true},
        {"the first band changed", [](Bytes& b, size_t header, size_t) { b[header + 1] = 'X'; }, false},
        {"the last band covered changed",
         [](Bytes& b, size_t header, size_t row) { b[header + 9 * row + 1] = 'X'; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registerIn(dir.file(c.what), 10);
        size_t header = 0, row = 0;
        {
            auto table = DbfFile::open(file("Cheques.dbf"));
            header = table->headerLength();
            row = table->rowLength();
        }
        Bytes b = readBytes(file("Cheques.dbf"));
        c.change(b, header, row);
        writeBytes(file("Cheques.dbf"), b);
        appendAsAnotherProgram(file("Cheques.dbf"), newRows(0, 2));
        auto table = DbfFile::open(file("Cheques.dbf"));
        LookupFile lookup(file("Cheques.CMC7.lookup"), *table, table->findField("CMC7"), false);
        EXPECT_EQ(lookup.catchUpAppended(), c.taken);
        EXPECT_EQ(lookup.current(), c.taken);
        EXPECT_EQ(lookup.check().health, c.taken ? LookupFile::Health::Sound : LookupFile::Health::Stale);
    }
}

// The same through the share, as one machine and then the other sees the register.
TEST_F(IndexCatchUp, OnTwoMachinesOfOneShare) {
    registerIn(dir.file("pasta"), 300);
    const morvane::testing::LinkSettings link{1000, 0.1, true};
    morvane::testing::SimulatedShare a(folder, link), b(folder, link);
    if (!a.mounted()) GTEST_SKIP() << a.whyNot();
    ASSERT_TRUE(b.mounted()) << b.whyNot();
    appendAsAnotherProgram(file("Cheques.dbf"), newRows(0, 3));
    auto onA = makeChequesTable();
    onA->setFilePath(a.path() + "/");
    onA->open();
    EXPECT_EQ(onA->tagsCaughtUpOnOpen(), 3u);
    EXPECT_TRUE(onA->locate("CMC7", "N1"));
    onA->close();
    appendAsAnotherProgram(file("Cheques.dbf"), newRows(3, 2));
    auto onB = makeChequesTable();
    onB->setFilePath(b.path() + "/");
    onB->open();
    EXPECT_EQ(onB->tagsCaughtUpOnOpen(), 2u);
    EXPECT_TRUE(onB->locate("CMC7", "N4"));
    EXPECT_TRUE(onB->locate("CMC7", "N1"));
    EXPECT_EQ(onB->verifyIndexes(), std::vector<std::string>{});
    onB->close();
    expectLookupSound();
    const Entries after = entriesOf(file("Cheques.mdx"));
    EXPECT_EQ(after, entriesOfABuild());
}

} // namespace catch_up
} // namespace
