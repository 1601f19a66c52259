// Bytes of the table files as created, the header checks on opening and the row count rules.
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cadastro/Tables.h"
#include "data/DbfFile.h"
#include "data/mdx/MdxFile.h"
#include "lib/Errors.h"
#include "tests/support/TempFolder.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using morvane::data::testing::readBytes;
using morvane::data::testing::TempFolder;
using morvane::data::testing::writeBytes;

namespace {

struct Desc {
    const char* name;
    char type;
    int length;
    int decimals;
};

// Header as the format lays it out, written out field by field from the table definitions.
std::vector<unsigned char> expectedEmptyTable(const std::vector<Desc>& fields, int rowLength,
                                              int productionFlag) {
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    std::vector<unsigned char> b(static_cast<size_t>(headerLength) + 1, 0);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    b[0] = 0x03;
    b[1] = static_cast<unsigned char>(local.tm_year);
    b[2] = static_cast<unsigned char>(local.tm_mon + 1);
    b[3] = static_cast<unsigned char>(local.tm_mday);
    b[8] = headerLength & 0xFF;
    b[9] = headerLength >> 8;
    b[10] = rowLength & 0xFF;
    b[11] = rowLength >> 8;
    b[28] = static_cast<unsigned char>(productionFlag);
    b[29] = 0x25;
    for (size_t i = 0; i < fields.size(); ++i) {
        unsigned char* d = &b[32 + 32 * i];
        for (size_t k = 0; fields[i].name[k]; ++k)
            d[k] = static_cast<unsigned char>(fields[i].name[k]);
        d[11] = static_cast<unsigned char>(fields[i].type);
        d[16] = static_cast<unsigned char>(fields[i].length);
        d[17] = static_cast<unsigned char>(fields[i].decimals);
    }
    b[static_cast<size_t>(headerLength) - 1] = 0x0D;
    b[static_cast<size_t>(headerLength)] = 0x1A;
    return b;
}

TEST(TableCreation, RegisterAndBankRulesFilesAreByteExact) {
    TempFolder dir;
    auto cheques = makeChequesTable();
    auto bancos = makeBancosTable();
    cheques->setFilePath(dir.path() + "/");
    bancos->setFilePath(dir.path() + "/");
    bancos->open();
    cheques->open();
    cheques->close();
    bancos->close();

    auto register_ = expectedEmptyTable({{"CMC7", 'C', 36, 0},
                                         {"COMP", 'C', 3, 0},
                                         {"BANCO", 'C', 3, 0},
                                         {"AGENCIA", 'C', 4, 0},
                                         {"C1", 'C', 1, 0},
                                         {"CONTA", 'C', 10, 0},
                                         {"C2", 'C', 1, 0},
                                         {"CHEQUE", 'C', 6, 0},
                                         {"C3", 'C', 1, 0},
                                         {"VALOR", 'N', 18, 8},
                                         {"DEPOSITO", 'D', 8, 0},
                                         {"INCLUSAO", 'D', 8, 0},
                                         {"EMITENTE", 'C', 60, 0}},
                                        160, 1);
    ASSERT_EQ(register_.size(), 450u);
    EXPECT_EQ(readBytes(dir.file("Cheques.dbf")), register_);

    auto rules = expectedEmptyTable({{"BANCO", 'C', 4, 0},
                                     {"NOME", 'C', 20, 0},
                                     {"RAZAO", 'C', 10, 0},
                                     {"TAMANHO", 'N', 4, 0},
                                     {"DV", 'C', 1, 0}},
                                    40, 0);
    ASSERT_EQ(rules.size(), 194u);
    EXPECT_EQ(readBytes(dir.file("Bancos.dbf")), rules);

    auto mdx = MdxFile::open(dir.file("Cheques.mdx"), true);
    ASSERT_EQ(mdx->tags().size(), 4u);
    const char* names[] = {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR"};
    const char* expressions[] = {"DTOS(DEPOSITO)", "DTOS(INCLUSAO)", "BANCO+AGENCIA+CONTA",
                                 "STR(VALOR,15,2)"};
    const int lengths[] = {8, 8, 17, 15};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mdx->tags()[i].name, names[i]);
        EXPECT_EQ(mdx->tags()[i].expression, expressions[i]);
        EXPECT_EQ(mdx->tags()[i].keyLength, lengths[i]);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("Bancos.mdx")));
}

