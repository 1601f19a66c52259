// Our index files read by an independent implementation of the dBase IV layout (Perl XBase::Index):
// every tag walked from its first key, and searched from a key, must give the order we expect.
#include <array>
#include <random>

#include "tests/data/mdx/MdxTestSupport.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

// Collects what a shell command prints to standard output; the exit status from pclose goes
// unused, so callers judge by the text alone. If the pipe cannot be opened, the result is an empty
// string.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    // fread may return fewer bytes than the buffer holds, so the returned count decides how much
    // is appended.
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    pclose(p);
    return out;
}

// The reader prints each key as stored, blank padding included.
std::string expected(const std::vector<KeyEntry>& entries) {
    return render(entries);
}

// Equal, or the first line where the two walks part.
::testing::AssertionResult sameWalk(const std::string& actual, const std::string& wanted) {
    if (actual == wanted) return ::testing::AssertionSuccess();
    size_t line = 1, i = 0;
    for (; i < actual.size() && i < wanted.size() && actual[i] == wanted[i]; ++i)
        if (actual[i] == '\n') ++line;
    auto lineAt = [&](const std::string& s) {
        // The search for the line start begins at i - 1, so a difference that falls on a newline
        // still shows the line that newline ends. When one walk is a prefix of the other, its line
        // comes out empty.
        size_t start = s.rfind('\n', i == 0 ? 0 : i - 1);
        start = start == std::string::npos ? 0 : start + 1;
        return s.substr(start, s.find('\n', start) - start);
    };
    return ::testing::AssertionFailure() << "walks differ at line " << line << ": reader \"" << lineAt(actual)
                                         << "\", expected \"" << lineAt(wanted) << "\"";
}

// Models a search: the first entry not below the key, then the rest of the walk to the end. The
// key is compared as given, without padding.
std::vector<KeyEntry> from(const std::vector<KeyEntry>& entries, const std::string& key) {
    std::vector<KeyEntry> out;
    for (const KeyEntry& e : entries)
        if (e.key >= key) out.push_back(e);
    return out;
}

class MdxIndependentReader : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so file stays null; the test body is not run in that
        // case.
        if (system("perl -MXBase::Index -e 1 2>/dev/null") != 0) GTEST_SKIP() << "Perl XBase::Index missing";
        path = dir.file("Cheques.mdx");
        file = MdxFile::create(path, "Cheques", 0x25, registerTags());
    }
    // Runs the Perl walk of one tag, from its first key or from start when that is not empty. The
    // single quotes keep a key with leading blanks together as one shell argument.
    std::string perlWalk(const std::string& tag, const std::string& start = {}) {
        std::string cmd = "perl " MORVANE_SOURCE_DIR "/tests/data/mdx/mdx_walk.pl '" + path + "' " + tag;
        if (!start.empty()) cmd += " '" + start + "'";
        // Perl opens the file by its path in another process, so changes still held by this object
        // must be written out first.
        file->flush();
        // Error output is folded into the text, so a Perl message shows up as a difference in the
        // walk instead of being lost.
        return run(cmd + " 2>&1");
    }
    TempDir dir;
    std::string path;
    std::unique_ptr<MdxFile> file;
};

TEST_F(MdxIndependentReader, InsertsRemovalsAndRebuildReadBackInOrder) {
    // One model per tag, in tag number order; the lengths must match the key lengths in
    // registerTags.
    std::vector<KeyModel> models{KeyModel(8), KeyModel(8), KeyModel(17), KeyModel(15)};
    std::mt19937 rng(11);
    std::vector<std::array<std::string, 4>> rows;
    for (uint32_t r = 1; r <= 4000; ++r) {
        // Adding 100 and dropping the first digit gives two digits with a leading zero: 100 + 3
        // becomes "03". BANCO keys are 2 + 4 + 10 = 16 characters, so one blank of padding is
        // stored; VALOR keys are 8 blanks + 4 digits + 3 = 15, the full length.
        std::array<std::string, 4> keys{
            "202401" + std::to_string(10 + rng() % 6),          // long equal runs
            "202402" + std::to_string(100 + r / 500).substr(1), // appended in order
            std::to_string(100 + rng() % 5).substr(1) + std::to_string(1000 + rng() % 40) + "0012345678",
            padded("", 15 - 7) + std::to_string(1000 + rng() % 9000) + ".00"};
        rows.push_back(keys);
        for (int t = 0; t < 4; ++t) {
            file->insertKey(t, keys[size_t(t)], r);
            models[size_t(t)].insert(keys[size_t(t)], r);
        }
    }
    for (uint32_t r = 1; r <= 4000; r += 3)
        for (int t = 0; t < 4; ++t) {
            // Record numbers start at 1 and rows at 0, hence r - 1. The removal names key and
            // record together, because many records share a key.
            ASSERT_TRUE(file->removeKey(t, rows[r - 1][size_t(t)], r));
            models[size_t(t)].remove(rows[r - 1][size_t(t)], r);
        }
    const char* names[] = {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR"};
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(names[t]);
        EXPECT_TRUE(sameWalk(perlWalk(names[t]), expected(models[size_t(t)].entries())));
    }
    // Searches through the interior keys, into runs of equal keys that span several leaves.
    for (const char* key : {"20240112", "20240113", "20240115", "20240111"})
        EXPECT_TRUE(sameWalk(perlWalk("DEPOSITO", key), expected(from(models[0].entries(), key)))) << key;

    // The rebuild takes all 4000 rows, including those removed above, in record order and not
    // sorted by key. A fresh model is therefore needed; models[3] lacks the removed rows.
    std::vector<KeyEntry> rebuilt;
    for (uint32_t r = 1; r <= 4000; ++r)
        rebuilt.push_back({rows[r - 1][3], r});
    file->rebuildTag(3, rebuilt);
    KeyModel model(15);
    for (const KeyEntry& e : rebuilt)
        model.insert(e.key, e.recno);
    EXPECT_TRUE(sameWalk(perlWalk("VALOR"), expected(model.entries())));
    // The probe is a key known to be stored, at its full length with its leading blanks, so the
    // walk must begin at the first entry of its run.
    std::string probe = model.entries()[1777].key;
    EXPECT_TRUE(sameWalk(perlWalk("VALOR", probe), expected(from(model.entries(), probe))));
}

// Covers a tag that never held a key and one whose single key was removed again. An empty result
// also means that Perl reported no error.
TEST_F(MdxIndependentReader, EmptyTagsReadAsEmpty) {
    EXPECT_EQ(perlWalk("BANCO"), "");
    file->insertKey(2, "001", 1);
    EXPECT_TRUE(file->removeKey(2, "001", 1));
    EXPECT_EQ(perlWalk("BANCO"), "");
}

} // namespace
