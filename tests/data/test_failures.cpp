// Failures on opening and writing, with their messages and what remains.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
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

// A write the system refuses for another reason than a full disk (here the process's limit on the
// size of the files it writes: EFBIG) says that reason, not "(Disk full?)": the table's own rows, or
// the index when a tag needs a new block first.
TEST_F(FailureTest, AWriteRefusedForAnotherReasonSaysThatReason) {
    cheques->open();
    add(*cheques, {"first", 1, year(2024) / 1 / 1});
    const auto dbfSize = std::filesystem::file_size(dir.file("Cheques.dbf"));
    const auto mdxSize = std::filesystem::file_size(dir.file("Cheques.mdx"));
    ASSERT_LT(dbfSize, mdxSize);
    const struct {
        const char* what;
        rlim_t limit;
        std::string message;
    } cases[] = {
        {"the table", rlim_t(dbfSize),
         "Erro ao gravar em " + dir.file("Cheques.dbf") + ": Arquivo grande demais"},
        {"a tag's new block", rlim_t(mdxSize),
         "Erro ao gravar no índice " + dir.file("Cheques.mdx") +
             " (as etiquetas podem ter ficado erradas): Arquivo grande demais"},
    };
    rlimit unlimited{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rlimit small = unlimited;
        small.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string message;
        for (int i = 0; i < 200 && message.empty(); ++i) {
            try {
                add(*cheques, {"band" + std::to_string(i), double(i), year(2024) / 1 / (1 + i % 28)});
            } catch (const morvane::Error& e) {
                message = e.what();
                cheques->cancel();
            }
        }
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        EXPECT_EQ(message, c.message);
    }
    std::signal(SIGXFSZ, previous);
    cheques->close(); // the next writer mends what the failed write section left
    cheques->open();
    EXPECT_EQ(cheques->verifyIndexes(), std::vector<std::string>{});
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
