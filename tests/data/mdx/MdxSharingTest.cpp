// Two users of one index file: a second object in this process and a child process change the tags
// under a cursor; a writer killed inside its write section is noticed by the next one.
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/data/mdx/MdxTestSupport.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

class MdxSharing : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("Cheques.mdx");
        auto f = MdxFile::create(path, "Cheques", 0x25, registerTags());
        std::vector<KeyEntry> rows;
        for (uint32_t i = 1; i <= 3000; ++i)
            rows.push_back({std::to_string(10000 + i % 500), i});
        f->rebuildTag(0, rows);
    }
    // Runs body in a child process and returns its exit status.
    template <class F> int inChild(F body) {
        pid_t pid = fork();
        if (pid == 0) {
            int rc = 1;
            try {
                rc = body();
            } catch (...) {
            }
            _exit(rc);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    TempDir dir;
    std::string path;
};

TEST_F(MdxSharing, CursorFollowsChangesOfAnotherObject) {
    auto reader = MdxFile::open(path, true);
    auto writer = MdxFile::open(path, false);
    auto c = reader->cursor(0);
    ASSERT_TRUE(c.seekKey("10250"));
    ASSERT_EQ(c.recno(), 250u);
    // Fill the run of 10250 so its leaves split, and remove the entry after the cursor.
    for (uint32_t r = 5000; r < 5400; ++r)
        writer->insertKey(0, "10250", r);
    ASSERT_TRUE(writer->removeKey(0, "10250", 750));
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 1250u);
    // Remove the entry the cursor stands on: it moves on to the next key in order.
    ASSERT_TRUE(writer->removeKey(0, "10250", 1250));
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 1750u);
    uint32_t seen = 0;
    while (c.next() && c.key().substr(0, 5) == "10250")
        ++seen;
    EXPECT_EQ(seen, 2u + 400u); // 2250, 2750 and the new ones
}

TEST_F(MdxSharing, CursorFollowsChangesOfAChildProcess) {
    auto reader = MdxFile::open(path, true);
    auto c = reader->cursor(0);
    ASSERT_TRUE(c.seekKey("10499"));
    int status = inChild([&] {
        auto writer = MdxFile::open(path, false);
        auto guard = writer->lockForWrite();
        for (uint32_t r = 7000; r < 8000; ++r)
            writer->insertKey(0, "10499", r);
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    uint32_t count = 1;
    while (c.next())
        ++count;
    EXPECT_EQ(count, 6u + 1000u);
    EXPECT_EQ(reader->keyCount(0), 4000u);
    EXPECT_FALSE(reader->wasInterrupted());
}

TEST_F(MdxSharing, WriteLockExcludesOtherWriters) {
    auto mine = MdxFile::open(path, false);
    auto guard = mine->lockForWrite();
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        auto other = MdxFile::open(path, false);
        other->insertKey(0, "00000", 99999); // waits for our guard
        char done = 'x';
        (void)!write(pipeFd[1], &done, 1);
        _exit(0);
    }
    usleep(200 * 1000);
    char byte;
    fcntl(pipeFd[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(read(pipeFd[0], &byte, 1), -1) << "the other writer got in while we held the lock";
    guard.release();
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto c = mine->cursor(0);
    ASSERT_TRUE(c.first());
    EXPECT_EQ(c.recno(), 99999u);
    close(pipeFd[0]);
    close(pipeFd[1]);
}

struct KillCase {
    const char* name;
    bool sigkill;      // killed from outside rather than _exit inside the section
    bool detectOnOpen; // noticed by a later open, or by a writer that already had the file open
};

class MdxInterrupted : public MdxSharing, public ::testing::WithParamInterface<KillCase> {};

TEST_P(MdxInterrupted, DeadWriterIsNoticedAndRebuildClearsIt) {
    const KillCase& k = GetParam();
    std::unique_ptr<MdxFile> early;
    if (!k.detectOnOpen) early = MdxFile::open(path, false);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        auto writer = MdxFile::open(path, false);
        auto guard = writer->lockForWrite();
        writer->insertKey(0, "10001", 424242);
        writer->flush(); // half the work is on disk
        if (!k.sigkill) _exit(0);
        char c = 'r';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    if (k.sigkill) {
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(ready[1]);

    std::unique_ptr<MdxFile> f = k.detectOnOpen ? MdxFile::open(path, false) : std::move(early);
    if (k.detectOnOpen) {
        EXPECT_TRUE(f->wasInterrupted());
    } else {
        EXPECT_FALSE(f->wasInterrupted());
        auto guard = f->lockForWrite();
        EXPECT_TRUE(f->wasInterrupted());
    }
    // A second user that opens now learns of it as well, until the tags are rebuilt.
    EXPECT_TRUE(MdxFile::open(path, true)->wasInterrupted());
    {
        auto guard = f->lockForWrite();
        for (int tag = 0; tag < 4; ++tag)
            f->rebuildTag(tag, {{"1", 1}});
        f->clearInterrupted();
    }
    EXPECT_FALSE(f->wasInterrupted());
    EXPECT_FALSE(MdxFile::open(path, true)->wasInterrupted());
    EXPECT_EQ(f->keyCount(0), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MdxInterrupted,
                         ::testing::Values(KillCase{"ExitInsideSectionSeenAtOpen", false, true},
                                           KillCase{"KilledSeenAtOpen", true, true},
                                           KillCase{"KilledSeenByNextWriter", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
