// What a table file must be to be opened, what is a row of it, what a reader leaves alone and what a
// writer mends: headers whose facts do not add up, files cut short or grown with zero bytes, files that
// are not regular, tables on a read-only medium.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "data/DbfFile.h"
#include "data/IndexKey.h"
#include "lib/Errors.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

using Bytes = std::vector<unsigned char>;

// One field of a table to be built. For a C field tableBytes ignores decimals, because that byte
// carries the high half of the length.
struct Column {
    std::string name;
    char type;
    int length; // written as the low byte; the high byte goes to the decimal count of a long C field
    int decimals = 0;
};

// How a foreign tool lays out its header.
struct Layout {
    // The value goes unchanged into byte 0 of the file. It does not by itself choose the layout: a
    // test that sets 0x30 or 0x04 must also set the sizes that belong to it.
    uint8_t version = 0x03;
    size_t descriptor = 32;    // 48 for dBase 7
    size_t mainHeader = 32;    // 68 for dBase 7
    size_t afterEnd = 0;       // bytes after the 0x0D: 263 for Visual FoxPro, 1 for some dBase III tools
    bool displacement = false; // Visual FoxPro: each descriptor gives the field's place in the row
};

// A table file written byte by byte: header, descriptors, rows, end-of-file byte.
Bytes tableBytes(const std::vector<Column>& columns, const std::vector<std::string>& rows,
                 const Layout& l = {}) {
    // For kSmall this is 32 + 2 * 32 + 1 + 0 = 97. With the 263 Visual FoxPro bytes it is 360,
    // written below as low byte 104 and high byte 1.
    const size_t headerLength = l.mainHeader + l.descriptor * columns.size() + 1 + l.afterEnd;
    // Starts at 1 for the deletion mark, the byte before the first field: ' ' in a live row, '*'
    // in a deleted one.
    size_t rowLength = 1;
    for (const auto& c : columns)
        rowLength += size_t(c.length);
    // Zero filled, so short names end in zero bytes and whatever is not set below, the bytes after
    // the 0x0D included, stays zero.
    Bytes b(headerLength, 0);
    b[0] = l.version;
    // The date of the last update: the year counted from 1900, then month and day, here 1 January
    // 2024.
    b[1] = 124;
    b[2] = b[3] = 1;
    // Only the low byte of the count is written, so a table built here must have fewer than 256
    // rows for its header to be right.
    b[4] = static_cast<unsigned char>(rows.size());
    b[8] = headerLength & 0xFF;
    b[9] = static_cast<unsigned char>(headerLength >> 8);
    b[10] = rowLength & 0xFF;
    b[11] = static_cast<unsigned char>(rowLength >> 8);
    b[29] = 0x25;
    // The first field begins at 1, after the deletion mark. In kSmall, NOME is at 1 and VALOR at 1
    // + 5 = 6.
    uint32_t offset = 1;
    for (size_t i = 0; i < columns.size(); ++i) {
        // This pointer stays valid because b does not grow until the rows are appended, after the
        // loop.
        unsigned char* d = &b[l.mainHeader + l.descriptor * i];
        // The 48-byte descriptor gives the name 32 bytes before the type, the 32-byte one gives it
        // 11. The name is copied unchecked and the type is written after it, so a name must fit
        // that space.
        const size_t typeAt = l.descriptor == 48 ? 32 : 11, lengthAt = l.descriptor == 48 ? 33 : 16;
        std::copy(columns[i].name.begin(), columns[i].name.end(), d);
        d[typeAt] = static_cast<unsigned char>(columns[i].type);
        d[lengthAt] = columns[i].length & 0xFF;
        // A C field of 299 gives 43 in the length byte and 1 here, as 1 * 256 + 43 = 299. For
        // other types this byte is the number of decimals.
        d[lengthAt + 1] =
            static_cast<unsigned char>(columns[i].type == 'C' ? columns[i].length >> 8 : columns[i].decimals);
        // Four bytes, lowest first. Without the flag they stay zero, whatever the version byte
        // says.
        if (l.displacement)
            for (int k = 0; k < 4; ++k)
                d[12 + k] = static_cast<unsigned char>(offset >> (8 * k));
        offset += uint32_t(columns[i].length);
    }
    b[l.mainHeader + l.descriptor * columns.size()] = 0x0D;
    for (const auto& r : rows) {
        // A row of the wrong width would shift every row after it, and the test would then fail
        // far from the cause.
        EXPECT_EQ(r.size(), rowLength) << r;
        b.insert(b.end(), r.begin(), r.end());
    }
    // kSmall with its four rows comes to 97 + 4 * 12 + 1 = 146 bytes. The cuts in the tests below
    // are counted back from this last byte.
    b.push_back(0x1A);
    return b;
}

