// Two programs sharing the register: row locks, exclusive access for building tags, and rows that
// the other program appends or changes.
#include <gtest/gtest.h>

#include "data/ByteLock.h"
#include "data/TurnWitness.h"
#include "data/mdx/MdxFile.h"
#include "lib/Errors.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TableFixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

class SharingTest : public TableFixture {
protected:
    std::unique_ptr<Dataset> other() {
        auto t = makeChequesTable();
        t->setFilePath(dir.path() + "/");
        return t;
    }
    // Another program that opens the table and keeps it open until the test lets it go.
    auto holdingTheTableOpen() {
        return [this](ChildProcess& me) {
            auto t = other();
            t->open();
            me.signal();
            me.waitForParent();
        };
    }
};

TEST_F(SharingTest, RowHeldByAnotherProgramIsRecordLocked) {
    cheques->open();
    add(*cheques, {"A", 1});
    add(*cheques, {"B", 2});
    ChildProcess child([&](ChildProcess& me) {
        auto t = other();
        t->open();
        if (!t->locate("CMC7", "A")) throw 1;
        t->edit();
        me.signal();
        me.waitForParent();
    });
    ASSERT_TRUE(child.waitForChild());
    ASSERT_TRUE(cheques->locate("CMC7", "A"));
    try {
        cheques->edit();
        FAIL() << "edit allowed";
    } catch (const morvane::Error& e) {
        EXPECT_STREQ(e.what(), "Record locked.");
    }
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
    EXPECT_THROW(cheques->deleteRecord(), morvane::Error);
    ASSERT_TRUE(cheques->locate("CMC7", "B"));
    cheques->edit(); // another row is free
    cheques->cancel();
    EXPECT_EQ(child.finish(), 0);
    ASSERT_TRUE(cheques->locate("CMC7", "A"));
    cheques->edit(); // released when the other program ended
    cheques->post();
}

TEST_F(SharingTest, BuildingATagNeedsTheTableToItself) {
    cheques->open();
    add(*cheques, {"A", 1});
    cheques->close();
    ChildProcess child(holdingTheTableOpen());
    ASSERT_TRUE(child.waitForChild());
    std::filesystem::remove(dir.file("Cheques.mdx"));
    try {
        cheques->open();
        FAIL() << "opened";
    } catch (const morvane::Error& e) {
        EXPECT_STREQ(e.what(), "Exclusive access is required for this operation.");
    }
    EXPECT_FALSE(cheques->active());
    EXPECT_FALSE(std::filesystem::exists(dir.file("Cheques.mdx")));
    EXPECT_EQ(child.finish(), 0);
    cheques->open();
    EXPECT_EQ(walk(*cheques), std::vector<std::string>{"A"});
}

TEST_F(SharingTest, RebuildingTheIndexNeedsTheTableToItself) {
    cheques->open();
    add(*cheques, {"A", 1});
    add(*cheques, {"B", 2});
    {
        ChildProcess child(holdingTheTableOpen());
        ASSERT_TRUE(child.waitForChild());
        EXPECT_THROW(cheques->rebuildIndexes(), morvane::Error);
        EXPECT_TRUE(cheques->active());
    }
    // A key lost behind the table's back is reported, and found again by the rebuild.
    {
        auto mdx = MdxFile::open(dir.file("Cheques.mdx"), false);
        ASSERT_TRUE(mdx->removeKey(mdx->findTag("VALOR"), "           2.00", 2));
    }
    EXPECT_EQ(cheques->verifyIndexes(), std::vector<std::string>{"VALOR: linha 2 sem chave"});
    cheques->rebuildIndexes();
    EXPECT_TRUE(cheques->verifyIndexes().empty());
    cheques->setIndexName("VALOR");
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SharingTest, LocateSeesRowsAnotherProgramAppendedOrChanged) {
    cheques->open();
    add(*cheques, {"A", 1});
    ASSERT_TRUE(cheques->locate("CMC7", "A"));
    ASSERT_FALSE(cheques->locate("CMC7", "B"));

    ChildProcess appender([&](ChildProcess&) {
        auto t = other();
        t->open();
        add(*t, {"B", 2});
    });
    ASSERT_EQ(appender.finish(), 0);
    ASSERT_TRUE(cheques->locate("CMC7", "B"));
    EXPECT_EQ(cheques->fieldByName("VALOR").asFloat(), 2);

    ChildProcess changer([&](ChildProcess&) {
        auto t = other();
        t->open();
        if (!t->locate("CMC7", "A")) throw 1;
        t->edit();
        t->fieldByName("CMC7").setAsString("Z");
        t->post();
    });
    ASSERT_EQ(changer.finish(), 0);
    EXPECT_FALSE(cheques->locate("CMC7", "A"));
    ASSERT_TRUE(cheques->locate("CMC7", "Z"));
    EXPECT_EQ(cheques->recNo(), 1u);
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"Z", "B"}));
}

