// Failures on opening and writing, with their messages and what remains.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "data/DbfFile.h"
#include "data/mdx/MdxFile.h"
#include "lib/Errors.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

class FailureTest : public TableFixture {
protected:
    std::string openError(Dataset& t) {
        try {
            t.open();
        } catch (const morvane::Error& e) {
            EXPECT_FALSE(t.active());
            return e.what();
        }
        return "(opened)";
    }
    void makeBancosFile(const std::vector<DbfFieldDef>& fields) {
        ASSERT_TRUE(DbfFile::create(dir.file("Bancos.dbf"), fields, 0x25));
    }
};

TEST_F(FailureTest, FolderMissing) {
    cheques->setFilePath(dir.file("nowhere") + "/");
    EXPECT_EQ(openError(*cheques),
              "Cannot open file \"" + dir.file("nowhere/Cheques.dbf") + "\". Arquivo ou pasta inexistente");
}

TEST_F(FailureTest, FailedCreationLeavesNothingBehind) {
    std::filesystem::create_directory(dir.file("Cheques.mdx")); // the index cannot be written
    EXPECT_NE(openError(*cheques), "(opened)");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Cheques.dbf")));
}

TEST_F(FailureTest, ForeignFileIsInvalidAndLeftAlone) {
    writeBytes(dir.file("Bancos.dbf"), {'P', 'K', 3, 4, 0, 0});
    EXPECT_EQ(openError(*bancos), "Invalid DBF file.");
    EXPECT_EQ(readBytes(dir.file("Bancos.dbf")).size(), 6u);

    writeBytes(dir.file("Bancos.dbf"), {});
    EXPECT_EQ(openError(*bancos), "Invalid DBF file.");
}

TEST_F(FailureTest, ZeroLengthsAbortSilently) {
    bancos->open();
    bancos->close();
    auto bytes = readBytes(dir.file("Bancos.dbf"));
    bytes[10] = bytes[11] = 0;
    writeBytes(dir.file("Bancos.dbf"), bytes);
    EXPECT_THROW(bancos->open(), morvane::SilentAbort);
    EXPECT_FALSE(bancos->active());
}