// NOME C 5, VALOR N 6.2: rows of 12 bytes, header of 97.
const std::vector<Column> kSmall = {{"NOME", 'C', 5}, {"VALOR", 'N', 6, 2}};
// The third row carries the deletion mark '*'. It still counts as a row, so the expected row
// counts include it.
const std::vector<std::string> kSmallRows = {" alfa   1.50", " beta   2.00", "*gama   3.00", " delta 14.25"};
constexpr size_t kSmallHeader = 97, kSmallRow = 12;

// Returns the message of the refusal, or "opened". The file object is dropped at once, so nothing
// stays open when the caller compares bytes. Exceptions of other types pass through and fail the
// test.
std::string openError(const std::string& path, OpenMode mode = OpenMode::ReadWrite) {
    try {
        DbfFile::open(path, mode);
    } catch (const morvane::Error& e) {
        return e.what();
    }
    return "opened";
}

// Stores v low byte first, the order of the header's lengths: 80 becomes 80, 0 and 65535 becomes
// 255, 255.
void putU16(Bytes& b, size_t at, unsigned v) {
    b[at] = v & 0xFF;
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

TEST(TableHeader, FactsThatDoNotAddUpAreRefusedAndNothingIsWritten) {
    TempFolder dir;
    const std::string path = dir.file("t.dbf");
    // Built once and copied for each case, so that each one carries a single kind of damage.
    const Bytes sound = tableBytes(kSmall, kSmallRows);
    const struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* fact; // expected in the message
    } cases[] = {
        {"row length of 65535", [](Bytes& b) { putU16(b, 10, 65535); },
         "o cabeçalho dá linhas de 65535 bytes, mas a marca de exclusão e os campos somam 12"},
        {"row length one more than the fields", [](Bytes& b) { putU16(b, 10, 13); },
         "o cabeçalho dá linhas de 13 bytes, mas a marca de exclusão e os campos somam 12"},
        {"header length that cuts the descriptors", [](Bytes& b) { putU16(b, 8, 80); },
         "a lista dos campos não termina com o byte 0x0D dentro dos 80 bytes"},
        {"end of descriptors overwritten", [](Bytes& b) { b[96] = 'X'; },
         "a lista dos campos não termina com o byte 0x0D dentro dos 97 bytes"},
        {"more decimals than places", [](Bytes& b) { b[64 + 17] = 6; },
         "o campo VALOR tem 6 casas decimais em 6"},
        {"Visual FoxPro field placed elsewhere",
         [](Bytes& b) {
             // The version makes the reader compare field places. The descriptor of VALOR starts
             // at 32 + 32 = 64 and its place is at byte 12 of it; the true place is 6, so 7 must
             // be reported. NOME keeps a place of 0, and the expected fact still names VALOR.
             b[0] = 0x30;
             b[64 + 12] = 7;
         },
         "o campo VALOR começa no byte 6 da linha, mas o cabeçalho diz 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = sound;
        c.damage(bytes);
        writeBytes(path, bytes);
        // Writing mode comes first because it is the one that could correct something in the file.
        // The bytes are compared after each mode, so a change is blamed on the right one.
        for (OpenMode mode : {OpenMode::ReadWrite, OpenMode::ReadOnly}) {
            const std::string message = openError(path, mode);
            EXPECT_NE(message.find("A tabela \"" + path + "\" está danificada: "), std::string::npos)
                << message;
            EXPECT_NE(message.find(c.fact), std::string::npos) << message;
            EXPECT_EQ(readBytes(path), bytes) << "file changed";
        }
        // inspect() does not throw on such a header: it reports the problem and gives no fields,
        // so a caller has no wrong row layout to work with.
        EXPECT_FALSE(DbfFile::inspect(path).headerProblem.empty());
        EXPECT_TRUE(DbfFile::inspect(path).fields.empty());
    }
}

// The register with a row length of 161 or 65535: a write at the offsets such a header gives would
// blank the rows already there.
TEST_F(TableFixture, RegisterWithADamagedRowLengthIsNeitherReadNorWritten) {
    cheques->open();
    add(*cheques, {"A", 1.5, year(2024) / 3 / 1});
    add(*cheques, {"B", 2.5, year(2024) / 3 / 2});
    cheques->close();
    const Bytes sound = readBytes(dir.file("Cheques.dbf"));
    // The index is kept as well, since an opening that fails halfway must not have touched it
    // either.
    const Bytes index = readBytes(dir.file("Cheques.mdx"));
    // The true row length is 160. At 161 each row would be read one byte further off than the one
    // before, while 65535 reaches far beyond the file.
    for (unsigned rowLength : {161u, 65535u}) {
        SCOPED_TRACE(rowLength);
        Bytes bytes = sound;
        putU16(bytes, 10, rowLength);
        writeBytes(dir.file("Cheques.dbf"), bytes);
        for (OpenMode mode : {OpenMode::ReadWrite, OpenMode::ReadOnly, OpenMode::ReadWriteIfAllowed}) {
            // The mode can be changed here only because the failed opening before it left the
            // dataset closed; while it is open the change is refused.
            cheques->setOpenMode(mode);
            try {
                cheques->open();
                ADD_FAILURE() << "opened";
            } catch (const morvane::Error& e) {
                EXPECT_NE(std::string(e.what()).find("está danificada"), std::string::npos) << e.what();
            }
            EXPECT_FALSE(cheques->active());
        }
        EXPECT_EQ(readBytes(dir.file("Cheques.dbf")), bytes);
        EXPECT_EQ(readBytes(dir.file("Cheques.mdx")), index);
    }
}

TEST(TableHeader, ForeignTablesThatAddUpOpen) {
    TempFolder dir;
    const std::string path = dir.file("t.dbf");
    // 300 bytes make one row of the 299-byte field: the deletion mark, set to a blank on the next
    // line, and 299 characters.
    std::string longText(300, 'x');
    longText[0] = ' ';
    const struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::pair<std::string, uint16_t>> fields; // name, length
    } cases[] = {
        {"Visual FoxPro, field places and the 263 bytes after the descriptors",
         tableBytes(kSmall, kSmallRows, {.version = 0x30, .afterEnd = 263, .displacement = true}),
         {{"NOME", 5}, {"VALOR", 6}}},
        {"a byte after the end of the descriptors",
         tableBytes(kSmall, kSmallRows, {.afterEnd = 1}),
         {{"NOME", 5}, {"VALOR", 6}}},
        {"dBase 7 descriptors of 48 bytes",
         tableBytes({{"NOME_LONGO_DE_DBASE7", 'C', 5}, {"VALOR", 'N', 6, 2}}, kSmallRows,
                    {.version = 0x04, .descriptor = 48, .mainHeader = 68}),
         {{"NOME_LONGO_DE_DBASE7", 5}, {"VALOR", 6}}},
        {"a character field of 299 (high byte in the decimal count)",
         tableBytes({{"TEXTO", 'C', 299}}, {longText}),
         {{"TEXTO", 299}}},
        {"other field types",
         tableBytes({{"ATIVO", 'L', 1}, {"NOTA", 'M', 10}, {"NOME", 'C', 5}}, {" T0000000001alfa "}),
         {{"ATIVO", 1}, {"NOTA", 10}, {"NOME", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        // Checks names and lengths as the file layer reads them. For TEXTO the length is 299 only
        // if the high byte was taken from the decimal count.
        auto file = DbfFile::open(path, OpenMode::ReadOnly);
        ASSERT_EQ(file->fields().size(), c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(file->fields()[i].name, c.fields[i].first);
            EXPECT_EQ(file->fields()[i].length, c.fields[i].second);
        }
        // The same file through Dataset with no field declared, so the fields counted below are
        // those it took from the file itself.
        Dataset table("t");
        table.setFilePath(dir.path());
        table.setTableName("t.dbf");
        table.setOpenMode(OpenMode::ReadOnly);
        table.open();
        EXPECT_EQ(size_t(table.fieldCount()), c.fields.size());
    }
}

// ---------------------------------------------------------------- what is a row

struct EndCase {
    const char* what;
    // Runs on a freshly written sound table of 146 bytes and changes it in place.
    std::function<void(const std::string& path)> damage;
    uint32_t rows;     // rows a reader sees
    uint64_t zeroRows; // as inspect() reports them
    bool partial;      // inspect() reports bytes after the last whole row
};

// Reads the whole file and writes it again, so appended zeros are really written, unlike the hole
// that resize leaves when it grows a file.
void appendBytes(const std::string& path, const Bytes& more) {
    Bytes b = readBytes(path);
    b.insert(b.end(), more.begin(), more.end());
    writeBytes(path, b);
}

// by is relative to the present size: negative cuts, positive grows the file with a hole that
// reads as zero bytes. A failed assertion here returns only from this helper, and the calling test
// goes on.
void resize(const std::string& path, off_t by) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path)) + by), 0);
}

