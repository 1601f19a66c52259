// Tree operations against a model of the expected order: inserts with splits at several levels,
// removals, equal-key runs, bulk rebuild and cursor moves.
#include <random>

#include "tests/data/mdx/MdxTestSupport.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

class MdxTree : public ::testing::Test {
protected:
    void SetUp() override {
        file = MdxFile::create(dir.file("Cheques.mdx"), "Cheques", 0x25, registerTags());
    }
    // Checks a tag in four independent ways: the walk in each direction, the key count and the
    // tree's own verification. A broken link between leaves could spoil one direction and leave
    // the other intact.
    void expectTag(int tag, const KeyModel& model) {
        EXPECT_EQ(render(walk(*file, tag)), render(model.entries()));
        EXPECT_EQ(render(walkBackward(*file, tag)), render(model.entries()));
        EXPECT_EQ(file->keyCount(tag), model.entries().size());
        auto problems = file->verify(tag);
        // The message part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
    TempDir dir;
    std::unique_ptr<MdxFile> file;
};

// Makes an 8-character key whose text order follows day from 0 to 335; at 336 it starts over.
// Months run from 00 to 11, which is enough for sorting: day 50 is month 1, day 22 + 1, so
// "20240123".
std::string date(int day) {
    return "2024" + std::to_string(1000 + day / 28 % 12).substr(2) +
           std::to_string(100 + day % 28 + 1).substr(1);
}

struct InsertCase {
    const char* name;
    int tag;
    int count;
    int distinctKeys; // keys drawn from this many values: small numbers make long equal runs
};

class MdxTreeInsert : public MdxTree, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(MdxTreeInsert, RandomInsertsThenRemovalsKeepTheOrder) {
    const InsertCase& c = GetParam();
    KeyModel model(file->tags()[size_t(c.tag)].keyLength);
    // The seed comes from the case itself, so each case repeats the same sequence on every run.
    std::mt19937 rng(uint32_t(c.count * 31 + c.distinctKeys));
    std::vector<std::pair<std::string, uint32_t>> written;
    for (int i = 1; i <= c.count; ++i) {
        // Gives five digits with leading zeros: 100000 + 42 becomes "00042". This holds for up to
        // 100,000 distinct keys.
        std::string key = std::to_string(100000 + rng() % uint32_t(c.distinctKeys)).substr(1);
        file->insertKey(c.tag, key, uint32_t(i));
        model.insert(key, uint32_t(i));
        // The pairs are kept apart from the model so that they can be shuffled and removed in an
        // order unrelated to the tree.
        written.emplace_back(key, uint32_t(i));
    }
    expectTag(c.tag, model);
    // Remove two thirds in random order, including whole leaves, then check again.
    std::shuffle(written.begin(), written.end(), rng);
    for (size_t i = 0; i < written.size() * 2 / 3; ++i) {
        ASSERT_TRUE(file->removeKey(c.tag, written[i].first, written[i].second));
        model.remove(written[i].first, written[i].second);
    }
    // In the cases with few distinct keys, other entries with this key are still there, so the
    // removal must refuse on the record number too.
    EXPECT_FALSE(file->removeKey(c.tag, written[0].first, written[0].second)) << "already gone";
    expectTag(c.tag, model);
    // Removing the remaining third empties the tag. It must then count 0, give no first entry and
    // still verify as a sound tree.
    for (size_t i = written.size() * 2 / 3; i < written.size(); ++i)
        ASSERT_TRUE(file->removeKey(c.tag, written[i].first, written[i].second));
    EXPECT_EQ(file->keyCount(c.tag), 0u);
    EXPECT_FALSE(file->cursor(c.tag).first());
    EXPECT_TRUE(file->verify(c.tag).empty());
}

// The counts are set against the block sizes: 60 keys fit one DEPOSITO leaf of 84, while 900 need
// several. BANCO leaves hold 42, so 6000 keys need at least 143 leaves, more than one root can
// point to. With 3 values or 1, equal runs stretch over many leaves, and a removal has to search
// through them for its record.
INSTANTIATE_TEST_SUITE_P(Shapes, MdxTreeInsert,
                         ::testing::Values(InsertCase{"OneLeaf", 0, 60, 1000},
                                           InsertCase{"TwoLevels", 0, 900, 5000},
                                           InsertCase{"ThreeLevelsNarrowKeys", 2, 6000, 100000},
                                           InsertCase{"LongEqualRuns", 0, 5000, 3},
                                           InsertCase{"AllEqual", 3, 3000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MdxTree, AscendingAppendsFillLeavesAndKeepTheOrder) {
    KeyModel model(8);
    for (int i = 1; i <= 20000; ++i) {
        std::string key = date(i / 40);
        file->insertKey(0, key, uint32_t(i));
        model.insert(key, uint32_t(i));
    }
    expectTag(0, model);
    // Full leaves: 20,000 keys take about 20000 / 84 = 239 leaves, not twice as many.
    EXPECT_LT(std::filesystem::file_size(dir.file("Cheques.mdx")), 270u * 1024 + 20 * 512);
}

TEST_F(MdxTree, EqualKeysKeepWritingOrderAcrossRemovalAndReinsertion) {
    KeyModel model(8);
    // Odd records go to "20240105" and even ones to "20240106", 200 each. A leaf holds 84 keys, so
    // both runs cross leaf borders.
    for (uint32_t r = 1; r <= 400; ++r) {
        std::string key = r % 2 ? "20240105" : "20240106";
        file->insertKey(0, key, r);
        model.insert(key, r);
    }
    // A row whose key changed away and back goes to the end of its run, as a newly written row.
    for (uint32_t r : {1u, 77u, 201u}) {
        ASSERT_TRUE(file->removeKey(0, "20240105", r));
        model.remove("20240105", r);
        file->insertKey(0, "20240105", r);
        model.insert("20240105", r);
    }
    expectTag(0, model);
    auto c = file->cursor(0);
    ASSERT_TRUE(c.seekKey("20240106"));
    // seekKey must land on the first entry of the run, record 2, even though the run goes on over
    // later leaves. The entry before it is then the last of the other run: 201, the record
    // reinserted last.
    EXPECT_EQ(c.recno(), 2u);
    ASSERT_TRUE(c.prior());
    EXPECT_EQ(c.recno(), 201u);
}

// The tag's key length is 17: the short key gets 14 blanks and the long one loses everything after
// "J". The removal passes the short form again, so it must pad in the same way as the insert.
TEST_F(MdxTree, KeysAreBlankPaddedAndCut) {
    file->insertKey(2, "001", 1);
    file->insertKey(2, "0010123ABCDEFGHIJKLMNOP", 2);
    auto entries = walk(*file, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "001              ");
    EXPECT_EQ(entries[1].key, "0010123ABCDEFGHIJ");
    EXPECT_TRUE(file->removeKey(2, "001", 1));
}

TEST_F(MdxTree, KeysCompareAsUnsignedBytes) {
    // Values sort by their text: blank before "-", "-" before the digits.
    const char* values[] = {"          10.00", "           5.00", "          -5.00", "           0.00"};
    // The values differ first at the eleventh character: a blank for 0.00 and 5.00, "-" for -5.00
    // and "1" for 10.00. That gives records 4, 2, 3, 1, which is not the numeric order.
    for (uint32_t i = 0; i < 4; ++i)
        file->insertKey(3, values[i], i + 1);
    std::vector<uint32_t> order;
    for (const KeyEntry& e : walk(*file, 3))
        order.push_back(e.recno);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 2, 3, 1}));
    // Code page 850 letters lie above 0x7F and sort after every ASCII character.
    file->insertKey(2, "\xC6", 1);
    // Z is inserted second and must still come first. Compared as signed bytes, 0xC6 would be
    // negative and sort ahead of it.
    file->insertKey(2, "Z", 2);
    EXPECT_EQ(walk(*file, 2).front().recno, 2u);
}

