// The register in a folder of a network share (the simulated share of tests/support: nothing cached,
// no shared writable mappings, locks kept by the kernel between the programs of this machine): two
// writers at once, a writer killed in the middle, and rows written by another dBase program.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cadastro/Agenda.h"
#include "data/mdx/MdxFile.h"
#include "lib/Errors.h"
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

} // namespace
