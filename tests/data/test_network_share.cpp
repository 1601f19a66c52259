// The register in a folder of a network share (the simulated share of tests/support: nothing cached,
// no shared writable mappings, locks held by the server): two
// writers at once, a writer killed in the middle, and rows written by another dBase program.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "cadastro/Agenda.h"
#include "cadastro/Registro.h"
#include "data/mdx/MdxFile.h"
#include "lib/Errors.h"
#include "tests/support/ChequeDeExemplo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimulatedShare.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;
using morvane::testing::SimulatedShare;

namespace {

using Strings = std::vector<std::string>;

class NetworkShare : public TableFixture {
protected:
    // A quick link: what is tested here is what the share does, not what it costs.
    std::unique_ptr<SimulatedShare> share =
        std::make_unique<SimulatedShare>(dir.path(), morvane::testing::LinkSettings{10000, 0.02});

    void SetUp() override {
        if (!share->mounted()) GTEST_SKIP() << share->whyNot();
        cheques->setFilePath(share->path() + "/");
    }

    // Another program's view of the register, through the share.
    std::unique_ptr<Dataset> other() const {
        auto t = makeChequesTable();
        t->setFilePath(share->path() + "/");
        return t;
    }

    // Every order holds every live row once, and every tag agrees with the rows.
    void expectSound(uint32_t rows) {
        EXPECT_EQ(cheques->verifyIndexes(), Strings{});
        for (const char* tag : {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR", ""}) {
            cheques->setIndexName(tag);
            EXPECT_EQ(walk(*cheques).size(), rows) << tag;
        }
    }

    // Every live row, as a program started now finds it by its band: each band in one row, and the
    // look-up (through the look-up file or the rows) gives that row. Returns the bands.
    Strings expectEachBandFoundInItsRow() {
        auto t = other();
        t->open();
        std::map<std::string, uint32_t> rowOf;
        t->setIndexName("");
        for (t->first(); !t->eof(); t->next())
            EXPECT_TRUE(rowOf.emplace(t->fieldByName("CMC7").asString(), t->recNo()).second)
                << "two rows for " << t->fieldByName("CMC7").asString();
        Strings bands;
        for (const auto& [band, recno] : rowOf) {
            EXPECT_EQ(t->lookUp("CMC7", band), recno) << band;
            bands.push_back(band);
        }
        EXPECT_TRUE(t->lookupFileCurrent("CMC7"));
        return bands;
    }

    static bool pythonDbf() { return std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") == 0; }

    void runPython(const std::string& script) {
        const std::string path = dir.path() + "-foreign.py";
        std::ofstream(path) << script;
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + path + "'").c_str()), 0);
        ::unlink(path.c_str());
    }
};

TEST_F(NetworkShare, TwoWritersAtOnceKeepEveryRowAndTheirLocks) {
    cheques->open();
    add(*cheques, {"shared", 1, year(2024) / 1 / 1});
    constexpr int kEach = 150;
    ChildProcess child([&](ChildProcess& me) {
        auto t = other();
        t->open();
        if (!t->locate("CMC7", "shared")) throw 1;
        t->edit(); // holds the row's lock until the parent has tried it
        me.signal();
        me.waitForParent();
        t->cancel();
        for (int i = 0; i < kEach; ++i)
            add(*t, {"child" + std::to_string(i), double(i), year(2024) / 1 / (1 + i % 28)});
    });
    ASSERT_TRUE(child.waitForChild());
    ASSERT_TRUE(cheques->locate("CMC7", "shared"));
    EXPECT_THROW(
        {
            try {
                cheques->edit();
            } catch (const morvane::Error& e) {
                EXPECT_STREQ(e.what(), kRecordLocked);
                throw;
            }
        },
        morvane::Error);
    child.release();
    for (int i = 0; i < kEach; ++i)
        add(*cheques, {"parent" + std::to_string(i), double(i), year(2024) / 2 / (1 + i % 28)});
    ASSERT_EQ(child.finish(), 0);
    expectSound(1 + 2 * kEach);
    EXPECT_TRUE(cheques->locate("CMC7", "child149"));
}