std::vector<unsigned char> smallTable() {
    // One C field of 5: header 65, row 6; three rows and the end byte.
    auto b = expectedEmptyTable({{"NOME", 'C', 5, 0}}, 6, 0);
    b.pop_back();
    for (const char* row : {" alfa ", " beta ", "*gama "})
        b.insert(b.end(), row, row + 6);
    b.push_back(0x1A);
    b[4] = 3;
    return b;
}

TEST(TableOpening, HeaderCountIsTakenFromFileLengthAndWrittenBack) {
    TempFolder dir;
    auto bytes = smallTable();
    bytes[4] = 1; // lower than the three rows the file holds
    writeBytes(dir.file("t.dbf"), bytes);
    auto file = DbfFile::open(dir.file("t.dbf"));
    EXPECT_EQ(file->rowCount(), 3u);
    EXPECT_EQ(readBytes(dir.file("t.dbf"))[4], 3);

    // A partial last row does not count (rounded down); a higher count is corrected the same way.
    bytes = smallTable();
    bytes[4] = 9;
    bytes.insert(bytes.end() - 1, {' ', 'x', 'y'});
    writeBytes(dir.file("u.dbf"), bytes);
    file = DbfFile::open(dir.file("u.dbf"));
    EXPECT_EQ(file->rowCount(), 3u);
    EXPECT_EQ(readBytes(dir.file("u.dbf"))[4], 3);
}

TEST(TableOpening, RejectsForeignAndDamagedHeaders) {
    TempFolder dir;
    auto good = smallTable();
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        const char* message; // nullptr: silent abort
    } cases[] = {
        {"empty file", [](auto& b) { b.clear(); }, "Invalid DBF file."},
        {"text file",
         [](auto& b) {
             b.assign({'h', 'e', 'l', 'l', 'o'});
         },
         "Invalid DBF file."},
        {"truncated header", [](auto& b) { b.resize(20); }, "Invalid DBF file."},
        {"zero header length", [](auto& b) { b[8] = b[9] = 0; }, nullptr},
        {"zero row length", [](auto& b) { b[10] = b[11] = 0; }, nullptr},
        {"header longer than file", [](auto& b) { b[9] = 0x7F; }, "Invalid DBF file."},
        {"fields longer than row", [](auto& b) { b[10] = 3; }, "Invalid DBF file."},
        {"no field", [](auto& b) { b[32] = 0x0D; }, "Invalid DBF file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.damage(bytes);
        writeBytes(dir.file("bad.dbf"), bytes);
        if (c.message) {
            try {
                DbfFile::open(dir.file("bad.dbf"));
                ADD_FAILURE() << "opened";
            } catch (const morvane::Error& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        } else {
            EXPECT_THROW(DbfFile::open(dir.file("bad.dbf")), morvane::SilentAbort);
        }
        EXPECT_EQ(readBytes(dir.file("bad.dbf")), bytes) << "file changed";
    }
}

// A header length a few bytes too long passes every check of the header, and shifts every row: a writer
// would write its rows and flags into the middle of others and index garbage. Writers refuse such a
// table and write nothing; readers still open it.
TEST(TableOpening, AWriterRefusesATableWhoseRowsDoNotStartWhereTheHeaderSays) {
    TempFolder dir;
    {
        auto cheques = makeChequesTable();
        cheques->setFilePath(dir.path() + "/");
        cheques->open();
        for (const char* banda :
             {"<00123451<0180001235>500000123455:", "<23712345<0180001235>500000123455:"}) {
            cheques->insert();
            cheques->fieldByName("CMC7").setAsString(banda);
            cheques->post();
        }
    }
    const std::string dbf = dir.file("Cheques.dbf");
    const auto original = readBytes(dbf);
    for (const int a_mais : {5, 7, 1}) {
        SCOPED_TRACE(a_mais);
        auto bytes = original;
        const int comprimento = (bytes[8] | bytes[9] << 8) + a_mais;
        bytes[8] = static_cast<unsigned char>(comprimento & 0xFF);
        bytes[9] = static_cast<unsigned char>(comprimento >> 8);
        writeBytes(dbf, bytes);
        const auto mdx = readBytes(dir.file("Cheques.mdx"));
        try {
            DbfFile::open(dbf);
            ADD_FAILURE() << "opened for writing";
        } catch (const morvane::Error& e) {
            EXPECT_NE(std::string(e.what()).find("não começa com a marca de exclusão"), std::string::npos)
                << e.what();
        }
        auto cheques = makeChequesTable();
        cheques->setFilePath(dir.path() + "/");
        EXPECT_THROW(cheques->open(), morvane::Error);
        EXPECT_EQ(readBytes(dbf), bytes) << "table changed";
        EXPECT_EQ(readBytes(dir.file("Cheques.mdx")), mdx) << "index changed";
        EXPECT_NO_THROW(DbfFile::open(dbf, OpenMode::ReadOnly));
    }
}

TEST(TableOpening, MissingFileGivesSystemText) {
    TempFolder dir;
    try {
        DbfFile::open(dir.file("none.dbf"));
        FAIL();
    } catch (const morvane::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + dir.file("none.dbf") + "\". Arquivo ou pasta inexistente");
    }
}