// Four rows (the third deleted); each case damages the end of the file.
const EndCase kEnds[] = {
    {"sound", [](const std::string&) {}, 4, 0, false},
    {"cut in the middle of the last row", [](const std::string& p) { resize(p, -7); }, 3, 0, true},
    {"a partial row after the last one",
     [](const std::string& p) {
         // Takes off the 0x1A so that the new bytes follow the last row directly. What is then
         // left over is 4 bytes, the new end-of-file byte among them, too few for a row of 12.
         resize(p, -1);
         appendBytes(p, {' ', 'e', 'p', 0x1A});
     },
     4, 0, true},
    {"grown with holes (a sparse file)", [](const std::string& p) { resize(p, 3 << 20); }, 4, (3 << 20) / 12,
     false},
    {"grown with written zero bytes", [](const std::string& p) { appendBytes(p, Bytes(1000, 0)); }, 4,
     1001 / 12, false},
    {"cut at a row, grown with zeros",
     [](const std::string& p) {
         // 25 bytes are the 0x1A and two rows of 12, which leaves exactly two rows. The 240 zero
         // bytes then make 20 zero rows.
         resize(p, -25);
         appendBytes(p, Bytes(240, 0));
     },
     2, 20, false},
};

TEST(TableRows, RowsAreWholeRowsBeforeATrailingRunOfZeroRows) {
    TempFolder dir;
    const std::string path = dir.file("t.dbf");
    for (const auto& c : kEnds) {
        SCOPED_TRACE(c.what);
        writeBytes(path, tableBytes(kSmall, kSmallRows));
        c.damage(path);
        // Taken after the damage, since the damaged file is what a reader must leave as it is.
        const Bytes before = readBytes(path);
        {
            // The inner block closes the file before the bytes are compared, so a write made at
            // closing would be caught too.
            auto file = DbfFile::open(path, OpenMode::ReadOnly);
            EXPECT_EQ(file->rowCount(), c.rows);
            char row[kSmallRow];
            EXPECT_TRUE(file->readRow(c.rows, row));
            EXPECT_FALSE(file->readRow(c.rows + 1, row)) << "a zero row or a partial row is no row";
            std::vector<char> all(kSmallRow * 100);
            // Asks for more rows than there are: the result is the number really read, and a start
            // beyond the last row gives 0 and no error.
            EXPECT_EQ(file->readRows(1, 100, all.data()), c.rows);
            EXPECT_EQ(file->readRows(c.rows + 1, 100, all.data()), 0u);
            const DbfHeaderReport r = DbfFile::inspect(path);
            // rowsInFile counts the zero rows too; the rows a reader sees are what remains without
            // them.
            EXPECT_EQ(r.rowsInFile - r.zeroRows, c.rows);
            // The old 0x1A at the head of the run does not stop it. With 1000 zeros written, 1001
            // bytes follow the fourth row: 83 zero rows and 5 bytes over, and these 5 do not count
            // as extra bytes.
            EXPECT_EQ(r.zeroRows, c.zeroRows);
            EXPECT_EQ(r.extraBytes > 0, c.partial);
            EXPECT_EQ(file->endNeedsMending(), c.zeroRows > 0 || c.partial || c.rows < 4);
            // Both writes are refused by the file object itself, so the rule does not rest on
            // Dataset alone.
            EXPECT_THROW(file->writeRow(1, " omega  0.00"), morvane::Error);
            EXPECT_THROW(file->appendRow(" omega  0.00"), morvane::Error);
        }
        EXPECT_EQ(readBytes(path), before) << "a reader changed the file";
    }
}

