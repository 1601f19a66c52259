// The band's look-up file beside the register: a fresh program finds rows through it, our own writes
// keep it current, and anything else (another program's write, a damaged or foreign file, a reader)
// makes the look-up read the rows as before and give the same answer.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cadastro/Registro.h"
#include "data/LookupFile.h"
#include "tests/support/ChequeDeExemplo.h"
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

    // Another copy of the program writing in a child process: `body` gets the table file and the
    // section of the look-up file it took first. The child's pid.
    pid_t writerInChild(const std::function<void(DbfFile&, LookupFile::WriteSection&)>& body) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        auto table = DbfFile::open(dir.path() + "/Cheques.dbf", OpenMode::ReadWrite);
        LookupFile file(lookupPath(), *table, table->findField("CMC7"), false);
        {
            LookupFile::WriteSection section(file);
            body(*table, section);
        }
        ::_exit(0);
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

// Built in stretches of the slots: runs that cross from one stretch to the next, and past the last slot
// to the first, are found as the probes walk them. Texts are chosen whose home is one of the last
// slots of the first stretch, or of the table, so that such runs are sure to be there.
TEST_F(LookupFileTest, ALargeRegisterBuiltInStretchesFindsEveryRow) {
    constexpr int kRows = 40000; // 2^17 slots, in stretches of 64 pages of 511 slots (and a checksum)
    constexpr uint64_t kMask = (uint64_t(1) << 17) - 1;
    std::vector<std::string> texts;
    for (const uint64_t end : {uint64_t(64 * 511), kMask + 1}) {
        int chosen = 0;
        for (int i = 0; chosen < 24; ++i) {
            std::string text = "crowded " + std::to_string(end) + " " + std::to_string(i);
            if ((LookupFile::hashOf(text) & kMask) >= end - 4 && (LookupFile::hashOf(text) & kMask) < end) {
                texts.push_back(std::move(text));
                ++chosen;
            }
        }
    }
    while (texts.size() < size_t(kRows))
        texts.push_back("band " + std::to_string(texts.size()));
    cheques->open();
    for (const std::string& text : texts)
        add(*cheques, {text});
    ASSERT_NE(fresh()->lookUp("CMC7", "band 100"), 0u);
    ASSERT_EQ(std::filesystem::file_size(lookupPath()), 4096u + 257u * 4096u); // ceil(2^17 / 511) pages
    auto t = fresh();
    EXPECT_TRUE(t->lookupFileCurrent("CMC7"));
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(t->lookUp("CMC7", texts[i]), uint32_t(i + 1)) << texts[i];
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
        {"a file of the version before, which kept no checksums",
         [this] {
             std::fstream f(lookupPath(), std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(8);
             const uint32_t version = 1;
             f.write(reinterpret_cast<const char*>(&version), 4);
         },
         0},
        {"the current file of another register of the same rows copied over it",
         [this] {
             TempFolder elsewhere;
             auto t = makeChequesTable();
             t->setFilePath(elsewhere.path() + "/");
             t->open();
             for (int i = 0; i < 50; ++i)
                 add(*t, {i == 4 ? "written elsewhere" : "band " + std::to_string(i)});
             ASSERT_EQ(t->lookUp("CMC7", "written elsewhere"), 5u);
             ASSERT_TRUE(t->lookupFileCurrent("CMC7"));
             std::filesystem::copy_file(elsewhere.path() + "/Cheques.CMC7.lookup", lookupPath(),
                                        std::filesystem::copy_options::overwrite_existing);
         },
         0},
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
    const pid_t pid = writerInChild([](DbfFile& table, LookupFile::WriteSection&) {
        std::string row(table.rowLength(), ' ');
        table.readRow(1, row.data());
        row.replace(1, 9, "half done");
        table.writeRow(1, row.data());
        ::_exit(0); // gone before written(): the section never says what it wrote
    });
    ASSERT_GE(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto t = fresh();
    EXPECT_FALSE(t->lookupFileCurrent("CMC7"));
    EXPECT_EQ(t->lookUp("CMC7", "half done"), 1u);
}

// A write of ours waits for another writer's turn at the file, however long, and then records its own
// row: both rows are found through the file afterwards.
TEST_F(LookupFileTest, AWriteWaitsForAnotherWritersTurnAndKeepsTheFileCurrent) {
    fillAndBuild(5);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = writerInChild([&](DbfFile& table, LookupFile::WriteSection& section) {
        (void)!::write(ready[1], "x", 1);
        ::usleep(1500000);
        std::string row(table.rowLength(), ' ');
        table.readRow(2, row.data());
        const std::string before = row;
        row.replace(1, 12, "the other's ");
        table.writeRow(2, row.data());
        section.written(2, row.data(), before.data());
    });
    ASSERT_GE(pid, 0);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    add(*cheques, {"ours"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
    auto t = fresh();
    EXPECT_TRUE(t->lookupFileCurrent("CMC7"));
    EXPECT_EQ(t->lookUp("CMC7", "the other's"), 2u);
    EXPECT_EQ(t->lookUp("CMC7", "ours"), 6u);
    ::close(ready[0]);
    ::close(ready[1]);
}

// Where the file cannot be made or written (a folder of that name in its place), recording still finds
// each cheque's row from the rows: one cheque stays one row, and nothing claims the file answers.
TEST_F(LookupFileTest, WithoutAFileThatCanBeWrittenRecordingStillKeepsOneRowPerCheque) {
    std::filesystem::create_directories(lookupPath());
    cheques->open();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 20; ++i) {
            auto t = fresh();
            morvane::cadastro::GravaNoRegistro(
                *t, morvane::testing::ChequeDeExemplo("cheque " + std::to_string(i), round + 1));
        }
    auto t = fresh();
    EXPECT_EQ(t->recordCount(), 20u);
    EXPECT_FALSE(t->lookupFileCurrent("CMC7"));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(t->lookUp("CMC7", "cheque " + std::to_string(i)), uint32_t(i + 1));
    ASSERT_TRUE(t->locate("CMC7", "cheque 7"));
    EXPECT_EQ(t->fieldByName("VALOR").asFloat(), 2.0);
    EXPECT_TRUE(std::filesystem::is_directory(lookupPath()));
}

} // namespace