TEST_F(MdxTree, RebuildSortsStablyAndReplacesTheTree) {
    // These 500 keys must be gone after the rebuild; any left over would show up in expectTag as
    // extra entries.
    for (uint32_t i = 1; i <= 500; ++i)
        file->insertKey(1, "19991231", i);
    std::vector<KeyEntry> rows;
    KeyModel model(8);
    std::mt19937 rng(7);
    for (uint32_t i = 1; i <= 9000; ++i) {
        std::string key = date(int(rng() % 40));
        // The rows are handed over in record order, with about 225 records for each of 40 keys.
        // Equal keys must keep that order, as the model's do.
        rows.push_back({key, i});
        model.insert(key, i);
    }
    file->rebuildTag(1, rows);
    expectTag(1, model);
    // Inserting into a bulk-loaded tree (full leaves) splits correctly.
    for (uint32_t i = 9001; i <= 9300; ++i) {
        std::string key = date(int(rng() % 40));
        file->insertKey(1, key, i);
        model.insert(key, i);
    }
    expectTag(1, model);
    // An empty rebuild is allowed and must leave a tag that is empty but sound.
    file->rebuildTag(1, {});
    EXPECT_EQ(file->keyCount(1), 0u);
    EXPECT_TRUE(file->verify(1).empty());
}