TEST_F(NetworkShare, AWriterKilledInTheMiddleIsMendedByTheNextOpening) {
    cheques->open();
    add(*cheques, {"first", 1, year(2024) / 1 / 1});
    cheques->close();
    for (int round = 0; round < 3; ++round) {
        ChildProcess child([&](ChildProcess& me) {
            auto t = other();
            t->open();
            me.signal();
            for (int i = 0;; ++i)
                add(*t, {"k" + std::to_string(round) + "-" + std::to_string(i), double(i % 97),
                         year(2024) / 1 / (1 + i % 28), "", std::to_string(i % 7)});
        });
        ASSERT_TRUE(child.waitForChild());
        ::usleep(40000 + 30000 * round);
        child.kill();
        child.finish();
    }
    cheques->open();
    const uint32_t rows = cheques->recordCount();
    EXPECT_GT(rows, 1u);
    expectSound(rows);
    cheques->close();
    // Mended once: the next opening finds nothing to do.
    cheques->open();
    EXPECT_EQ(cheques->tagsRebuiltOnOpen(), "");
    cheques->close();
    // Whatever the look-up file held when the writer died, the next look-up finds every row.
    EXPECT_EQ(expectEachBandFoundInItsRow().size(), rows);
}

// Two machines appending in turn, each through its own share client: a client keeps the file's size
// for a moment after the other machine's write, and a row placed by that size would overwrite the
// other machine's last row.
TEST_F(NetworkShare, TwoMachinesAppendingInTurnKeepEveryRow) {
    SimulatedShare second(dir.path(), morvane::testing::LinkSettings{10000, 0.02});
    if (!second.mounted()) GTEST_SKIP() << second.whyNot();
    cheques->open();
    add(*cheques, {"first", 1, year(2024) / 1 / 1});
    auto onSecond = makeChequesTable();
    onSecond->setFilePath(second.path() + "/");
    onSecond->open();
    constexpr int kEach = 20;
    for (int i = 0; i < kEach; ++i) {
        add(*cheques, {"one" + std::to_string(i), double(i), year(2024) / 1 / (1 + i % 28)});
        add(*onSecond, {"two" + std::to_string(i), double(i), year(2024) / 2 / (1 + i % 28)});
    }
    onSecond->close();
    cheques->close();
    cheques->open();
    expectSound(1 + 2 * kEach);
    for (const char* band : {"first", "one0", "two0", "one19", "two19"})
        EXPECT_TRUE(cheques->locate("CMC7", band)) << band;
}

// Two copies recording the same cheques at the same moment through the share: each cheque one row,
// every row found by its band afterwards, and the look-up file current for the next program.
TEST_F(NetworkShare, TwoCopiesRecordingTheSameChequesAtOnceKeepOneRowEach) {
    cheques->open();
    GravaNoRegistro(*cheques, morvane::testing::ChequeDeExemplo("start", 1));
    constexpr int kCheques = 80;
    const auto recordAll = [](Dataset& t, double valor) {
        for (int i = 0; i < kCheques; ++i)
            GravaNoRegistro(t, morvane::testing::ChequeDeExemplo("cheque " + std::to_string(i), valor));
    };
    ChildProcess child([&](ChildProcess& me) {
        auto t = other();
        t->open();
        me.signal();
        me.waitForParent();
        recordAll(*t, 2);
    });
    ASSERT_TRUE(child.waitForChild());
    child.release();
    recordAll(*cheques, 3);
    ASSERT_EQ(child.finish(), 0);
    cheques->close();
    EXPECT_EQ(expectEachBandFoundInItsRow().size(), size_t(kCheques + 1));
}

// Two clerks' machines whose share clients number the register's file differently (a client that
// numbers files itself): what one copy records keeps the look-up file current for the other, so
// neither reads every row again when they take turns.
TEST_F(NetworkShare, MachinesThatNumberTheFileDifferentlyKeepTheLookupFileCurrentForEachOther) {
    morvane::testing::LinkSettings ownNumbers{10000, 0.02};
    ownNumbers.ownInodeNumbers = true;
    SimulatedShare second(dir.path(), ownNumbers);
    if (!second.mounted()) GTEST_SKIP() << second.whyNot();
    struct stat here {
    }, there{};
    ASSERT_EQ(::stat(share->file("Cheques.dbf").c_str(), &here), -1); // not made yet
    cheques->open();
    GravaNoRegistro(*cheques, morvane::testing::ChequeDeExemplo("first machine", 1));
    ASSERT_EQ(::stat(share->file("Cheques.dbf").c_str(), &here), 0);
    ASSERT_EQ(::stat(second.file("Cheques.dbf").c_str(), &there), 0);
    ASSERT_NE(here.st_ino, there.st_ino) << "both mounts show the same inode number: nothing is tested";

    auto onSecond = makeChequesTable();
    onSecond->setFilePath(second.path() + "/");
    onSecond->open();
    EXPECT_TRUE(onSecond->lookupFileCurrent("CMC7"));
    // Each mount keeps the register's attributes for a second after the other machine's write, as
    // share clients do: the turns follow each other faster than that.
    GravaNoRegistro(*onSecond, morvane::testing::ChequeDeExemplo("second machine", 2));
    EXPECT_TRUE(cheques->lookupFileCurrent("CMC7"));
    GravaNoRegistro(*cheques, morvane::testing::ChequeDeExemplo("first machine again", 3));
    EXPECT_TRUE(onSecond->lookupFileCurrent("CMC7"));
    onSecond->close();
    cheques->close();
    EXPECT_EQ(expectEachBandFoundInItsRow().size(), 3u);
}

