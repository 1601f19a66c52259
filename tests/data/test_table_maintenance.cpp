// Work on a whole table at file level: tags built from the rows and checked against them, rows loaded
// in bulk, and the header read as its bytes say it.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "data/BulkAppend.h"
#include "data/Dataset.h"
#include "data/FieldText.h"
#include "data/TableBulkLoad.h"
#include "data/TagMaintenance.h"
#include "lib/Errors.h"
#include "tests/support/TempFolder.h"

using namespace morvane::data;
using namespace morvane::data::testing;
using namespace std::chrono;

namespace {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

// NOME C(6), VALOR N(8,2), DATA D; one tag on each. Rows of 23 bytes after a header of 129.
class SmallTable {
public:
    explicit SmallTable(const std::string& folder) : folder_(folder) {}

    std::string dbf() const { return folder_ + "/Teste.dbf"; }
    std::string mdx() const { return folder_ + "/Teste.mdx"; }

    // Each call gives a new, closed dataset that the caller owns. The fields are declared in the
    // order NOME, VALOR, DATA and the tags likewise, so both can be reached by position: f[1] and
    // tag 1 are both VALOR.
    std::unique_ptr<Dataset> dataset() const {
        auto t = std::make_unique<Dataset>("tbTeste");
        t->setFilePath(folder_ + "/");
        t->setTableName("Teste.dbf");
        t->addField({"NOME", FieldType::String, 6});
        t->addField({"VALOR", FieldType::Float, 8, 2});
        t->addField({"DATA", FieldType::Date});
        t->addIndex({"NOME", "NOME", 6});
        // The key is the number as text, 8 wide with 2 decimals, so its length equals the field's.
        // DTOS below gives the date as eight digits, year first, so text order is date order.
        t->addIndex({"VALOR", "STR(VALOR,8,2)", 8});
        t->addIndex({"DATA", "DTOS(DATA)", 8});
        return t;
    }

    // Each row through the dataset: its keys go into the tags one by one.
    void add(const std::vector<std::tuple<std::string, double, std::optional<year_month_day>>>& rows) const {
        // Opening the dataset in a folder without files is also what makes the table and its
        // index, so add({}) leaves a table with no rows. The dataset closes when this method
        // returns, before the tests open the files directly.
        auto t = dataset();
        t->open();
        for (const auto& [nome, valor, data] : rows) {
            t->insert();
            t->fieldByName("NOME").setAsString(nome);
            t->fieldByName("VALOR").setAsFloat(valor);
            t->fieldByName("DATA").setAsDate(data);
            t->post();
        }
    }

private:
    std::string folder_;
};

// Builds the raw bytes of one row without a dataset. Starting from spaces also fills byte 0, where
// a space marks a row that is not deleted. The field offsets count that byte, so NOME begins at 1,
// VALOR at 7 and DATA at 15.
std::string rowOf(const DbfFile& t, const std::string& nome, double valor, year_month_day data) {
    std::string row(t.rowLength(), ' ');
    const auto& f = t.fields();
    putText(&row[f[0].offset], f[0].length, nome);
    putFloat(&row[f[1].offset], f[1].length, f[1].decimals, valor);
    putDate(&row[f[2].offset], data);
    return row;
}

// Walks one tag in key order and keeps key and row number, so comparing two results also compares
// the order among equal keys. A tag without keys gives an empty list.
Entries entriesOf(MdxFile& mdx, int tag) {
    Entries out;
    MdxFile::Cursor c = mdx.cursor(tag);
    for (bool ok = c.first(); ok; ok = c.next())
        out.emplace_back(c.key(), c.recno());
    return out;
}

// One list for each tag, in tag order. A sound tag stays in the result as an empty list, so
// positions still match the tags.
std::vector<std::vector<std::string>> problemsOf(const std::vector<TagCheck>& checks) {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : checks)
        out.push_back(c.problems);
    return out;
}