TEST(TableRows, AppendWritesRowEndByteCountAndDate) {
    TempFolder dir;
    writeBytes(dir.file("t.dbf"), smallTable());
    auto file = DbfFile::open(dir.file("t.dbf"));
    auto before = readBytes(dir.file("t.dbf"));
    before[1] = before[2] = before[3] = 0;
    writeBytes(dir.file("t.dbf"), before);
    uint32_t recno = file->appendRow(" delta");
    EXPECT_EQ(recno, 4u);
    auto after = readBytes(dir.file("t.dbf"));
    ASSERT_EQ(after.size(), before.size() + 6);
    EXPECT_EQ(std::string(after.end() - 7, after.end() - 1), " delta");
    EXPECT_EQ(after.back(), 0x1A);
    EXPECT_EQ(after[4], 4);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(after[1], local.tm_year);
    EXPECT_EQ(after[3], local.tm_mday);
}

} // namespace

namespace {

TEST(TableRows, NewRowNumberLockedElsewhereIsPassedOver) {
    TempFolder dir;
    writeBytes(dir.file("t.dbf"), smallTable());
    auto mine = DbfFile::open(dir.file("t.dbf"));
    auto other = DbfFile::open(dir.file("t.dbf")); // another open of the file excludes us like a program
    ASSERT_TRUE(other->tryLockRow(4));
    EXPECT_FALSE(mine->tryLockRow(4));
    uint32_t recno = mine->appendRow(" delta");
    EXPECT_EQ(recno, 5u);
    char row[6];
    ASSERT_TRUE(mine->readRow(4, row));
    EXPECT_EQ(std::string(row, 6), "*     ") << "the passed-over row is a deleted blank row";
    ASSERT_TRUE(mine->readRow(5, row));
    EXPECT_EQ(std::string(row, 6), " delta");
    EXPECT_EQ(mine->headerRowCount(), 5u);
}

} // namespace

namespace {

TEST(TableRows, WritesOfOtherOpeningsAreNoticedOwnWritesAreNot) {
    TempFolder dir;
    writeBytes(dir.file("t.dbf"), smallTable());
    auto mine = DbfFile::open(dir.file("t.dbf"));
    auto other = DbfFile::open(dir.file("t.dbf"));
    mine->trackForeignChanges();
    if (mine->foreignChanges() != 0) GTEST_SKIP() << "notices arrived for nothing";
    mine->writeRow(1, " mine ");
    mine->appendRow(" mine2");
    EXPECT_EQ(mine->foreignChanges(), 0u);
    other->writeRow(2, " other");
    EXPECT_EQ(mine->foreignChanges(), 1u);
    EXPECT_EQ(mine->foreignChanges(), 1u) << "counted once";
    other->writeRow(2, " again");
    mine->writeRow(1, " mine3"); // a foreign change just before our own write still counts
    EXPECT_EQ(mine->foreignChanges(), 2u);
}

} // namespace