// python3-dbf knows nothing of the .mdx. Its appends are seen at the next opening and the tags built
// again; a date it changes in place on the day of our last write leaves no sign the opening sees, so
// the schedule finds it by checking the rows it reads against their keys.
TEST_F(NetworkShare, RowsAnotherDbaseProgramWroteAreFound) {
    if (!pythonDbf()) GTEST_SKIP() << "python3-dbf not installed";
    cheques->open();
    for (int i = 1; i <= 10; ++i)
        add(*cheques, {"R" + std::to_string(i), double(i), year(2024) / 3 / i});
    cheques->close();
    runPython("import dbf, datetime\n"
              "t = dbf.Table('" +
              share->file("Cheques.dbf") +
              "')\n"
              "t.open(dbf.READ_WRITE)\n"
              "t.append({'cmc7': 'P1', 'valor': 4.5, 'deposito': datetime.date(2024, 3, 4)})\n"
              "t.close()\n");
    cheques->open();
    EXPECT_NE(cheques->tagsRebuiltOnOpen(), "");
    cheques->setIndexName("DEPOSITO");
    EXPECT_EQ(walk(*cheques), (Strings{"R1", "R2", "R3", "R4", "P1", "R5", "R6", "R7", "R8", "R9", "R10"}));
    cheques->close();

    runPython("import dbf, datetime\n"
              "t = dbf.Table('" +
              share->file("Cheques.dbf") +
              "')\n"
              "t.open(dbf.READ_WRITE)\n"
              "r = t[1]\n"
              "with r: r.deposito = datetime.date(2024, 3, 9)\n"
              "t.close()\n");
    auto reader = other();
    reader->setOpenMode(OpenMode::ReadOnly);
    reader->open();
    const Agenda agenda = AgendaDeDepositos(*reader, year(2024) / 3 / 1, year(2024) / 3 / 9);
    EXPECT_NE(agenda.calculadaDasLinhas.find("a linha 2 tem o depósito 09/03/2024"), std::string::npos)
        << agenda.calculadaDasLinhas;
    ASSERT_EQ(agenda.dias.size(), 8u); // the 2nd is empty now
    EXPECT_EQ(agenda.dias.back().dia, year(2024) / 3 / 9);
    EXPECT_EQ(agenda.dias.back().cheques, 2);
    EXPECT_EQ(agenda.dias.back().centavos, 1100);
}

