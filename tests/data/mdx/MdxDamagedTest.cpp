// Damaged and hostile index files: every kind of damage ends in MdxError (or a list of problems from
// verify), never in a crash, an endless walk or a read outside the file.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/data/mdx/MdxTestSupport.h"
#include "tests/data/mdx/fuzz/MdxFuzzCase.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

using Bytes = std::vector<uint8_t>;
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// A register index with a three-level DEPOSITO tree, as bytes.
Bytes soundFile(const TempDir& dir) {
    std::string path = dir.file("sound.mdx");
    {
        auto f = MdxFile::create(path, "Cheques", 0x25, registerTags());
        for (uint32_t r = 1; r <= 8000; ++r)
            f->insertKey(0, std::to_string(20240000 + r % 700), r);
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr size_t kTagHeader = 4 * 512; // DEPOSITO's header block
size_t rootOffset(const Bytes& b) {
    return size_t(get32(b, kTagHeader)) * 512;
}
size_t firstChildOffset(const Bytes& b) {
    return size_t(get32(b, rootOffset(b) + 8)) * 512;
}

struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    bool failsAtOpen;      // else opening works and the DEPOSITO tag reports the damage
    bool walkFails = true; // keys out of order are only seen by verify: walks stay bounded
};

class MdxDamaged : public ::testing::TestWithParam<Damage> {};

TEST_P(MdxDamaged, RaisesMdxErrorOrReportsProblems) {
    TempDir dir;
    Bytes bytes = soundFile(dir);
    GetParam().apply(bytes);
    std::string path = dir.file("Cheques.mdx");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    if (GetParam().failsAtOpen) {
        EXPECT_THROW(MdxFile::open(path, false), MdxError);
        return;
    }
    auto f = MdxFile::open(path, false);
    EXPECT_FALSE(f->verify(0).empty());
    if (GetParam().walkFails) {
        EXPECT_THROW(
            {
                auto c = f->cursor(0);
                for (bool ok = c.first(); ok; ok = c.next()) {
                }
                f->keyCount(0);
                for (uint32_t r = 1; r <= 200; ++r)
                    f->removeKey(0, std::to_string(20240000 + r % 700), r);
            },
            MdxError);
    }
    // The other tags stay usable, and a rebuild repairs the damaged one.
    EXPECT_TRUE(f->verify(1).empty());
    f->rebuildTag(0, {{"20240101", 1}, {"20240101", 2}});
    EXPECT_TRUE(f->verify(0).empty());
    EXPECT_EQ(f->keyCount(0), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MdxDamaged,
    ::testing::Values(
        Damage{"Empty", [](Bytes& b) { b.clear(); }, true},
        Damage{"TruncatedHeader", [](Bytes& b) { b.resize(1000); }, true},
        Damage{"WrongVersion", [](Bytes& b) { b[0] = 3; }, true},
        Damage{"OtherBlockSize",
               [](Bytes& b) {
                   b[22] = 0;
                   b[23] = 2;
               },
               true},
        Damage{"AbsurdTagCount", [](Bytes& b) { b[28] = 200; }, true},
        Damage{"TagHeaderPastEnd", [](Bytes& b) { put32(b, 544, 0x7FFFFFF0); }, true},
        Damage{"ZeroKeyLength",
               [](Bytes& b) {
                   b[kTagHeader + 12] = 0;
                   b[kTagHeader + 13] = 0;
               },
               true},
        Damage{"RootPastEnd", [](Bytes& b) { put32(b, kTagHeader, uint32_t(b.size() / 512)); }, true},
        Damage{"TruncatedTree", [](Bytes& b) { b.resize(b.size() - 3000); }, false},
        Damage{"AbsurdKeyCount", [](Bytes& b) { put32(b, firstChildOffset(b), 5000); }, false},
        Damage{"ChildPointsToRoot", [](Bytes& b) { put32(b, firstChildOffset(b) + 8, get32(b, kTagHeader)); },
               false},
        Damage{"ChildPastEnd", [](Bytes& b) { put32(b, rootOffset(b) + 8, 0x00FFFFFF); }, false},
        Damage{"ChildIsHeader", [](Bytes& b) { put32(b, rootOffset(b) + 8, 2); }, false},
        Damage{"KeysOutOfOrder",
               [](Bytes& b) {
                   size_t leaf = firstChildOffset(b);
                   for (int depth = 0; depth < 8 && get32(b, leaf + 8 + get32(b, leaf) * 12) != 0; ++depth)
                       leaf = size_t(get32(b, leaf + 8)) * 512;
                   std::memcpy(&b[leaf + 12], "99999999", 8);
               },
               false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every file of the fuzz corpus, kept as a regression case.
TEST(MdxFuzzCorpus, EveryCaseEndsWithoutCrashing) {
    std::filesystem::path corpus = std::filesystem::path(MORVANE_SOURCE_DIR) / "tests/data/mdx/fuzz/corpus";
    size_t cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        runMdxFuzzCase(b.data(), b.size());
        ++cases;
    }
    EXPECT_GE(cases, 10u);
}

} // namespace