// The file without the date of its last change (bytes 1 to 3), which any header rewrite sets to today.
std::vector<unsigned char> undated(std::vector<unsigned char> bytes) {
    // The end of the range is exclusive: bytes 1, 2 and 3 are cleared. The vector was passed by
    // value, so the caller's copy is untouched.
    std::fill(bytes.begin() + 1, bytes.begin() + 4, 0);
    return bytes;
}

// ---------------------------------------------------------------- rebuilding and checking

TEST(TagBuild, GivesWhatInsertingKeyByKeyGave) {
    TempFolder dir;
    SmallTable table(dir.path());
    // Equal names, values and dates in many rows: their order among equals is the row order.
    std::vector<std::tuple<std::string, double, std::optional<year_month_day>>> rows;
    // The cycles of 5, 3, 7 and 4 mix ties in all three tags. For i = 0 the row is "E", -1 and no
    // date; for i = 1 it is "D", 0 and 2 January. Six rows have no date (i = 0, 7, 14, 21, 28,
    // 35).
    for (int i = 0; i < 40; ++i)
        rows.emplace_back(std::string(1, char('E' - i % 5)), double(i % 3) - 1,
                          i % 7 == 0 ? std::nullopt : std::optional(year(2024) / 1 / (1 + i % 4)));
    table.add(rows);
    {
        // The dataset lives in a block of its own so that it is closed before the files are opened
        // directly below.
        auto t = table.dataset();
        t->open();
        ASSERT_TRUE(t->locate("NOME", "C"));
        t->deleteRecord(); // a deleted row keeps its keys
    }
    auto file = DbfFile::open(table.dbf());
    auto mdx = MdxFile::open(table.mdx(), false);
    std::vector<Entries> keyByKey;
    for (int tag = 0; tag < 3; ++tag)
        keyByKey.push_back(entriesOf(*mdx, tag));
    // All 40 rows are counted, the deleted one included. The check must stop the test on failure,
    // because entries 0 and 3 are used next.
    ASSERT_EQ(keyByKey[0].size(), 40u);

    for (int tag = 0; tag < 3; ++tag) {
        // Takes out the fourth entry of the tag, so one row lacks its key: row 20 in NOME, where
        // the rows with "A" are 5, 10, 15 and so on.
        mdx->removeKey(tag, keyByKey[size_t(tag)][3].first, keyByKey[size_t(tag)][3].second);
        // Row 40 comes from i = 39: name "A", value -1, 4 January. The first NOME and VALOR keys
        // are also "A" and -1, so there the row appears twice; the first DATA key is that of an
        // empty date, so there the key is wrong.
        mdx->insertKey(tag, keyByKey[size_t(tag)][0].first, 40); // row 40 a second time, or with a wrong key
    }
    // A tag whose expression is a function of a text field. The build returns the names of the
    // tags it did not build, and this one must be the sole name, without keeping the other three
    // from being rebuilt.
    const int upper = mdx->addTag({"MAIUS", "UPPER(NOME)", 6});
    EXPECT_EQ(buildAllTagsFromRows(*file, *mdx), std::vector<std::string>{"MAIUS"});
    for (int tag = 0; tag < 3; ++tag)
        EXPECT_EQ(entriesOf(*mdx, tag), keyByKey[size_t(tag)]) << mdx->tags()[size_t(tag)].name;
    EXPECT_EQ(mdx->keyCount(upper), 0u); // left as it was
    EXPECT_FALSE(mdx->wasInterrupted());
}

