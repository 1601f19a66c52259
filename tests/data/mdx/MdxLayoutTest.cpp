// The bytes of a new register index, compared with the published dBase IV layout.
#include <ctime>
#include <fstream>
#include <iterator>

#include "tests/data/mdx/MdxTestSupport.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Low byte first: the bytes 00 04 read as 1024.
uint32_t u16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return u16(b, at) | (u16(b, at + 2) << 16);
}
// The length is passed explicitly, so zero bytes inside the field stay in the string and take part
// in the comparison.
std::string text(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return std::string(reinterpret_cast<const char*>(&b[at]), n);
}

class MdxLayout : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("Cheques.mdx");
        // The returned object is a temporary that is destroyed at the end of this statement, so
        // the file is closed before its bytes are read.
        MdxFile::create(path, "Cheques", 0x25, registerTags());
        bytes = readAll(path);
        // Four header pages plus four tags of 2 + 2 pages make 20 pages, 10,240 bytes. A wrong
        // size stops the test here, before the fixed offsets below index into bytes.
        ASSERT_EQ(bytes.size(), 20u * 512); // header pages + a header block and a root block per tag
    }
    TempDir dir;
    std::string path;
    std::vector<uint8_t> bytes;
};

TEST_F(MdxLayout, FileHeaderHoldsThePublishedValues) {
    // The header stores local calendar values in the form of std::tm: years count from 1900, so
    // 2024 is 124. Months in std::tm start at 0, hence the + 1 below.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], tm.tm_year);
    EXPECT_EQ(bytes[2], tm.tm_mon + 1);
    EXPECT_EQ(bytes[3], tm.tm_mday);
    // The length 16 is needed because the literal contains zero bytes: 7 letters and 9 zeros.
    // Without it the string would end after the name.
    EXPECT_EQ(text(bytes, 4, 16), std::string("Cheques\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(u16(bytes, 20), 2u);
    EXPECT_EQ(u16(bytes, 22), 1024u);
    EXPECT_EQ(bytes[24], 1);
    EXPECT_EQ(bytes[25], 48);
    EXPECT_EQ(bytes[26], 32);
    EXPECT_EQ(u16(bytes, 28), 4u);
    EXPECT_EQ(bytes[31], 0x25);
    // The page count in the header must agree with the real size, 20 pages of 512 bytes.
    EXPECT_EQ(u32(bytes, 32), 20u);
    EXPECT_EQ(u32(bytes, 36), 0u); // no free block
    EXPECT_EQ(u32(bytes, 40), 0u);
    EXPECT_EQ(bytes[44], tm.tm_year);
    EXPECT_EQ(bytes[529], 1);
    EXPECT_EQ(bytes[504], 0) << "no write section is open";
}

// Without tags just the header pages remain: 4 * 512 = 2048 bytes.
TEST_F(MdxLayout, EmptyFileWithoutTagsCountsFourPages) {
    std::string empty = dir.file("Vazio.mdx");
    MdxFile::create(empty, "Vazio", 0x25, {});
    auto b = readAll(empty);
    ASSERT_EQ(b.size(), 2048u);
    EXPECT_EQ(u32(b, 32), 4u);
    EXPECT_EQ(u16(b, 28), 0u);
}

// Expected numbers for one tag. An entry is the key plus a 4-byte number, rounded up to a multiple
// of 4: 17 + 4 = 21 gives 24. Keys per block follow from 1016 bytes, so 1016 / 24 gives 42. In the
// tree links 0 means no entry: DEPOSITO has BANCO (3) on the left and INCLUSAO (2) on the right.
struct TagExpectation {
    const char* name;
    const char* expression;
    unsigned keyLength, entryLength, keysPerBlock;
    unsigned left, right, parent; // tag tree by name, entry numbers from 1
};

TEST_F(MdxLayout, TagEntriesAndTagHeaders) {
    const TagExpectation expected[] = {
        {"DEPOSITO", "DTOS(DEPOSITO)", 8, 12, 84, 3, 2, 0},
        {"INCLUSAO", "DTOS(INCLUSAO)", 8, 12, 84, 0, 4, 1},
        {"BANCO", "BANCO+AGENCIA+CONTA", 17, 24, 42, 0, 0, 1},
        {"VALOR", "STR(VALOR,15,2)", 15, 20, 50, 0, 0, 2},
    };
    for (size_t i = 0; i < 4; ++i) {
        const TagExpectation& x = expected[i];
        SCOPED_TRACE(x.name);
        // Entries of 32 bytes follow one another from byte 544, so BANCO, at index 2, starts at
        // 608.
        size_t e = 544 + 32 * i;
        uint32_t headerPage = u32(bytes, e);
        // Each tag of a new file takes four pages, two for its header block and two for its root,
        // so the headers stand at pages 4, 8, 12 and 16.
        EXPECT_EQ(headerPage, 4 + 4 * i);
        std::string name(x.name);
        // The name field is compared at its full 11 bytes, so leftover bytes after a short name
        // would be caught.
        name.resize(11, '\0');
        EXPECT_EQ(text(bytes, e + 4, 11), name);
        EXPECT_EQ(bytes[e + 15], 0x10);
        EXPECT_EQ(bytes[e + 16], x.left);
        EXPECT_EQ(bytes[e + 17], x.right);
        EXPECT_EQ(bytes[e + 18], x.parent);
        EXPECT_EQ(bytes[e + 19], 0x02);
        EXPECT_EQ(bytes[e + 20], 'C');

        // Block pointers count pages of 512 bytes: page 8 is byte 4096.
        size_t h = headerPage * 512;
        uint32_t root = u32(bytes, h);
        EXPECT_EQ(root, headerPage + 2);
        EXPECT_EQ(bytes[h + 8], 0x10);
        EXPECT_EQ(bytes[h + 9], 'C');
        EXPECT_EQ(u16(bytes, h + 12), x.keyLength);
        EXPECT_EQ(u16(bytes, h + 14), x.keysPerBlock);
        EXPECT_EQ(u16(bytes, h + 18), x.entryLength);
        // One byte more than the expression is compared, to check its terminating zero.
        EXPECT_EQ(text(bytes, h + 24, strlen(x.expression) + 1), std::string(x.expression) + '\0');
        EXPECT_EQ(bytes[h + 23], 0) << "not unique";
        EXPECT_EQ(bytes[h + 245], 0) << "no filter";
        EXPECT_EQ(bytes[h + 246], 0) << "no keys yet";
        EXPECT_EQ(u32(bytes, h + 248), root);
        EXPECT_EQ(u32(bytes, h + 252), root);
        EXPECT_EQ(u32(bytes, root * 512), 0u) << "empty root leaf";
    }
}

// Names are found without regard to case, and the result is an index from 0, unlike the entry
// numbers from 1 in the name tree. Unknown and empty names give -1.
TEST_F(MdxLayout, OpenReadsTheTagsBack) {
    auto f = MdxFile::open(path, true);
    ASSERT_EQ(f->tags().size(), 4u);
    auto defs = registerTags();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f->tags()[i].name, defs[i].name);
        EXPECT_EQ(f->tags()[i].expression, defs[i].expression);
        EXPECT_EQ(f->tags()[i].keyLength, defs[i].keyLength);
    }
    EXPECT_EQ(f->findTag("banco"), 2);
    EXPECT_EQ(f->findTag("Valor"), 3);
    EXPECT_EQ(f->findTag("CMC7"), -1);
    EXPECT_EQ(f->findTag(""), -1);
    EXPECT_FALSE(f->wasInterrupted());
}