TEST_F(SharingTest, TwoProgramsAppendingKeepEveryRowAndKey) {
    cheques->open();
    constexpr int kEach = 200;
    ChildProcess child([&](ChildProcess&) {
        auto t = other();
        t->open();
        for (int i = 0; i < kEach; ++i)
            add(*t, {"child" + std::to_string(i), double(i), year(2024) / 1 / 1});
    });
    for (int i = 0; i < kEach; ++i)
        add(*cheques, {"parent" + std::to_string(i), double(i), year(2024) / 1 / 1});
    ASSERT_EQ(child.finish(), 0);
    cheques->setIndexName("");
    EXPECT_EQ(cheques->recordCount(), 2u * kEach);
    cheques->setIndexName("DEPOSITO");
    EXPECT_EQ(walk(*cheques).size(), 2u * kEach);
    EXPECT_TRUE(cheques->locate("CMC7", "child199"));
    EXPECT_TRUE(cheques->locate("CMC7", "parent0"));
}

std::string bandName(int round, int i) {
    std::string name = "k";
    name += std::to_string(round);
    name += '-';
    name += std::to_string(i);
    return name;
}

TEST_F(SharingTest, ProgramKilledWhileRecordingLeavesTablesThatAgree) {
    cheques->open();
    add(*cheques, {"first", 1, year(2024) / 1 / 1});
    cheques->close();
    for (int round = 0; round < 4; ++round) {
        ChildProcess child([&](ChildProcess& me) {
            auto t = other();
            t->open();
            me.signal();
            for (int i = 0;; ++i) {
                if (i % 3 == 2 && t->locate("CMC7", bandName(round, i - 1))) {
                    t->edit();
                    t->fieldByName("DEPOSITO").setAsDate(year(2023) / 1 / 1 + months(i % 12));
                    t->post();
                } else {
                    add(*t, {bandName(round, i), double(i % 97), year(2024) / 1 / (1 + i % 28), "",
                             std::to_string(i % 7)});
                }
            }
        });
        ASSERT_TRUE(child.waitForChild());
        ::usleep(30000 + 20000 * round);
        child.kill();
        child.finish();
    }
    cheques->open(); // an unfinished index is rebuilt from the rows here
    const uint32_t rows = cheques->recordCount();
    EXPECT_GT(rows, 1u);
    for (const char* tag : {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR", ""}) {
        cheques->setIndexName(tag);
        EXPECT_EQ(walk(*cheques).size(), rows) << tag;
    }
    cheques->close();
    auto mdx = MdxFile::open(dir.file("Cheques.mdx"), true);
    for (int tag = 0; tag < 4; ++tag) {
        EXPECT_EQ(mdx->verify(tag), std::vector<std::string>{}) << tag;
        EXPECT_EQ(mdx->keyCount(tag), rows) << tag;
    }
}

// Two programs starting at the same moment in an empty folder: one creates the files, the other
// waits for them and opens them; neither fails and the index holds both rows.
TEST_F(SharingTest, TwoProgramsCreatingTheRegisterAtOnce) {
    for (int round = 0; round < 5; ++round) {
        const std::string folder = dir.file("round" + std::to_string(round)) + "/";
        std::filesystem::create_directory(folder);
        auto mine = makeChequesTable();
        mine->setFilePath(folder);
        ChildProcess child([&](ChildProcess& me) {
            auto t = makeChequesTable();
            t->setFilePath(folder);
            me.waitForParent();
            t->open();
            add(*t, {"child"});
        });
        child.release();
        mine->open();
        add(*mine, {"parent"});
        ASSERT_EQ(child.finish(), 0) << round;
        mine->close();
        mine->open();
        EXPECT_EQ(walk(*mine).size(), 2u) << round;
        EXPECT_TRUE(mine->verifyIndexes().empty()) << round;
    }
}

// What another machine's writer leaves in the witness file when the folder's locks did not keep it out.
void witnessOfAnotherMachine(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    const std::string other(TurnWitness::kWitnessSize, 'x');
    ASSERT_EQ(::pwrite(fd, other.data(), other.size(), TurnWitness::kFindingSize), ssize_t(other.size()));
    ::close(fd);
}

TEST_F(SharingTest, AWitnessChangedUnderTheTurnStopsTheRowAndEveryLaterTurnUntilCleared) {
    cheques->open();
    add(*cheques, {"A", 1});
    {
        auto turn = cheques->writerTurn();
        witnessOfAnotherMachine(cheques->witnessFileName());
        EXPECT_THROW(add(*cheques, {"B", 2}), LocksNotShared);
        cheques->cancel();
    }
    EXPECT_EQ(cheques->recordCount(), 1u);
    EXPECT_NE(TurnWitness::findingAt(cheques->witnessFileName()), "");
    // Said in the folder: another opening's turn is refused before it writes.
    auto t = other();
    t->open();
    for (int round = 0; round < 2; ++round) {
        auto turn = t->writerTurn();
        EXPECT_THROW(add(*t, {"C", 3}), LocksNotShared) << round;
        t->cancel();
    }
    EXPECT_EQ(t->recordCount(), 1u);
    // A row written without a turn (the register's grid) is not a turn's business.
    add(*t, {"D", 4});
    TurnWitness::clearFinding(t->witnessFileName());
    EXPECT_EQ(TurnWitness::findingAt(t->witnessFileName()), "");
    {
        auto turn = t->writerTurn();
        add(*t, {"C", 3});
        turn.confirm();
    }
    EXPECT_EQ(t->recordCount(), 3u);
}

// A check before the write that asks for the writers' turn (the register grid's: is this band
// another row's cheque?) runs with the write in one turn: while another copy records, it waits.
TEST_F(SharingTest, ACheckBeforeTheWriteInTheWritersTurnWaitsForAnotherCopysTurn) {
    cheques->open();
    add(*cheques, {"A", 1});
    int checks = 0;
    cheques->setBeforePost([&](Dataset&) { ++checks; }, true);
    ChildProcess child([&](ChildProcess& me) {
        auto t = other();
        t->open();
        auto turn = t->writerTurn();
        me.signal();
        me.waitForParent();
    });
    ASSERT_TRUE(child.waitForChild());
    ::setenv("MORVANE_ESPERA_TRAVA_MS", "300", 1);
    cheques->insert();
    fill(*cheques, {"B", 2});
    EXPECT_THROW(cheques->post(), LockWaitTimeout);
    EXPECT_EQ(checks, 0) << "judged only in the turn";
    EXPECT_EQ(cheques->state(), DatasetState::Insert);
    EXPECT_EQ(cheques->recordCount(), 1u);
    EXPECT_EQ(child.finish(), 0);
    cheques->post();
    ::unsetenv("MORVANE_ESPERA_TRAVA_MS");
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(cheques->recordCount(), 2u);
    // Inside a turn of its own (a recording), the same opening's check takes no second turn, and the
    // recording's turn is still held after the row: another opening cannot have it.
    {
        auto turn = cheques->writerTurn();
        add(*cheques, {"C", 3});
        EXPECT_EQ(checks, 2);
        auto t = other();
        t->open();
        ::setenv("MORVANE_ESPERA_TRAVA_MS", "100", 1);
        EXPECT_THROW((void)t->writerTurn(), LockWaitTimeout);
        ::unsetenv("MORVANE_ESPERA_TRAVA_MS");
    }
    EXPECT_EQ(cheques->recordCount(), 3u);
}

TEST_F(SharingTest, ConfirmFindsAWitnessChangedAfterTheWritesAndSaysItInTheFolder) {
    cheques->open();
    auto turn = cheques->writerTurn();
    add(*cheques, {"A", 1});
    turn.confirm(); // still ours
    witnessOfAnotherMachine(cheques->witnessFileName());
    EXPECT_THROW(turn.confirm(), LocksNotShared);
    EXPECT_NE(TurnWitness::findingAt(cheques->witnessFileName()), "");
    EXPECT_EQ(cheques->recordCount(), 1u);
}

// A link in the witness file's place is neither followed nor written: the turn goes unwitnessed and the
// rows are written as before there was a witness.
TEST_F(SharingTest, ALinkInTheWitnessPlaceIsNotWrittenThrough) {
    cheques->open();
    const std::string alvo = dir.path() + "/alvo";
    { std::ofstream(alvo) << "de outro programa\n"; }
    ASSERT_EQ(::symlink(alvo.c_str(), cheques->witnessFileName().c_str()), 0);
    {
        auto turn = cheques->writerTurn();
        add(*cheques, {"A", 1});
        turn.confirm();
    }
    EXPECT_EQ(cheques->recordCount(), 1u);
    std::ifstream lido(alvo);
    std::string texto((std::istreambuf_iterator<char>(lido)), std::istreambuf_iterator<char>());
    EXPECT_EQ(texto, "de outro programa\n");
}

TEST_F(SharingTest, ARecalledRowIsLiveAgain) {
    cheques->open();
    add(*cheques, {"A", 1});
    add(*cheques, {"B", 2});
    ASSERT_TRUE(cheques->moveToRecNo(1));
    cheques->deleteRecord();
    EXPECT_EQ(cheques->lookUp("CMC7", "A"), 0u);
    EXPECT_TRUE(cheques->recallRecord(1));
    EXPECT_EQ(cheques->lookUp("CMC7", "A"), 1u);
    EXPECT_FALSE(cheques->recallRecord(1)); // not deleted
    EXPECT_FALSE(cheques->recallRecord(3)); // not there
    EXPECT_TRUE(cheques->verifyIndexes().empty());
    auto t = other();
    t->open();
    EXPECT_EQ(t->lookUp("CMC7", "A"), 1u);
}

} // namespace