// The first rebuild sets the size of the file. Each later one needs the same number of blocks, so
// the size stays equal only if the blocks of the replaced tree are used again.
TEST_F(MdxTree, RepeatedRebuildsReuseBlocks) {
    std::vector<KeyEntry> rows;
    for (uint32_t i = 1; i <= 20000; ++i)
        rows.push_back({date(int(i % 300)), i});
    file->rebuildTag(0, rows);
    auto size = std::filesystem::file_size(dir.file("Cheques.mdx"));
    for (int round = 0; round < 5; ++round)
        file->rebuildTag(0, rows);
    EXPECT_EQ(std::filesystem::file_size(dir.file("Cheques.mdx")), size);
    EXPECT_EQ(file->keyCount(0), 20000u);
}

// Each of the 100 keys has 30 records: date(50) belongs to 50, 150 and so on up to 2950. A failed
// seek leaves the cursor without a position, while a step past either end returns false and keeps
// the current entry.
TEST_F(MdxTree, CursorSeeksAndStopsAtTheEnds) {
    for (uint32_t i = 1; i <= 3000; ++i)
        file->insertKey(0, date(int(i % 100)), i);
    auto c = file->cursor(0);
    EXPECT_FALSE(c.valid());
    ASSERT_TRUE(c.seek(date(50), 2950));
    EXPECT_EQ(c.key(), date(50));
    EXPECT_FALSE(c.seek(date(50), 2951)) << "that row has another key";
    EXPECT_FALSE(c.valid());
    // A shorter key finds the first entry not below it, here date(0). Its first record is 100,
    // because numbering starts at 1 and 100 is the first multiple of 100.
    ASSERT_TRUE(c.seekKey("2024"));
    EXPECT_EQ(c.key(), date(0));
    EXPECT_EQ(c.recno(), 100u);
    // "9" sorts after every key in the tag, so there is nothing to land on.
    EXPECT_FALSE(c.seekKey("9"));
    ASSERT_TRUE(c.last());
    EXPECT_EQ(c.recno(), 2999u);
    EXPECT_FALSE(c.next());
    EXPECT_EQ(c.recno(), 2999u) << "stays on the last entry";
    ASSERT_TRUE(c.first());
    EXPECT_FALSE(c.prior());
    EXPECT_EQ(c.recno(), 100u);
}

TEST_F(MdxTree, WriteGuardSpansSeveralChangesAndPersists) {
    {
        // The inner block ends the write section before file is reset. Inserts through the same
        // object must work while the guard is held.
        auto guard = file->lockForWrite();
        for (uint32_t i = 1; i <= 2000; ++i)
            for (int tag = 0; tag < 4; ++tag)
                file->insertKey(tag, std::to_string(i % 97), i);
    }
    // Closes the writing object first, so the counts below come from what reached the disk.
    file.reset();
    auto again = MdxFile::open(dir.file("Cheques.mdx"), true);
    for (int tag = 0; tag < 4; ++tag) {
        EXPECT_EQ(again->keyCount(tag), 2000u);
        EXPECT_TRUE(again->verify(tag).empty());
    }
    EXPECT_FALSE(again->wasInterrupted());
    EXPECT_THROW(again->insertKey(0, "x", 1), morvane::Error) << "read-only";
}

} // namespace