TEST_F(MdxLayout, AddedTagJoinsTheNameTree) {
    auto f = MdxFile::open(path, false);
    // The tag is given in lower case but must be stored in upper case. The bytes are read while f
    // is still open, so addTag must have put its changes in the file by the time it returns.
    EXPECT_EQ(f->addTag({"emitente", "EMITENTE", 60}), 4);
    auto b = readAll(path);
    size_t e = 544 + 32 * 4;
    EXPECT_EQ(text(b, e + 4, 8), "EMITENTE");
    // EMITENTE > DEPOSITO, < INCLUSAO: left child of INCLUSAO (entry 2).
    EXPECT_EQ(b[544 + 32 * 1 + 16], 5);
    // The link back must agree: the parent of the new entry is INCLUSAO, entry 2.
    EXPECT_EQ(b[e + 18], 2);
    EXPECT_EQ(u16(b, 28), 5u);
    EXPECT_EQ(u16(b, u32(b, e) * 512 + 14), 15u); // entries of 64 bytes: 1016 / 64
    auto again = MdxFile::open(path, true);
    EXPECT_EQ(again->findTag("EMITENTE"), 4);
    // "Banco" differs from an existing tag in case alone and so counts as a duplicate.
    EXPECT_THROW(f->addTag({"Banco", "BANCO", 3}), morvane::Error);
}

// The parent folder does not exist, so create must throw, and it must not make the path on the
// way.
TEST(MdxCreate, UnwritableFolderFailsAndLeavesNothing) {
    TempDir dir;
    std::string path = dir.file("missing/Cheques.mdx");
    EXPECT_THROW(MdxFile::create(path, "Cheques", 0x25, registerTags()), morvane::Error);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
