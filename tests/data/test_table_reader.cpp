// A dataset's reader and change watcher used on their own, as the bulk readers and the views use
// them: they follow the table the dataset holds open (and its closing and opening again) and what
// other programs write to it.
#include <gtest/gtest.h>

#include "data/FieldText.h"
#include "lib/Errors.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

using RecNos = std::vector<uint32_t>;

// The fixture adds a second dataset over the same files as `cheques`, so rows written through
// `cheques` or by a child process reach `leitor` only through the files they share.
class TableReaderTest : public TableFixture {
protected:
    // What the command line opens: the register read-only, in DEPOSITO order.
    std::unique_ptr<Dataset> leitor = makeChequesTable();

    // The base set-up runs first, and the path and mode are set while `leitor` is still closed;
    // each test opens it when it needs to.
    void SetUp() override {
        TableFixture::SetUp();
        leitor->setFilePath(dir.path() + "/");
        leitor->setOpenMode(OpenMode::ReadOnly);
    }

    // Collects CMC7 of the live rows in the given order, an empty order meaning row number order.
    // The values are decoded with `leitor`'s field objects, so the reader must be `leitor`'s own:
    // another dataset's fields see such a row as null.
    std::vector<std::string> texts(const TableReader& reader, std::string_view order) {
        std::vector<std::string> out;
        reader.walkRows(order, [&](const RowView& row) {
            out.push_back(leitor->fieldByName("CMC7").asString(row));
            return true;
        });
        return out;
    }
};

TEST_F(TableReaderTest, TheReaderAloneFollowsAnotherProgramsWritesAndItsWatcherSeesThem) {
    cheques->open();
    add(*cheques, {"A", 1, marco(1)});
    add(*cheques, {"B", 2, marco(2)});
    add(*cheques, {"C", 3, marco(3)});
    leitor->open();
    const TableReader& reader = leitor->reader();
    ASSERT_TRUE(reader.hasOrder("DEPOSITO"));
    ChangeWatcher& watcher = leitor->watcher();
    // Both stamps are taken before the child starts, so its writes fall after them.
    const ChangeStamp before = watcher.changeStamp();
    ChangeWatcher& writers = cheques->watcher();
    const ChangeStamp writersBefore = writers.changeStamp();

    // Another program appends D (the same day as B), moves B to a later day and deletes A.
    ChildProcess other([&](ChildProcess&) {
        auto t = makeChequesTable();
        t->setFilePath(dir.path() + "/");
        t->open();
        add(*t, {"D", 4, marco(2)});
        if (!t->locate("CMC7", "B")) throw 1;
        t->edit();
        t->fieldByName("DEPOSITO").setAsDate(marco(5));
        t->post();
        if (!t->locate("CMC7", "A")) throw 2;
        t->deleteRecord();
    });
    // Waiting here ensures that all three of the child's changes are finished before anything is
    // read.
    ASSERT_EQ(other.finish(), 0);

    EXPECT_TRUE(watcher.changedSince(before));
    EXPECT_TRUE(leitor->changedSince(before)) << "the dataset's poll is its watcher's";
    EXPECT_TRUE(writers.changedSince(writersBefore));

    // By date, D is on day 2, C on day 3 and B now on day 5; A, on day 1, is deleted. By row
    // number the same rows come as 2, 3, 4.
    EXPECT_EQ(texts(reader, "DEPOSITO"), (std::vector<std::string>{"D", "C", "B"}));
    EXPECT_EQ(texts(reader, ""), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(reader.liveRecNos("DEPOSITO"), (RecNos{4, 3, 2}));
    EXPECT_EQ(reader.orderEntries("DEPOSITO"), (RecNos{1, 4, 3, 2})) << "a deleted row keeps its entry";
    EXPECT_TRUE(reader.isDeleted(1));
    RowView row;
    ASSERT_TRUE(reader.readRow(4, row));
    EXPECT_EQ(leitor->fieldByName("VALOR").asFloat(row), 4);
    EXPECT_TRUE(cheques->fieldByName("VALOR").isNull(row)) << "a row this reader read is not another's";
    std::vector<std::string> range;
    // Both ends of the range are included: day 2 gives D and day 3 gives C, while B on day 5 lies
    // past the end.
    reader.walkKeyRange("DEPOSITO", dateKeyText(marco(2)), dateKeyText(marco(3)),
                        [&](std::string_view, const RowView& r) {
                            range.push_back(leitor->fieldByName("CMC7").asString(r));
                            return true;
                        });
    EXPECT_EQ(range, (std::vector<std::string>{"D", "C"}));
    // Row 1 was first in DEPOSITO order when `leitor` opened, and it stays current although the
    // child has since deleted it.
    EXPECT_EQ(leitor->recNo(), 1u) << "the reader does not move the cursor";

    // A write of the writer's own does not count for its watcher, and does for the reader's.
    const ChangeStamp writersNow = writers.changeStamp();
    // Fresh stamps are needed because the earlier ones already count as changed by the child's
    // writes.
    const ChangeStamp readersNow = watcher.changeStamp();
    add(*cheques, {"E", 5, marco(4)});
    EXPECT_FALSE(writers.changedSince(writersNow));
    EXPECT_TRUE(watcher.changedSince(readersNow));
    const ChangeStamp afterE = watcher.changeStamp();
    // E, on day 4, falls between C on day 3 and B on day 5.
    EXPECT_EQ(texts(reader, "DEPOSITO"), (std::vector<std::string>{"D", "C", "E", "B"}));
    EXPECT_FALSE(watcher.changedSince(afterE)) << "reading is no change";
}

TEST_F(TableReaderTest, TheReaderFollowsTheDatasetsClosingAndOpeningAgain) {
    // Taken before the first opening, this one reference must serve through every later opening
    // and closing.
    const TableReader& reader = leitor->reader();
    EXPECT_FALSE(reader.active());
    EXPECT_TRUE(reader.fileFields().empty());
    EXPECT_FALSE(reader.hasOrder("DEPOSITO"));
    RowView row;
    try {
        reader.readRow(1, row);
        FAIL() << "a closed table";
    } catch (const morvane::Error& e) {
        EXPECT_STREQ(e.what(), "tbCheques: Cannot perform this operation on a closed dataset");
    }
    cheques->open();
    add(*cheques, {"A", 1, marco(1)});
    cheques->close();
    // The second pass shows that a close leaves the reader usable once the table opens again.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        leitor->open();
        EXPECT_TRUE(reader.active());
        EXPECT_EQ(reader.fileFields().size(), leitor->fileFields().size());
        EXPECT_EQ(texts(reader, "DEPOSITO"), (std::vector<std::string>{"A"}));
        leitor->close();
        // The empty order needs no tag, so the error can come only from the table being closed.
        EXPECT_THROW(reader.walkRows("", [](const RowView&) { return true; }), morvane::Error);
    }
}

} // namespace