// The header count is the writer's to correct, never a reader's.
TEST(TableRows, AReadOnlyOpeningLeavesAWrongHeaderCount) {
    TempFolder dir;
    const std::string path = dir.file("t.dbf");
    // One count too low and one too high. In both cases the reader's 4 comes from the size of the
    // file: 48 bytes of rows, 12 each.
    for (unsigned char count : {1, 9}) {
        Bytes bytes = tableBytes(kSmall, kSmallRows);
        bytes[4] = count;
        writeBytes(path, bytes);
        EXPECT_EQ(DbfFile::open(path, OpenMode::ReadOnly)->rowCount(), 4u);
        EXPECT_EQ(readBytes(path), bytes);
        EXPECT_EQ(DbfFile::open(path, OpenMode::ReadWrite)->headerRowCount(), 4u);
    }
}

// Another program's table under our table's name: the opening for writing is refused for its fields
// before it corrects the count (nor the date, which that program left invalid), so the file keeps
// every byte and its time. A table that has the fields gets its count corrected as ever.
TEST(TableRows, AnOpeningRefusedForItsFieldsLeavesTheFileAsItWas) {
    TempFolder dir;
    const std::string path = dir.file("t.dbf");
    Bytes bytes = tableBytes(kSmall, kSmallRows);
    // Wrong on purpose: the file has four rows, so an opening that got as far as correcting the
    // count would change this byte.
    bytes[4] = 0;
    bytes[2] = 13; // month 13, day 40
    bytes[3] = 40;
    const struct {
        const char* what;
        FieldDef field;
        const char* message;
    } cases[] = {
        {"a field the file lacks", {"CMC7", FieldType::String, 36}, "t: Field 'CMC7' not found"},
        {"a field of another type",
         {"NOME", FieldType::Date},
         "t: Type mismatch for field 'NOME', expecting: Date actual: String"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, bytes);
        // The time is compared besides the bytes because a write of identical bytes would show
        // only there.
        const auto written = std::filesystem::last_write_time(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a write now would show in the time
        Dataset table("t");
        table.setFilePath(dir.path() + "/");
        table.setTableName("t.dbf");
        // A declared field is what the opening holds against the file; with none declared there
        // would be nothing to refuse.
        table.addField(c.field);
        try {
            table.open();
            ADD_FAILURE() << "opened";
        } catch (const morvane::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(table.active());
        EXPECT_EQ(readBytes(path), bytes);
        EXPECT_EQ(std::filesystem::last_write_time(path), written);
    }
    // The file still has the zero count from the last case. This opening differs only in asking
    // for a field the table does have, and so it reaches the correction.
    Dataset table("t");
    table.setFilePath(dir.path() + "/");
    table.setTableName("t.dbf");
    table.addField({"NOME", FieldType::String, 5});
    table.open();
    EXPECT_EQ(DbfFile::inspect(path).headerRowCount, 4u);
}

// A writer's mend: zero bytes cut off, a partial row kept as a deleted row, the count written again,
// and every whole row left as it was.
TEST(TableRows, AWriterMendsTheEndAndKeepsEveryByteOfARow) {
    TempFolder dir;
    const std::string path = dir.file("t.dbf");
    const struct {
        const char* what;
        std::function<void(const std::string&)> damage;
        std::vector<std::string> rows; // after the mend
        // The expected result of mendEnd(): true where a partial row was kept or whole rows are
        // gone, false where only zero bytes were cut off or the end was left alone.
        bool rebuild;
    } cases[] = {
        {"cut in the middle of the last row",
         [](const std::string& p) { resize(p, -7); },
         {" alfa   1.50", " beta   2.00", "*gama   3.00", "*delta      "},
         true},
        {"a partial row after the last one",
         [](const std::string& p) {
             // The piece " ep" becomes the fifth row: its first byte turns into '*', blanks fill
             // it up to 12 bytes and the stray 0x1A is dropped.
             resize(p, -1);
             appendBytes(p, {' ', 'e', 'p', 0x1A});
         },
         {" alfa   1.50", " beta   2.00", "*gama   3.00", " delta 14.25", "*ep         "},
         true},
        {"grown with holes", [](const std::string& p) { resize(p, 3 << 20); }, kSmallRows, false},
        {"grown with written zeros", [](const std::string& p) { appendBytes(p, Bytes(1000, 0)); }, kSmallRows,
         false},
        {"cut at a row (the header counts 4)",
         [](const std::string& p) { resize(p, -13); },
         {" alfa   1.50", " beta   2.00", "*gama   3.00"},
         true},
        {"zero bytes after a zero row and then data: left alone",
         [](const std::string& p) {
             // After the fourth row come the 0x1A, 12 zeros and the 'x', 14 bytes in all. The
             // first 12 make a zero row, but the 'x' behind it means the run does not reach the
             // end, so nothing may be cut.
             appendBytes(p, Bytes(12, 0));
             appendBytes(p, {'x'});
         },
         {" alfa   1.50", " beta   2.00", "*gama   3.00", " delta 14.25"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, tableBytes(kSmall, kSmallRows));
        c.damage(path);
        // Taken from the wording of the case, so rewording that label changes what the test
        // expects.
        const bool leftAlone = std::string(c.what).find("left alone") != std::string::npos;
        const Bytes damaged = readBytes(path);
        auto file = DbfFile::open(path);
        // True for the case left alone as well; for that one the test does not ask again after the
        // mend.
        EXPECT_TRUE(file->endNeedsMending());
        EXPECT_EQ(file->mendEnd(), c.rebuild);
        // The header is taken from the damaged file and only the count is replaced, so the mend
        // may change no other header byte, the date included.
        Bytes expected(damaged.begin(), damaged.begin() + kSmallHeader);
        expected[4] = static_cast<unsigned char>(c.rows.size());
        for (const auto& r : c.rows)
            expected.insert(expected.end(), r.begin(), r.end());
        if (leftAlone) {
            // expected holds 97 + 48 = 145 bytes at this point, so the 14 bytes from there on are
            // copied as they were.
            expected.insert(expected.end(), damaged.begin() + long(expected.size()), damaged.end());
        } else {
            expected.push_back(0x1A);
            EXPECT_FALSE(file->endNeedsMending());
        }
        EXPECT_EQ(readBytes(path), expected);
        EXPECT_EQ(file->rowCount(), c.rows.size());
        // New rows go right after the last row.
        EXPECT_EQ(file->appendRow(" omega  9.00"), c.rows.size() + 1);
        char row[kSmallRow];
        ASSERT_TRUE(file->readRow(uint32_t(c.rows.size()) + 1, row));
        EXPECT_EQ(std::string(row, kSmallRow), " omega  9.00");
        EXPECT_EQ(file->rowCount(), c.rows.size() + 1);
    }
}

// ---------------------------------------------------------------- the register's orders and its rows

// Every order of the register holds each live row once, in the order of its key, equal keys in
// row-number order (as after the writes below): the tags agree with the rows a walk shows.
void expectOrdersAgreeWithRows(Dataset& cheques) {
    // An empty name asks for no tag and gives the live rows by row number, the list against which
    // every tag is checked.
    const std::vector<uint32_t> rows = cheques.liveRecNos("");
    for (const auto& def : cheques.indexDefs()) {
        SCOPED_TRACE(def.name);
        const auto fields = DbfFile::inspect(cheques.fileName()).fields;
        const auto key = IndexKey::compile(def.expression, fields, def.keyLength);
        // In a helper this returns from the helper only; the test that called it goes on with the
        // failure recorded.
        ASSERT_TRUE(key);
        std::vector<std::pair<std::string, uint32_t>> expected;
        RowView row;
        for (uint32_t r : rows) {
            ASSERT_TRUE(cheques.readRow(r, row));
            // The key is worked out from the bytes of the row, not read from the index, so a stale
            // or missing entry in a tag shows as a difference.
            expected.emplace_back(key->of(row.bytes().data()), r);
        }
        // The rows come in by number, and a stable sort keeps them so among equal keys. A plain
        // sort could swap them and fail the test for no reason.
        std::stable_sort(expected.begin(), expected.end(),
                         [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<uint32_t> order;
        for (const auto& e : expected)
            order.push_back(e.second);
        // The order is checked twice: as a list here and by stepping with next() below. Each tag
        // becomes the current order for that, and the last one stays current when the helper
        // returns.
        EXPECT_EQ(cheques.liveRecNos(def.name), order);
        cheques.setIndexName(def.name);
        std::vector<uint32_t> walked;
        for (cheques.first(); !cheques.eof(); cheques.next())
            walked.push_back(cheques.recNo());
        EXPECT_EQ(walked, order);
    }
}

class RegisterEndTest : public TableFixture {
protected:
    // Rows A to E, deposits out of row order.
    void SetUp() override {
        TableFixture::SetUp();
        cheques->open();
        // By deposit date, the 5th, 1st, 9th, 2nd and 3rd of March, the rows read B, D, E, A, C.
        // That differs from both row order and name order, so a walk shows which order was used.
        add(*cheques, {"A", 10, year(2024) / 3 / 5});
        add(*cheques, {"B", 20, year(2024) / 3 / 1});
        add(*cheques, {"C", 30, year(2024) / 3 / 9});
        add(*cheques, {"D", 40, year(2024) / 3 / 2});
        add(*cheques, {"E", 50, year(2024) / 3 / 3});
        // Closed so that the tests can read, damage and replace the files on disk with no dataset
        // holding them.
        cheques->close();
    }
    std::string dbf() const { return dir.file("Cheques.dbf"); }
    std::string mdx() const { return dir.file("Cheques.mdx"); }
};

TEST_F(RegisterEndTest, AReaderOfADamagedEndWritesNothingAndShowsTheWholeRows) {
    const Bytes sound = readBytes(dbf());
    const struct {
        const char* what;
        std::function<void()> damage;
        // The names a walk by DEPOSITO should show. Cutting 81 bytes takes the 0x1A and half of
        // the 160-byte row E, and 161 takes all of E; both leave B, D, A, C.
        std::string walked;
    } cases[] = {
        {"cut in the middle of the last row", [&] { resize(dbf(), -81); }, "BDAC"},
        {"cut at a row, the header counting five", [&] { resize(dbf(), -161); }, "BDAC"},
        {"grown by 8 MB of holes", [&] { resize(dbf(), 8 << 20); }, "BDEAC"},
        {"a header counting two",
         [&] {
             Bytes b = readBytes(dbf());
             // Too low a count must not hide rows: all five are still expected.
             b[4] = 2;
             writeBytes(dbf(), b);
         },
         "BDEAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the table is put back. The index needs no restoring, because the end of each round
        // checks that the reader left it alone.
        writeBytes(dbf(), sound);
        c.damage();
        const Bytes table = readBytes(dbf()), index = readBytes(mdx());
        cheques->setOpenMode(OpenMode::ReadOnly);
        cheques->setIndexName("DEPOSITO");
        cheques->open();
        EXPECT_TRUE(cheques->readOnly());
        std::string walked;
        for (const auto& t : walk(*cheques))
            walked += t;
        // The tags of a cut file hold keys of rows it no longer has: a reader either passes over them
        // or, as it cannot mend them, takes no order from them at all (and the caller works it out).
        if (cheques->indexName().empty()) std::sort(walked.begin(), walked.end());
        std::string expected = c.walked;
        if (cheques->indexName().empty()) std::sort(expected.begin(), expected.end());
        EXPECT_EQ(walked, expected);
        // The count agrees with the rows shown, not with the header or with the keys still in the
        // tags.
        EXPECT_EQ(cheques->recordCount(), c.walked.size());
        EXPECT_THROW(cheques->edit(), morvane::Error);
        EXPECT_THROW(cheques->insert(), morvane::Error);
        cheques->close();
        // The flag belongs to an opening: it is false once closed, though the mode asked for is
        // still ReadOnly.
        EXPECT_FALSE(cheques->readOnly());
        EXPECT_EQ(readBytes(dbf()), table);
        EXPECT_EQ(readBytes(mdx()), index);
    }
}

// Cut in the middle of a row, or short of whole rows, then rows added: a tag that kept the key of a
// cut row would list the new row that takes its number twice, and out of order.
TEST_F(RegisterEndTest, AWriterMendsADamagedEndAndEveryOrderAgreesWithTheRows) {
    const Bytes sound = readBytes(dbf());
    const struct {
        const char* what;
        std::function<void()> damage;
        uint32_t firstNew; // the row number of the first row added
    } cases[] = {
        {"cut in the middle of the last row", [&] { resize(dbf(), -81); }, 6}, // E kept, deleted
        {"cut at a row, the header counting five", [&] { resize(dbf(), -161); }, 5},
        {"grown by 8 MB of holes", [&] { resize(dbf(), 8 << 20); }, 6},
        {"grown by written zeros", [&] { appendBytes(dbf(), Bytes(5000, 0)); }, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The index is not put back, so from the second case on it holds the keys of the previous
        // round, X, Y and Z among them. The opening must bring it into line with a table that
        // lacks those rows.
        writeBytes(dbf(), sound);
        c.damage();
        cheques->setOpenMode(OpenMode::ReadWrite);
        cheques->setIndexName("DEPOSITO");
        cheques->open();
        // Checked before any row is added, so that a fault of the mend is not mistaken for one of
        // the additions.
        expectOrdersAgreeWithRows(*cheques);
        EXPECT_EQ(add(*cheques, {"X", 5, year(2024) / 3 / 4}), c.firstNew);
        // Y has the same date as X, which tests the order of equal keys, and Z has a date before
        // all the others, so its key belongs at the front and not at the end.
        add(*cheques, {"Y", 5, year(2024) / 3 / 4});
        add(*cheques, {"Z", 60, year(2024) / 2 / 1});
        expectOrdersAgreeWithRows(*cheques);
        cheques->close();
        // Header of 449 bytes, rows of 160 and one end-of-file byte. firstNew + 2 is the number of
        // the last row: with 6 that is 449 + 8 * 160 + 1 = 1730, so nothing of the 8 MB remains.
        EXPECT_EQ(std::filesystem::file_size(dbf()), 449u + 160u * (c.firstNew + 2) + 1);
        // Another opening sees the same.
        cheques->open();
        expectOrdersAgreeWithRows(*cheques);
        EXPECT_TRUE(cheques->verifyIndexes().empty());
        cheques->close();
    }
}

// ---------------------------------------------------------------- files that are not regular

// Opens on another thread; a FIFO that blocks it is opened for writing to let it go, and the test fails.
std::string openOutcome(Dataset& table) {
    // Opening a FIFO for reading waits until someone opens it for writing. On a thread of its own
    // such a wait becomes the result "blocked" and does not hang the whole run.
    auto opening = std::async(std::launch::async, [&] {
        try {
            table.open();
            table.close();
            return std::string("opened");
        } catch (const morvane::Error& e) {
            return std::string(e.what());
        }
    });
    if (opening.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        for (const std::string& p : {table.fileName(), table.indexFileName()}) {
            // Non-blocking, so it succeeds only if a reader is waiting on the FIFO and fails at
            // once otherwise. Both names are tried because either may be the FIFO; a regular file
            // is opened and closed unchanged.
            const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        // The thread uses the caller's dataset, so it must have finished before this function
        // returns.
        opening.wait();
        return "blocked";
    }
    return opening.get();
}

TEST_F(RegisterEndTest, ATableOrIndexThatIsNoRegularFileIsRefusedAtOnce) {
    for (const char* name : {"Cheques.mdx", "Cheques.dbf"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name), kept = path + ".kept";
        // The real file is moved aside and put back at the end of the round, so that in the second
        // round the index is sound and only the table is a FIFO.
        std::filesystem::rename(path, kept);
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::ReadWriteIfAllowed}) {
            cheques->setOpenMode(mode);
            EXPECT_EQ(openOutcome(*cheques),
                      "Cannot open file \"" + path +
                          "\". Não é um arquivo comum (é um FIFO, um dispositivo ou um soquete).");
        }
        if (std::string(name) == "Cheques.dbf") {
            // inspect() gives an error number here and does not throw.
            EXPECT_EQ(DbfFile::inspect(path).error, ENODEV);
        }
        std::filesystem::remove(path);
        std::filesystem::rename(kept, path);
    }
    std::filesystem::create_directory(dir.file("Pasta.dbf"));
    EXPECT_EQ(openError(dir.file("Pasta.dbf")),
              "Cannot open file \"" + dir.file("Pasta.dbf") + "\". É uma pasta");
}

// ---------------------------------------------------------------- read-only media

class ReadOnlyMediumTest : public RegisterEndTest {
protected:
    std::string mountPoint;
    // Set only once the mount has succeeded, so that TearDown never unmounts something this test
    // did not mount.
    bool mounted = false;
    void SetUp() override {
        RegisterEndTest::SetUp();
        cheques->setIndexName("DEPOSITO");
        mountPoint = dir.file("midia");
        std::filesystem::create_directory(mountPoint);
        // Mounting takes privileges that a normal user lacks; the test is then skipped, not
        // failed.
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
        // Set before the copies and the remount: if one of them fails, TearDown still has a mount
        // to undo.
        mounted = true;
        for (const char* f : {"Cheques.dbf", "Cheques.mdx"})
            std::filesystem::copy_file(dir.file(f), mountPoint + "/" + f);
        // Read-only comes second because the two files have to be copied in first.
        if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "cannot remount it read-only";
        cheques->setFilePath(mountPoint + "/");
    }
    void TearDown() override {
        // Closed first, so that the dataset holds no file of the mount when it goes. MNT_DETACH
        // takes the mount out of the folder even if something still uses it.
        cheques->close();
        if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
};

TEST_F(ReadOnlyMediumTest, ReadersListAndWritersAreToldWhy) {
    cheques->setOpenMode(OpenMode::ReadOnly);
    cheques->open();
    EXPECT_TRUE(cheques->readOnly());
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"B", "D", "E", "A", "C"}));
    cheques->close();

    // This mode falls back to reading where writing is not possible, and readOnly() tells the
    // caller which of the two it got. The chosen order stays in use.
    cheques->setOpenMode(OpenMode::ReadWriteIfAllowed);
    cheques->open();
    EXPECT_TRUE(cheques->readOnly());
    EXPECT_EQ(cheques->indexName(), "DEPOSITO");
    EXPECT_EQ(walk(*cheques).size(), 5u);
    // Puts the dataset on an existing row, so that the refusal of edit() can only come from the
    // read-only state.
    ASSERT_TRUE(cheques->locate("CMC7", "C"));
    try {
        cheques->edit();
        ADD_FAILURE() << "edited";
    } catch (const morvane::Error& e) {
        EXPECT_STREQ(e.what(), "tbCheques: Cannot modify a read-only dataset");
    }
    EXPECT_THROW(cheques->insert(), morvane::Error);
    cheques->close();
    EXPECT_FALSE(cheques->readOnly());

    // Plain ReadWrite has no fallback: the opening fails with the system's reason, in the
    // Portuguese text compared below, and the dataset stays closed.
    cheques->setOpenMode(OpenMode::ReadWrite);
    try {
        cheques->open();
        ADD_FAILURE() << "opened";
    } catch (const morvane::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + mountPoint +
                                             "/Cheques.dbf\". Sistema de arquivos somente para leitura");
    }
    EXPECT_FALSE(cheques->active());
}

// A reader never creates a table; a writer that may write creates it as before.
TEST_F(RegisterEndTest, OnlyAWriterCreatesAMissingTable) {
    bancos->setOpenMode(OpenMode::ReadOnly);
    EXPECT_THROW(bancos->open(), morvane::Error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Bancos.dbf")));
    // The same dataset is used again after its failed opening. The folder can be written to, so
    // this mode creates the table and is not read-only.
    bancos->setOpenMode(OpenMode::ReadWriteIfAllowed);
    bancos->open();
    EXPECT_FALSE(bancos->readOnly());
    EXPECT_TRUE(std::filesystem::exists(dir.file("Bancos.dbf")));
    EXPECT_THROW(bancos->setOpenMode(OpenMode::ReadOnly), morvane::Error) << "refused while open";
}

} // namespace