TEST_F(FailureTest, FieldObjectsMustFindTheirFieldsAndTypes) {
    const DbfFieldDef banco{"BANCO", 'C', 4}, nome{"NOME", 'C', 20}, razao{"RAZAO", 'C', 10},
        dv{"DV", 'C', 1};
    struct Case {
        DbfFieldDef tamanho;
        const char* message; // nullptr: opens
    } cases[] = {
        {{"TAMANHO", 'N', 4}, nullptr},
        {{"TAMANHO", 'N', 6}, nullptr}, // 32-bit in the file fits a 16-bit object
        {{"TAMANHO", 'N', 10},
         "tbBancos: Type mismatch for field 'TAMANHO', expecting: SmallInt actual: LargeInt"},
        {{"TAMANHO", 'N', 6, 2},
         "tbBancos: Type mismatch for field 'TAMANHO', expecting: SmallInt actual: Float"},
        {{"TAMANHO", 'C', 4},
         "tbBancos: Type mismatch for field 'TAMANHO', expecting: SmallInt actual: String"},
        {{"TAMANHX", 'N', 4}, "tbBancos: Field 'TAMANHO' not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tamanho.name + " " + std::to_string(c.tamanho.length));
        std::filesystem::remove(dir.file("Bancos.dbf"));
        makeBancosFile({banco, nome, razao, c.tamanho, dv});
        if (c.message) {
            EXPECT_EQ(openError(*bancos), c.message);
        } else {
            bancos->open();
            EXPECT_TRUE(bancos->active());
            bancos->close();
        }
    }
    // A narrower file field stores text cut at the file's width; extra file fields are kept.
    std::filesystem::remove(dir.file("Bancos.dbf"));
    makeBancosFile({{"BANCO", 'C', 2}, nome, razao, {"TAMANHO", 'N', 4}, dv, {"EXTRA", 'C', 3}});
    auto bytes = readBytes(dir.file("Bancos.dbf"));
    bancos->open();
    bancos->insert();
    bancos->fieldByName("BANCO").setAsString("0012");
    bancos->post();
    EXPECT_EQ(bancos->fieldByName("BANCO").asString(), "00");
}

// Disk full: a small tmpfs (needs permission to mount; skipped otherwise).
class DiskFullTest : public TableFixture {
protected:
    std::string mountPoint;
    void SetUp() override {
        mountPoint = dir.file("small");
        std::filesystem::create_directory(mountPoint);
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=96k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
        cheques->setFilePath(mountPoint + "/");
    }
    void TearDown() override {
        cheques->close();
        ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
};

TEST_F(DiskFullTest, RowThatCannotBeWrittenIsNotAdded) {
    cheques->open();
    std::string message;
    uint32_t rows = 0;
    for (int i = 0; i < 5000 && message.empty(); ++i) {
        try {
            add(*cheques, {"band" + std::to_string(i), double(i), year(2024) / 1 / (1 + i % 28), "Emitente"});
            ++rows;
        } catch (const morvane::Error& e) {
            message = e.what();
            cheques->cancel();
        }
    }
    ASSERT_FALSE(message.empty()) << "the disk never filled";
    RecordProperty("message", message);
    EXPECT_TRUE(message == "Error while writing occurred. (Disk full?)" ||
                message == "Error while writing occurred; indexes probably corrupted. (Disk full?)")
        << message;
    cheques->close();
    const auto size = std::filesystem::file_size(mountPoint + "/Cheques.dbf");
    EXPECT_EQ(size, 449u + rows * 160u + 1u);
    auto bytes = readBytes(mountPoint + "/Cheques.dbf");
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), static_cast<int>(rows));
    EXPECT_EQ(bytes.back(), 0x1A);
    cheques->open();
    for (const char* tag : {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR", ""}) {
        cheques->setIndexName(tag);
        EXPECT_EQ(walk(*cheques).size(), rows) << tag;
    }
    cheques->close();
    auto mdx = MdxFile::open(mountPoint + "/Cheques.mdx", true);
    for (int tag = 0; tag < 4; ++tag) {
        EXPECT_EQ(mdx->verify(tag), std::vector<std::string>{}) << tag;
        EXPECT_EQ(mdx->keyCount(tag), rows) << tag;
    }
}

// Room for the table's rows but none for the index: the tags cannot take the new keys.
TEST_F(DiskFullTest, KeysThatCannotBeWrittenLeaveNoRowBehind) {
    cheques->open();
    add(*cheques, {"before", 1, year(2024) / 1 / 1});
    {
        int fd = ::open((mountPoint + "/Cheques.dbf").c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 64 * 1024), 0);
        ::close(fd);
        std::ofstream filler(mountPoint + "/filler", std::ios::binary);
        std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    std::string message;
    uint32_t rows = 1;
    for (int i = 0; i < 3000 && message.empty(); ++i) {
        try {
            add(*cheques, {"band" + std::to_string(i), double(i), year(2024) / 1 / (1 + i % 28)});
            ++rows;
        } catch (const morvane::Error& e) {
            message = e.what();
            cheques->cancel();
        }
    }
    ASSERT_EQ(message, "Error while writing occurred; indexes probably corrupted. (Disk full?)");
    cheques->close();
    EXPECT_EQ(std::filesystem::file_size(mountPoint + "/Cheques.dbf"), 449u + rows * 160u + 1u);
    std::filesystem::remove(mountPoint + "/filler");
    cheques->open();
    for (const char* tag : {"DEPOSITO", "VALOR", ""}) {
        cheques->setIndexName(tag);
        EXPECT_EQ(walk(*cheques).size(), rows) << tag;
    }
    add(*cheques, {"after", 2, year(2024) / 1 / 1});
    ASSERT_TRUE(cheques->locate("CMC7", "after"));
    cheques->close();
    auto mdx = MdxFile::open(mountPoint + "/Cheques.mdx", true);
    for (int tag = 0; tag < 4; ++tag) {
        EXPECT_EQ(mdx->verify(tag), std::vector<std::string>{}) << tag;
        EXPECT_EQ(mdx->keyCount(tag), rows + 1) << tag;
    }
}

} // namespace