// python3-dbf keeps no look-up file: a row it appends and a band it changes in place, through the share
// or on the file server itself (behind the share), are found by their bands at the next recording,
// which edits that row instead of adding one.
TEST_F(NetworkShare, BandsAnotherDbaseProgramWroteAreRecordedInTheirRows) {
    if (!pythonDbf()) GTEST_SKIP() << "python3-dbf not installed";
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "behind the share" : "through the share");
        const std::string file = behind ? dir.path() + "/Cheques.dbf" : share->file("Cheques.dbf");
        cheques->open();
        for (int i = 1; i <= 10; ++i)
            GravaNoRegistro(*cheques, morvane::testing::ChequeDeExemplo("R" + std::to_string(i), i));
        {
            auto before = other();
            before->open();
            ASSERT_TRUE(before->lookupFileCurrent("CMC7"));
        }
        runPython("import dbf, datetime\n"
                  "t = dbf.Table('" +
                  file +
                  "')\n"
                  "t.open(dbf.READ_WRITE)\n"
                  "t.append({'cmc7': 'P1', 'valor': 4.5, 'deposito': datetime.date(2024, 3, 4)})\n"
                  "r = t[2]\n"
                  "with r: r.cmc7 = 'EDITED'\n"
                  "t.close()\n");
        auto t = other();
        t->open();
        for (const char* band : {"P1", "EDITED", "R3", "R10"})
            GravaNoRegistro(*t, morvane::testing::ChequeDeExemplo(band, 7));
        t->close();
        // R3 was changed to EDITED, so R3 is new: 12 rows, each band in one.
        EXPECT_EQ(expectEachBandFoundInItsRow(),
                  (Strings{"EDITED", "P1", "R1", "R10", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9"}));
        auto after = other();
        after->open();
        EXPECT_EQ(after->lookUp("CMC7", "EDITED"), 3u);
        EXPECT_EQ(after->lookUp("CMC7", "P1"), 11u);
        after->close();
        cheques->close();
        for (const char* name : {"Cheques.dbf", "Cheques.mdx", "Cheques.CMC7.lookup"})
            std::filesystem::remove(share->file(name));
    }
}

// The batched walks of listings, exports and the schedule visit exactly what a walk with next() visits,
// on the local disk (large coalesced reads) and through the share (requests several at a time).
TEST_F(NetworkShare, BatchedWalksVisitWhatAWalkVisits) {
    cheques->open();
    for (int i = 0; i < 700; ++i)
        add(*cheques, {"c" + std::to_string(i), double((i * 37) % 101), year(2024) / 1 / (1 + (i * 13) % 28),
                       "", std::to_string(i % 9)});
    for (uint32_t recno = 3; recno <= 700; recno += 7) {
        ASSERT_TRUE(cheques->moveToRecNo(recno));
        cheques->deleteRecord();
    }
    cheques->close();
    auto local = makeChequesTable();
    local->setFilePath(dir.path() + "/");
    for (Dataset* t : {local.get(), cheques.get()}) {
        SCOPED_TRACE(t == local.get() ? "local" : "partilha");
        t->open();
        const auto texts = [&](auto walk) {
            Strings out;
            walk([&](const RowView& row) {
                out.push_back(t->fieldByName("CMC7").asString(row));
                return true;
            });
            return out;
        };
        for (const char* order : {"DEPOSITO", "BANCO", "VALOR", ""}) {
            t->setIndexName(order);
            const Strings expected = walk(*t);
            EXPECT_EQ(texts([&](const auto& v) { t->walkRows(order, v); }), expected) << order;
        }
        std::vector<uint32_t> backwards;
        for (uint32_t recno = 700; recno >= 1; --recno)
            backwards.push_back(recno);
        Strings expected;
        for (uint32_t recno : backwards)
            if (!t->isDeleted(recno)) expected.push_back("c" + std::to_string(recno - 1));
        EXPECT_EQ(texts([&](const auto& v) { t->walkRecNos(backwards, v); }), expected);

        Strings inRange, walked;
        t->setIndexName("DEPOSITO");
        for (t->first(); !t->eof(); t->next()) {
            const year_month_day day = t->fieldByName("DEPOSITO").asDate().value();
            if (day >= year(2024) / 1 / 5 && day <= year(2024) / 1 / 9)
                inRange.push_back(t->fieldByName("CMC7").asString());
        }
        t->walkKeyRange("DEPOSITO", "20240105", "20240109", [&](std::string_view, const RowView& row) {
            walked.push_back(t->fieldByName("CMC7").asString(row));
            return true;
        });
        EXPECT_EQ(walked, inRange);
        t->close();
    }
}

} // namespace

namespace {

// A damaged first path down one tag (a child outside the file, or the root as its own child), that an
// opening of a sound-looking index finds by descending every tag's edges: through the share, where
// the edges of every tag are read ahead together, it says what an opening on a local disk says.
TEST_F(NetworkShare, AnOpeningFindsADamagedEdgeOfAnyTagAsOnALocalDisk) {
    cheques->open();
    for (int i = 0; i < 300; ++i)
        add(*cheques, {"r" + std::to_string(i), double(i % 97), year(2024) / 1 / (1 + i % 28)});
    cheques->close();
    const auto intact = readBytes(dir.file("Cheques.mdx"));
    const auto u32 = [](const std::vector<unsigned char>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    TempFolder local;
    std::filesystem::copy_file(dir.file("Cheques.dbf"), local.file("Cheques.dbf"));
    for (int tag = 0; tag < 4; ++tag) {
        // The tag's header block, its root (an interior node at 300 keys) and the root's first child.
        const uint32_t root = u32(intact, size_t(u32(intact, 544 + size_t(tag) * 32)) * 512);
        for (const uint32_t child : {uint32_t(0x00FFFFF0), root}) {
            SCOPED_TRACE("tag " + std::to_string(tag) + ", child " + std::to_string(child));
            auto bytes = intact;
            for (int k = 0; k < 4; ++k)
                bytes[size_t(root) * 512 + 8 + size_t(k)] = static_cast<unsigned char>(child >> (8 * k));
            writeBytes(dir.file("Cheques.mdx"), bytes);
            writeBytes(local.file("Cheques.mdx"), bytes);
            auto onDisk = makeChequesTable();
            onDisk->setFilePath(local.path() + "/");
            onDisk->open();
            std::string expected = onDisk->tagsRebuiltOnOpen();
            onDisk->close();
            ASSERT_NE(expected.find("Corrupt index file"), std::string::npos) << expected;
            expected.replace(expected.find(local.path()), local.path().size(), share->path());
            cheques->open();
            EXPECT_EQ(cheques->tagsRebuiltOnOpen(), expected);
            cheques->close();
        }
    }
}

} // namespace
