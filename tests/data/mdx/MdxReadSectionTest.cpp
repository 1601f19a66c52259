// Reading an index as one state across calls (the read section), counting its keys without a walk
// of every leaf, and its date of last update: what an opening needs to tell an index that lags behind
// its table.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/data/mdx/MdxTestSupport.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

int today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return (1900 + tm.tm_year) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

constexpr size_t kTagHeader = 4 * 512; // DEPOSITO's header block in a new file

// DEPOSITO with three levels (8,000 keys), the other tags empty.
class MdxCounting : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("Cheques.mdx");
        auto f = MdxFile::create(path, "Cheques", 0x25, registerTags());
        std::vector<KeyEntry> rows;
        for (uint32_t r = 1; r <= 8000; ++r)
            rows.push_back({std::to_string(20240000 + r % 700), r});
        f->rebuildTag(0, rows);
    }
    TempDir dir;
    std::string path;
};

TEST_F(MdxCounting, CountsEveryTagAsItsKeysAreInsertedAndRemoved) {
    auto f = MdxFile::open(path, false);
    EXPECT_EQ(f->keyCount(0), 8000u);
    EXPECT_EQ(f->keyCount(1), 0u);
    // Splits of leaves and interior nodes on the way, then removals that empty leaves.
    for (uint32_t r = 1; r <= 3000; ++r)
        f->insertKey(2, std::to_string(r * 7919 % 100000), r);
    EXPECT_EQ(f->keyCount(2), 3000u);
    for (uint32_t r = 1; r <= 3000; r += 2)
        ASSERT_TRUE(f->removeKey(2, std::to_string(r * 7919 % 100000), r));
    EXPECT_EQ(f->keyCount(2), 1500u);
    EXPECT_EQ(f->keyCount(2), walk(*f, 2).size());
}

// A count sees every node above the leaves and the head of every leaf: a loop or a shared block
// there ends in MdxError, never in a count that goes on for ever or counts a leaf twice.
TEST_F(MdxCounting, DamagedTreeEndsInMdxError) {
    const Bytes sound = readAll(path);
    const size_t root = size_t(get32(sound, kTagHeader)) * 512;
    const uint32_t rootPage = get32(sound, kTagHeader);
    const uint32_t firstChild = get32(sound, root + 8);
    const uint32_t secondChild = get32(sound, root + 8 + 12);
    const struct {
        const char* what;
        std::function<void(Bytes&)> apply;
    } cases[] = {
        {"a child that is the root itself", [&](Bytes& b) { put32(b, root + 8, rootPage); }},
        {"a node pointing at itself", [&](Bytes& b) { put32(b, size_t(firstChild) * 512 + 8, firstChild); }},
        {"two children sharing a block", [&](Bytes& b) { put32(b, root + 8 + 12, firstChild); }},
        {"a key count no block can hold", [&](Bytes& b) { put32(b, size_t(secondChild) * 512, 5000); }},
        {"a child that is the tag header", [&](Bytes& b) { put32(b, root + 8, 4); }},
        {"a child outside the file", [&](Bytes& b) { put32(b, root + 8, 0x00FFFFF0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = sound;
        c.apply(b);
        writeAll(path, b);
        auto f = MdxFile::open(path, false);
        EXPECT_THROW(f->keyCount(0), MdxError);
        EXPECT_EQ(f->keyCount(1), 0u); // the other tags are not concerned
    }
}

// A writer in another process waits while a read section is held: several calls inside it see one
// state of the index, whatever that writer is doing meanwhile.
TEST_F(MdxCounting, WriterWaitsForTheReadSection) {
    auto reader = MdxFile::open(path, true);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    MdxFile::ReadGuard reading = reader->lockForRead();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            auto writer = MdxFile::open(path, false);
            writer->insertKey(0, "20249999", 9001);
            code = ::write(done[1], "x", 1) == 1 ? 0 : 1;
        } catch (...) {
        }
        ::_exit(code);
    }
    pollfd p{done[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 300), 0) << "the writer got in during the read section";
    EXPECT_EQ(reader->keyCount(0), 8000u);
    auto c = reader->cursor(0);
    ASSERT_TRUE(c.last());
    EXPECT_NE(c.recno(), 9001u);
    reading.release();
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(reader->keyCount(0), 8001u);
    ::close(done[0]);
    ::close(done[1]);
}

// The date of the last update: set by every write section, kept by reads.
TEST_F(MdxCounting, LastUpdateIsTheDayOfTheLastWrite) {
    Bytes b = readAll(path);
    b[44] = 120; // 2020-01-02
    b[45] = 1;
    b[46] = 2;
    writeAll(path, b);
    auto f = MdxFile::open(path, false);
    EXPECT_EQ(f->lastUpdated(), 20200102);
    EXPECT_EQ(f->keyCount(0), 8000u);
    EXPECT_EQ(f->lastUpdated(), 20200102);
    f->insertKey(1, "20240101", 1);
    EXPECT_EQ(f->lastUpdated(), today());
    b = readAll(path);
    b[45] = 0; // no date at all
    writeAll(path, b);
    EXPECT_EQ(MdxFile::open(path, true)->lastUpdated(), 0);
}

} // namespace
