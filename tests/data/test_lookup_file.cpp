// The band's look-up file beside the register: a fresh program finds rows through it, our own writes
// keep it current, and anything else (another program's write, a damaged or foreign file, a reader)
// makes the look-up read the rows as before and give the same answer.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

class LookupFileTest : public TableFixture {
protected:
    std::string lookupPath() const { return dir.path() + "/Cheques.CMC7.lookup"; }

    // A program started now: its own opening of the register.
    std::unique_ptr<Dataset> fresh(OpenMode mode = OpenMode::ReadWrite) {
        auto t = makeChequesTable();
        t->setFilePath(dir.path() + "/");
        t->setOpenMode(mode);
        t->open();
        return t;
    }

    // Rows "band 0" .. "band n-1", with the look-up file built by one look-up.
    void fillAndBuild(int n) {
        cheques->open();
        for (int i = 0; i < n; ++i)
            add(*cheques, {"band " + std::to_string(i)});
        ASSERT_NE(fresh()->lookUp("CMC7", "band 0"), 0u);
        ASSERT_TRUE(std::filesystem::exists(lookupPath()));
    }

    // Writes bytes into the table file as a program that keeps no look-up file would.
    void writeBehindOurBack(uint32_t recno, const std::string& cmc7) {
        const int fd = ::open((dir.path() + "/Cheques.dbf").c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        unsigned char header[32];
        ASSERT_EQ(::pread(fd, header, 32, 0), 32);
        const unsigned headerLength = header[8] | header[9] << 8, rowLength = header[10] | header[11] << 8;
        std::string field = cmc7;
        field.resize(36, ' ');
        ASSERT_EQ(::pwrite(fd, field.data(), field.size(), off_t(headerLength + (recno - 1) * rowLength + 1)),
                  ssize_t(field.size()));
        ::close(fd);
    }
};

TEST_F(LookupFileTest, AFreshProgramFindsEveryRowThroughTheFileAndMissesWhatIsNotThere) {
    fillAndBuild(3000); // several pages of slots, with runs that cross from one page to the next
    auto t = fresh();
    EXPECT_TRUE(t->lookupFileCurrent("CMC7"));
    for (int i = 0; i < 3000; i += 7)
        EXPECT_EQ(t->lookUp("CMC7", "band " + std::to_string(i)), uint32_t(i + 1)) << i;
    EXPECT_EQ(t->lookUp("CMC7", "band 3000"), 0u);
    EXPECT_EQ(t->lookUp("CMC7", std::vector<std::string>{"none", "band 2999", "band 5"}), 3000u);
    EXPECT_TRUE(t->lookupFileCurrent("CMC7"));
}

TEST_F(LookupFileTest, OurOwnWritesFromTwoOpeningsKeepItCurrent) {
    fillAndBuild(10);
    auto other = fresh();
    add(*other, {"from the other"});
    add(*cheques, {"from us"});
    ASSERT_TRUE(other->locate("CMC7", "band 3"));
    other->edit();
    other->fieldByName("CMC7").setAsString("band 3 corrected");
    other->post();
    ASSERT_TRUE(cheques->locate("CMC7", "band 4"));
    cheques->deleteRecord();

    auto t = fresh();
    EXPECT_TRUE(t->lookupFileCurrent("CMC7"));
    EXPECT_EQ(t->lookUp("CMC7", "from the other"), 11u);
    EXPECT_EQ(t->lookUp("CMC7", "from us"), 12u);
    EXPECT_EQ(t->lookUp("CMC7", "band 3 corrected"), 4u);
    EXPECT_EQ(t->lookUp("CMC7", "band 3"), 0u); // its old entry is stale, and the row says so
    EXPECT_EQ(t->lookUp("CMC7", "band 4"), 0u); // deleted
    EXPECT_TRUE(t->lookupFileCurrent("CMC7"));
}

// Whatever makes the file unfit, the answer is the rows' answer, and the look-up makes it current again.
TEST_F(LookupFileTest, AFileThatCannotAnswerIsPassedOverAndBuiltAgain) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        uint32_t newRow; // where "written elsewhere" is now (0: nowhere); row 5 held "band 4"
    };
    const Case cases[] = {
        {"a row changed in place by another program", [this] { writeBehindOurBack(5, "written elsewhere"); },
         5},
        {"a row appended by a program that keeps no look-up file",
         [this] {
             Dataset plain("plain");
             plain.setFilePath(dir.path() + "/");
             plain.setTableName("Cheques.dbf");
             plain.open();
             plain.insert();
             plain.fieldByName("CMC7").setAsString("written elsewhere");
             plain.post();
         },
         51},
        {"the file cut short", [this] { std::filesystem::resize_file(lookupPath(), 100); }, 0},
        {"garbage in the file",
         [this] { std::ofstream(lookupPath(), std::ios::trunc) << std::string(9000, 'x'); }, 0},
        {"the file deleted", [this] { std::filesystem::remove(lookupPath()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cheques->close();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        fillAndBuild(50);
        c.spoil();
        auto t = fresh();
        EXPECT_FALSE(t->lookupFileCurrent("CMC7"));
        EXPECT_EQ(t->lookUp("CMC7", "written elsewhere"), c.newRow);
        EXPECT_EQ(t->lookUp("CMC7", "band 4"), c.newRow == 5 ? 0u : 5u);
        EXPECT_EQ(t->lookUp("CMC7", "band 49"), 50u);
        EXPECT_TRUE(t->lookupFileCurrent("CMC7"));
    }
}

TEST_F(LookupFileTest, AReaderUsesTheFileButNeverWritesIt) {
    cheques->open();
    add(*cheques, {"band 0"});
    add(*cheques, {"band 1"});
    auto reader = fresh(OpenMode::ReadOnly);
    EXPECT_EQ(reader->lookUp("CMC7", "band 1"), 2u);
    EXPECT_FALSE(std::filesystem::exists(lookupPath()));
    ASSERT_EQ(fresh()->lookUp("CMC7", "band 1"), 2u); // a writer builds it
    writeBehindOurBack(2, "band 9");
    auto reader2 = fresh(OpenMode::ReadOnly);
    EXPECT_EQ(reader2->lookUp("CMC7", "band 9"), 2u);
    EXPECT_FALSE(reader2->lookupFileCurrent("CMC7")); // not mended by a reader
}

// A writer that dies between its row and the file's update leaves the file no longer current.
TEST_F(LookupFileTest, AWriteThatNeverReportedLeavesTheFileStale) {
    fillAndBuild(5);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto table = DbfFile::open(dir.path() + "/Cheques.dbf", OpenMode::ReadWrite);
        LookupFile file(lookupPath(), *table, table->findField("CMC7"), false);
        LookupFile::WriteSection section(file);
        std::string row(table->rowLength(), ' ');
        table->readRow(1, row.data());
        row.replace(1, 9, "half done");
        table->writeRow(1, row.data());
        ::_exit(0); // gone before written(): the section never says what it wrote
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto t = fresh();
    EXPECT_FALSE(t->lookupFileCurrent("CMC7"));
    EXPECT_EQ(t->lookUp("CMC7", "half done"), 1u);
}

} // namespace