// Each case damages a fresh table in one way and compares the exact messages. Just the NOME tag
// may report something, which also shows that damage in one tag is not blamed on the others.
TEST(TagCheck, FindsEachKindOfDamage) {
    constexpr int kRows = 14, kNome = 0;
    // Pads to the six characters of NOME, as the tag stores it: key(2) is "N02   ". Numbers up to
    // 99 keep that width.
    auto key = [](int i) {
        char text[8];
        std::snprintf(text, sizeof text, "N%02d   ", i);
        return std::string(text);
    };
    const struct Case {
        const char* what;
        std::function<void(DbfFile&, MdxFile&)> damage;
        std::vector<std::string> problems; // of the NOME tag; the others stay sound
    } cases[] = {
        {"sound", [](DbfFile&, MdxFile&) {}, {}},
        {"missing key", [&](DbfFile&, MdxFile& m) { m.removeKey(kNome, key(2), 2); }, {"linha 2 sem chave"}},
        {"wrong key",
         [](DbfFile& f, MdxFile&) {
             // Row 3 is read back first so that VALOR and DATA keep their bytes and their tags
             // still agree. Writing through the DbfFile leaves the index alone, so NOME still
             // holds the old key. The ASSERT leaves only this lambda, not the test.
             std::string row(f.rowLength(), ' ');
             ASSERT_TRUE(f.readRow(3, row.data()));
             putText(&row[f.fields()[0].offset], 6, "ZZ");
             f.writeRow(3, row.data());
         },
         {"linha 3 com a chave \"N03   \"; os valores dão \"ZZ    \""}},
        {"row twice",
         [&](DbfFile&, MdxFile& m) { m.insertKey(kNome, key(2), 2); },
         {"linha 2 aparece mais de uma vez"}},
        {"row that does not exist",
         [&](DbfFile&, MdxFile& m) { m.insertKey(kNome, key(99), 99); },
         {"chave de uma linha que não existe (99)"}},
        {"many",
         [&](DbfFile&, MdxFile& m) {
             // With all 14 keys gone, ten problems are spelled out and the remaining 14 - 10 = 4
             // are given as a count in an eleventh line.
             for (int i = 1; i <= kRows; ++i)
                 m.removeKey(kNome, key(i), uint32_t(i));
         },
         {"linha 1 sem chave", "linha 2 sem chave", "linha 3 sem chave", "linha 4 sem chave",
          "linha 5 sem chave", "linha 6 sem chave", "linha 7 sem chave", "linha 8 sem chave",
          "linha 9 sem chave", "linha 10 sem chave", "e mais 4 problemas"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        SmallTable table(dir.path());
        std::vector<std::tuple<std::string, double, std::optional<year_month_day>>> rows;
        // Counting from 1 makes i equal to the row number, so key(i) is the key of row i, as the
        // damage functions assume.
        for (int i = 1; i <= kRows; ++i)
            rows.emplace_back(key(i), i, year(2024) / 1 / i);
        table.add(rows);
        auto file = DbfFile::open(table.dbf());
        auto mdx = MdxFile::open(table.mdx(), false);
        c.damage(*file, *mdx);
        const auto checks = checkTagsAgainstRows(*file, *mdx);
        // Must hold before checks[1] is read below.
        ASSERT_EQ(checks.size(), 3u);
        EXPECT_EQ(problemsOf(checks), (std::vector<std::vector<std::string>>{c.problems, {}, {}}));
        // VALOR keeps its 14 keys in every case, even when NOME has lost all of its own.
        EXPECT_EQ(checks[1].summary(), "VALOR (STR(VALOR,8,2)): 14 chaves");
    }
}

TEST(TagCheck, FindsKeysOutOfOrder) {
    TempFolder dir;
    SmallTable table(dir.path());
    table.add(
        {{"AAA", 1, year(2024) / 1 / 1}, {"BBB", 2, year(2024) / 1 / 2}, {"CCC", 3, year(2024) / 1 / 3}});
    // Swap the first and last key of the NOME tree in place: the rows no longer come in key order.
    auto bytes = readBytes(table.mdx());
    // The text must occur exactly once in the index file; otherwise the swap could change bytes
    // other than the key that is meant.
    auto find = [&](const std::string& text) {
        auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
        EXPECT_NE(at, bytes.end()) << text;
        EXPECT_EQ(std::search(at + 1, bytes.end(), text.begin(), text.end()), bytes.end()) << text;
        return at;
    };
    const auto first = find("AAA   "), last = find("CCC   ");
    // Only the six key bytes change places; the row numbers stay. The tree then reads CCC for row
    // 1, BBB for row 2 and AAA for row 3, while the file keeps its length and its links.
    std::swap_ranges(first, first + 6, last);
    writeBytes(table.mdx(), bytes);

    auto file = DbfFile::open(table.dbf());
    auto mdx = MdxFile::open(table.mdx(), true);
    const auto checks = checkTagsAgainstRows(*file, *mdx);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(checks[0].problems.empty());
    for (const auto& p : checks[0].problems)
        EXPECT_NE(p.find("out of order"), std::string::npos) << p;
    EXPECT_EQ(checks[0].keys, 0u); // an unsound tree is not walked
    EXPECT_TRUE(checks[1].problems.empty());
}

// ---------------------------------------------------------------- bulk loading

class BulkLoad : public ::testing::Test {
protected:
    // Declared first because the folder below is initialised from it, and so destroyed last, after
    // the table and index files are closed.
    TempFolder dir;
    // A test may point this at another folder, but must do so before open(), which builds the
    // table there.
    std::string folder = dir.path();

    std::unique_ptr<SmallTable> table;
    std::unique_ptr<DbfFile> file;
    std::unique_ptr<MdxFile> mdx;

    // Makes a table of three rows and leaves it open, with the DbfFile held exclusively before a
    // BulkAppend is made on it. The ASSERT returns from this method only.
    void open() {
        table = std::make_unique<SmallTable>(folder);
        table->add(
            {{"ANA", 5, year(2024) / 3 / 1}, {"BIA", 1, year(2024) / 3 / 2}, {"CAU", 3, year(2024) / 3 / 1}});
        file = DbfFile::open(table->dbf());
        ASSERT_TRUE(file->tryExclusive());
        mdx = MdxFile::open(table->mdx(), false);
    }

    // Rows "Rn" for n in [first, first + count).
    void load(BulkAppend& bulk, int first, int count) {
        // The remainders keep each value within its field: names run to "R999", values to 16, days
        // to 28. Row 1017 becomes "R17", 14 and 10 January. Names repeat every 1000 rows, which
        // gives equal keys in long loads. Nothing is committed here; that is left to the caller.
        for (int i = first; i < first + count; ++i)
            bulk.add(
                rowOf(*file, 'R' + std::to_string(i % 1000), i % 17, year(2024) / 1 / (1 + i % 28)).data());
    }

    // Expects each tag to be free of problems and to hold exactly one key for each row.
    void expectSound(uint64_t rows) {
        for (const auto& c : checkTagsAgainstRows(*file, *mdx)) {
            EXPECT_EQ(c.problems, std::vector<std::string>{}) << c.name;
            EXPECT_EQ(c.keys, rows) << c.name;
        }
        // Opens the index a second time, so the mark is read from the file and not from what the
        // open index holds in memory.
        EXPECT_FALSE(MdxFile::open(table->mdx(), true)->wasInterrupted());
    }
};

// A load through the dataset's fields: taken only when worth it and with the table to ourselves; each
// value lands in its own field as the dataset reads it back, a text in the table's code page, a number
// that does not fit refused; the tags agree with the rows after it.
TEST(TableBulkLoad, TakesTheTableWhenWorthItAndWritesEachFieldWhereTheDatasetReadsIt) {
    TempFolder dir;
    SmallTable table(dir.path());
    table.add(
        {{"ANA", 5, year(2024) / 3 / 1}, {"BIA", 1, year(2024) / 3 / 2}, {"CAU", 3, year(2024) / 3 / 1}});
    auto t = table.dataset();
    EXPECT_EQ(TableBulkLoad::tryStart(*t, 0, "NOME"), nullptr) << "no row is no part of the table";
    {
        // Held just for this block: the same request succeeds once this handle is closed.
        const auto other = DbfFile::open(table.dbf());
        EXPECT_EQ(TableBulkLoad::tryStart(*t, 10, "NOME"), nullptr) << "another program has it open";
    }
    auto load = TableBulkLoad::tryStart(*t, 10, "NOME");
    ASSERT_NE(load, nullptr);
    load->begin();
    load->setText(0, "Ção");
    // With two decimals the number reads 1234567.50, ten characters for a field of eight. After
    // the refusal the same field of the same row can be set again.
    EXPECT_FALSE(load->setDecimalText(1, "1234567.5")) << "8 positions with 2 decimals";
    EXPECT_TRUE(load->setDecimalText(1, "12.34"));
    load->setDate(2, year(2025) / 12 / 31);
    load->add();
    // Only VALOR is set in this second row. The checks below find its name and date empty, so
    // add() does not carry values over from the row before.
    load->setFloat(1, 0.5);
    load->add();
    EXPECT_EQ(load->commit(), 2u);
    load->end();
    // The load is let go before the dataset opens the same table.
    load.reset();

    // In VALOR order the values are 0.50, 1, 3, 5 and 12.34, so first() must land on the second
    // loaded row.
    t->setIndexName("VALOR");
    t->open();
    t->first();
    EXPECT_EQ(t->fieldByName("NOME").asString(), "");
    EXPECT_DOUBLE_EQ(t->fieldByName("VALOR").asFloat(), 0.5);
    EXPECT_FALSE(t->fieldByName("DATA").asDate());
    ASSERT_TRUE(t->locate("NOME", "Ção"));
    EXPECT_DOUBLE_EQ(t->fieldByName("VALOR").asFloat(), 12.34);
    EXPECT_EQ(t->fieldByName("DATA").asDate(), std::optional(year(2025) / 12 / 31));
    EXPECT_EQ(t->recordCount(), 5u);
    EXPECT_TRUE(t->verifyIndexes().empty());
}

TEST_F(BulkLoad, LeavesTableAndTagsInAgreement) {
    open();
    {
        // The block ends the load before the files are examined.
        BulkAppend bulk(*file, mdx.get());
        load(bulk, 0, 20);
        EXPECT_EQ(bulk.commit(), 20u);
    }
    EXPECT_EQ(file->rowCount(), 23u);
    EXPECT_EQ(file->headerRowCount(), 23u);
    const auto bytes = readBytes(table->dbf());
    // Header of 129, 23 rows of 23 bytes and the end-of-file byte: 129 + 529 + 1 = 659. A leftover
    // from the load's writing would show here as a wrong length.
    ASSERT_EQ(bytes.size(), 129u + 23 * 23 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
    expectSound(23);
    // Gives up the exclusive hold, so that the dataset can open the table.
    file.reset();
    mdx.reset();
    auto t = table->dataset();
    t->setIndexName("VALOR");
    t->open();
    t->first();
    // R17 also has the value 0, since 17 % 17 is 0. R0 is row 4 and R17 is row 21, and equal keys
    // follow row order.
    EXPECT_EQ(t->fieldByName("NOME").asString(), "R0"); // 0.00 before BIA's 1.00
}

// Every tag after a load, entry for entry (keys and row numbers in order), is what a build from the
// rows makes of it: the new keys made into the tags of a table without rows, merged among the old
// entries of one with rows (equal keys after the old ones), or, when the index was not known to hold
// exactly the old rows, every tag built from the rows.
TEST_F(BulkLoad, TheTagsAreWhatABuildFromTheRowsMakes) {
    const struct {
        const char* what;
        bool emptyTable;
        bool forgetRowsSeen;
        int loadedBefore; // rows of an earlier load: a tree of several levels to merge into
    } cases[] = {{"into rows, merged", false, false, 0},
                 {"into a tree of several levels, merged", false, false, 120000},
                 {"into a table without rows", true, false, 0},
                 {"into rows the index keeps no record of", false, true, 0}};
    // Unlike the function of the same name outside, which it hides here, this one collects all the
    // tags of the index at once.
    auto entriesOf = [](MdxFile& index) {
        std::vector<Entries> out(index.tags().size());
        for (size_t tag = 0; tag < out.size(); ++tag) {
            MdxFile::Cursor c = index.cursor(int(tag));
            for (bool ok = c.first(); ok; ok = c.next())
                out[tag].emplace_back(c.key(), c.recno());
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own folder, named after its description, so no table is left from the
        // case before.
        folder = dir.file(c.what);
        std::filesystem::create_directory(folder);
        table = std::make_unique<SmallTable>(folder);
        if (c.emptyTable)
            table->add({});
        else
            table->add(
                {{"ANA", 5, year(2024) / 3 / 1}, {"BIA", 1, year(2024) / 3 / 2}, {"CAU", 3, std::nullopt}});
        file = DbfFile::open(table->dbf());
        ASSERT_TRUE(file->tryExclusive());
        mdx = MdxFile::open(table->mdx(), false);
        if (c.loadedBefore > 0) {
            BulkAppend earlier(*file, mdx.get());
            // These rows use the same thousand names as the load under test, so the merge meets
            // many equal keys in the old tree.
            load(earlier, 5000, c.loadedBefore);
            earlier.commit();
        }
        if (c.forgetRowsSeen) {
            // The write lock covers the change and is released at the end of the block, before the
            // load starts.
            auto guard = mdx->lockForWrite();
            mdx->setRowsSeen(std::nullopt);
        }
        {
            BulkAppend bulk(*file, mdx.get());
            load(bulk, 0, 3000);
            bulk.commit();
        }
        const uint64_t rows = (c.emptyTable ? 3000 : 3003) + uint64_t(c.loadedBefore);
        expectSound(rows);
        // The load must record the row count anew, also in the case where the record was erased
        // just before.
        EXPECT_EQ(mdx->rowsSeen(), std::optional<uint32_t>(uint32_t(rows)));
        // Taken before the rebuild, which replaces the entries in the same index.
        const std::vector<Entries> loaded = entriesOf(*mdx);
        buildAllTagsFromRows(*file, *mdx);
        EXPECT_EQ(loaded, entriesOf(*mdx));
        file.reset();
        mdx.reset();
    }
}

TEST_F(BulkLoad, AnAbandonedLoadLeavesTheTableAsItWas) {
    open();
    const auto before = undated(readBytes(table->dbf()));
    {
        BulkAppend bulk(*file, mdx.get());
        // 400000 rows of 23 bytes are 9200000 bytes, more than the 8388608 of 8 MB.
        load(bulk, 0, 400000); // over 8 MB: some blocks reach the file
        // Proves that rows really are in the file before the load is given up; otherwise the
        // comparison after the block would show nothing about undoing them.
        EXPECT_GT(readBytes(table->dbf()).size(), before.size() + (8u << 20));
        // the caller fails here: the load ends without commit()
    }
    EXPECT_EQ(undated(readBytes(table->dbf())), before);
    expectSound(3);
}

TEST_F(BulkLoad, AFullDiskLeavesTheTableAsItWas) {
    folder = dir.file("small");
    std::filesystem::create_directory(folder);
    // Mounting needs privileges that a test run may lack, so the test is skipped rather than
    // failed.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string at;
        // Runs on every way out of the test, including a failed check while the table is still
        // open. MNT_DETACH allows for that: the folder is detached at once and the file system
        // goes when its last file closes.
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder};
    open();
    const auto before = undated(readBytes(table->dbf()));
    {
        BulkAppend bulk(*file, mdx.get());
        // 460000 bytes against a disk of 262144. This stands outside the try, so the rows must be
        // accepted here and the error must come from commit().
        load(bulk, 0, 20000); // 460 kB
        try {
            bulk.commit();
            FAIL() << "the disk never filled";
        } catch (const morvane::Error& e) {
            EXPECT_STREQ(e.what(), "Error while writing occurred. (Disk full?)");
        }
    }
    // Compared after the block, because the load has to be over before the table can be expected
    // in its old state.
    EXPECT_EQ(undated(readBytes(table->dbf())), before);
    expectSound(3);
    // The space is there again for an ordinary load.
    BulkAppend bulk(*file, mdx.get());
    load(bulk, 0, 100);
    bulk.commit();
    expectSound(103);
    file.reset();
    mdx.reset();
}

// ---------------------------------------------------------------- the header as its bytes say it

TEST(HeaderReport, OfASoundTable) {
    TempFolder dir;
    SmallTable table(dir.path());
    table.add({{"ANA", 5, year(2024) / 3 / 1}, {"BIA", 1, std::nullopt}});
    const DbfHeaderReport r = DbfFile::inspect(table.dbf());
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.isDbaseIV());
    EXPECT_TRUE(r.lengthsPossible());
    // 32 bytes of header, 32 for each of three fields and one closing byte: 32 + 96 + 1.
    EXPECT_EQ(r.headerLength, 129);
    EXPECT_EQ(r.rowLength, 23);
    EXPECT_EQ(r.fileLength, 129u + 2 * 23 + 1);
    EXPECT_EQ(r.headerRowCount, 2u);
    EXPECT_EQ(r.rowsInFile, 2u);
    EXPECT_EQ(r.extraBytes, 0u);
    EXPECT_TRUE(r.productionIndexFlag);
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_EQ(r.fields[1].name, "VALOR");
    EXPECT_EQ(r.fields[1].type, 'N');
    // One byte for the deletion mark and six for NOME come before it.
    EXPECT_EQ(r.fields[1].offset, 7u);
    EXPECT_EQ(r.indexPath, table.mdx());
    // The dot in the folder name must not be taken for the start of an extension.
    EXPECT_EQ(productionIndexPath("/a.b/TABELA"), "/a.b/TABELA.mdx");
}

TEST(HeaderReport, OfDamagedHeaders) {
    using Bytes = std::vector<unsigned char>;
    // The sound file has 129 + 46 + 1 = 176 bytes. Byte 4 is the low byte of the row count and
    // byte 8 that of the header length; a header of 20 could not even hold its fixed 32 bytes.
    // Byte 32 + 32 + 16 is the length of the second field, VALOR: at zero no field is reported,
    // though the header and row lengths remain usable.
    const struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool dbaseIV, lengths;
        uint32_t headerRowCount;
        // Rows are counted from the file's length, not from the header. Four spaces before the
        // last byte leave 180 - 129 = 51 bytes: two rows and 5 over. The end-of-file byte is left
        // out of the extra bytes only when it directly follows the last whole row, so here it
        // counts.
        uint64_t rowsInFile, extraBytes;
        size_t fields;
    } cases[] = {
        {"count", [](Bytes& b) { b[4] = 7; }, true, true, 7, 2, 0, 3},
        {"half a row more", [](Bytes& b) { b.insert(b.end() - 1, 4, ' '); }, true, true, 2, 2, 5, 3},
        {"no end-of-file byte", [](Bytes& b) { b.pop_back(); }, true, true, 2, 2, 0, 3},
        {"another last byte", [](Bytes& b) { b.back() = ' '; }, true, true, 2, 2, 1, 3},
        {"version", [](Bytes& b) { b[0] = 0x83; }, false, true, 2, 2, 0, 3},
        {"short", [](Bytes& b) { b.resize(20); }, false, false, 0, 0, 0, 0},
        {"header length", [](Bytes& b) { b[8] = 20; }, true, false, 2, 0, 0, 0},
        {"field of no length", [](Bytes& b) { b[32 + 32 + 16] = 0; }, true, true, 2, 2, 0, 0},
    };
    TempFolder dir;
    SmallTable table(dir.path());
    table.add({{"ANA", 5, year(2024) / 3 / 1}, {"BIA", 1, std::nullopt}});
    // Every case starts from these bytes, so damage does not add up from one case to the next.
    const Bytes sound = readBytes(table.dbf());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = sound;
        c.damage(bytes);
        writeBytes(table.dbf(), bytes);
        const DbfHeaderReport r = DbfFile::inspect(table.dbf());
        EXPECT_EQ(r.isDbaseIV(), c.dbaseIV);
        EXPECT_EQ(r.lengthsPossible(), c.lengths);
        EXPECT_EQ(r.headerRowCount, c.headerRowCount);
        EXPECT_EQ(r.rowsInFile, c.rowsInFile);
        EXPECT_EQ(r.extraBytes, c.extraBytes);
        EXPECT_EQ(r.fields.size(), c.fields);
    }
    // A file that is not there is reported through the error field, as an errno value, and not by
    // an exception.
    EXPECT_EQ(DbfFile::inspect(dir.file("Nenhuma.dbf")).error, ENOENT);
}

} // namespace
