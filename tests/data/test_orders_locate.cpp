// Orders of the register's tags, choosing an order, and finding rows by text.
#include <gtest/gtest.h>
#include <random>

#include "lib/Errors.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

using OrderTest = TableFixture;
using Texts = std::vector<std::string>;

// Each row is given as CMC7, value, date and so on, and added out of date order, so a walk in the
// written order (late, first of day, blank, second of day) could not pass by chance.
TEST_F(OrderTest, DepositoOrderKeepsEqualDatesInWrittenOrderWithBlankFirst) {
    cheques->open();
    add(*cheques, {"late", 0, year(2024) / 5 / 2});
    add(*cheques, {"first of day", 0, year(2024) / 5 / 1});
    add(*cheques, {"blank", 0, std::nullopt});
    add(*cheques, {"second of day", 0, year(2024) / 5 / 1});
    // No index name has been set here, so this is the order the fixture's table opens with.
    EXPECT_EQ(cheques->indexName(), "DEPOSITO");
    EXPECT_EQ(walk(*cheques), (Texts{"blank", "first of day", "second of day", "late"}));

    // A row written again with its key unchanged keeps its place; a changed key goes after equal keys.
    ASSERT_TRUE(cheques->locate("CMC7", "first of day"));
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsString("x");
    cheques->post();
    EXPECT_EQ(walk(*cheques), (Texts{"blank", "first of day", "second of day", "late"}));
    ASSERT_TRUE(cheques->locate("CMC7", "late"));
    cheques->edit();
    // The key changes from 2 May to 1 May, a day two other rows already hold. The row must land
    // behind both, which leaves the walk looking the same; placed before its equals it would come
    // right after "blank".
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 5 / 1);
    cheques->post();
    EXPECT_EQ(walk(*cheques), (Texts{"blank", "first of day", "second of day", "late"}));
    ASSERT_TRUE(cheques->locate("CMC7", "first of day"));
    cheques->edit();
    // Two assignments inside one edit: what counts is the key at post compared with the key before
    // the edit, not the steps between. Were the entry taken out and put back, this row would fall
    // behind "second of day" and "late".
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 4 / 1);
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 5 / 1); // back: key unchanged
    cheques->post();
    EXPECT_EQ(walk(*cheques), (Texts{"blank", "first of day", "second of day", "late"}));
}

TEST_F(OrderTest, ValorOrderSortsNegativeValuesByText) {
    cheques->open();
    cheques->setIndexName("VALOR");
    add(*cheques, {"ten", 10});
    add(*cheques, {"minus five", -5});
    add(*cheques, {"five", 5});
    add(*cheques, {"zero", 0});
    // Values are compared as right-aligned text with equal decimals: 5 has a blank in the column
    // where -5 has its minus sign and 10 its 1. In ASCII a blank sorts before a minus and a minus
    // before the digits, so -5 falls between 5 and 10.
    EXPECT_EQ(walk(*cheques), (Texts{"zero", "five", "minus five", "ten"}));
}

TEST_F(OrderTest, IndexNameChoosesTagOrRowOrder) {
    cheques->open();
    add(*cheques, {"b", 0, year(2024) / 1 / 2, "", "237"});
    add(*cheques, {"a", 0, year(2024) / 1 / 1, "", "001"});
    add(*cheques, {"c", 0, year(2024) / 1 / 3, "", "104"});
    ASSERT_TRUE(cheques->locate("CMC7", "c"));

    // CMC7 is a field but not a tag, so asking for it as an order gives row order and an empty
    // index name, without an error.
    cheques->setIndexName("CMC7");
    EXPECT_EQ(cheques->indexName(), "");
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(), "c") << "the current row stays current";
    EXPECT_EQ(walk(*cheques), (Texts{"b", "a", "c"}));

    // Tag names are matched whatever their case, and indexName gives back the tag's own spelling.
    // The bank codes 001, 104 and 237 then give a, c, b.
    cheques->setIndexName("banco");
    EXPECT_EQ(cheques->indexName(), "BANCO");
    EXPECT_EQ(walk(*cheques), (Texts{"a", "c", "b"}));
    EXPECT_EQ(cheques->recordCount(), 3u);

    // Closed: the name waits for the next opening.
    cheques->close();
    cheques->setIndexName("VALOR");
    EXPECT_EQ(cheques->indexName(), "VALOR");
    // Still closed, so this replaces the "VALOR" given just before; the last name set is the one
    // the opening looks for among the tags.
    cheques->setIndexName("deposito");
    cheques->open();
    EXPECT_EQ(cheques->indexName(), "DEPOSITO");
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(), "a") << "first row of the order is current";
    cheques->close();
    // An unknown name given while closed does not make the opening fail: it ends in row order with
    // an empty name, as it does when set on an open table.
    cheques->setIndexName("NOPE");
    cheques->open();
    EXPECT_EQ(cheques->indexName(), "");
    EXPECT_EQ(walk(*cheques), (Texts{"b", "a", "c"}));
}

TEST_F(OrderTest, LocateMatchesExactTextOfLiveRows) {
    cheques->open();
    add(*cheques, {"Abc"});
    add(*cheques, {"abc"});
    add(*cheques, {"xyz"});
    ASSERT_TRUE(cheques->locate("CMC7", "xyz"));

    // Only the whole text matches: a difference in case, a mere beginning, an added trailing blank
    // and an empty text all find nothing.
    struct Case {
        const char* value;
        const char* found; // nullptr: not found
    } cases[] = {{"abc", "abc"},  {"ABC", nullptr},  {"Abc", "Abc"},
                 {"ab", nullptr}, {"abc ", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Back to "xyz" before every case, since a case that found its row has moved the table and
        // the check for a restored row needs a known starting place.
        ASSERT_TRUE(cheques->locate("CMC7", "xyz"));
        // The field's name, unlike the value, is matched without regard to case.
        bool found = cheques->locate("cmc7", c.value);
        EXPECT_EQ(found, c.found != nullptr);
        EXPECT_EQ(cheques->fieldByName("CMC7").asString(), c.found ? c.found : "xyz")
            << "not found restores the row";
    }
    // A field that does not exist is an error, kept apart from a value that is not found, which
    // only returns false.
    EXPECT_THROW(cheques->locate("NOPE", "x"), morvane::Error);
}

// Several forms of one value: the first form, in the order given, that a live row holds wins,
// whatever the rows' order; the first look-up reads the rows, later ones the field's hash: both agree.
TEST_F(OrderTest, LookUpOfSeveralTextsTakesTheFirstTextFound) {
    cheques->open();
    add(*cheques, {"late form"});
    add(*cheques, {"early form"});
    add(*cheques, {"deleted form"});
    ASSERT_TRUE(cheques->locate("CMC7", "deleted form"));
    cheques->deleteRecord();
    // Row numbers start at 1 in the order of adding, so 0 is free to mean that no live row holds
    // any of the texts.
    const uint32_t late = 1, early = 2;
    struct Case {
        Texts values;
        uint32_t row;
    } cases[] = {{{"early form", "late form"}, early},
                 {{"late form", "early form"}, late},
                 {{"deleted form", "nowhere", "late form"}, late},
                 {{"ends in blank ", std::string(40, 'x'), "early form"}, early},
                 {{"deleted form", "nowhere"}, 0},
                 {{}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.empty() ? "" : c.values.front());
        cheques->close(); // a fresh opening: its first look-up reads the rows
        cheques->open();
        EXPECT_EQ(cheques->lookUp("CMC7", c.values), c.row) << "rows read";
        EXPECT_EQ(cheques->lookUp("CMC7", c.values), c.row) << "hash";
    }
    // The same search through locate also moves to the row: "nowhere" is passed over and the
    // second text decides.
    ASSERT_TRUE(cheques->locate("CMC7", Texts{"nowhere", "early form"}));
    EXPECT_EQ(cheques->recNo(), early);
}

TEST_F(OrderTest, LocateGivesTheFirstLiveRowOfTheCurrentOrder) {
    cheques->open();
    add(*cheques, {"same", 1, year(2024) / 3 / 1}); // 1
    add(*cheques, {"same", 2, year(2024) / 2 / 1}); // 2
    add(*cheques, {"same", 3, year(2024) / 2 / 1}); // 3
    add(*cheques, {"same", 4, year(2024) / 1 / 1}); // 4, deleted below
    ASSERT_TRUE(cheques->locate("CMC7", "same"));
    // Row 4 has the earliest date, so it comes first in the deposit order although it was added
    // last.
    EXPECT_EQ(cheques->recNo(), 4u);
    cheques->deleteRecord();
    ASSERT_TRUE(cheques->locate("CMC7", "same"));
    EXPECT_EQ(cheques->recNo(), 2u) << "equal dates: the one written first";

    // Row 2 gets its date written again later: row 3 now comes first among equal keys.
    cheques->edit();
    // The date goes away and comes back within one edit, so the key at post is the old one and row
    // 2 stays ahead of row 3.
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 1 / 31);
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 2 / 1);
    cheques->post();
    ASSERT_TRUE(cheques->locate("CMC7", "same"));
    EXPECT_EQ(cheques->recNo(), 2u) << "unchanged key keeps its place";
    cheques->edit();
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 1 / 31);
    // This post, with the date at 31 January, is what makes the difference: the key really
    // changes, and changes again at the next post, so row 2 enters the 1 February run anew, behind
    // row 3.
    cheques->post();
    cheques->edit();
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 2 / 1);
    cheques->post();
    ASSERT_TRUE(cheques->locate("CMC7", "same"));
    EXPECT_EQ(cheques->recNo(), 3u);

    // In row order the lowest live row number wins, whatever its date.
    cheques->setIndexName("");
    ASSERT_TRUE(cheques->locate("CMC7", "same"));
    EXPECT_EQ(cheques->recNo(), 1u);
    // Row 1 also holds the smallest value of the live rows (1, 2, 3), so it is first here too.
    cheques->setIndexName("VALOR");
    ASSERT_TRUE(cheques->locate("CMC7", "same"));
    EXPECT_EQ(cheques->recNo(), 1u);
}

TEST_F(OrderTest, LocatePostsOrCancelsThePendingRowFirst) {
    cheques->open();
    add(*cheques, {"A"});
    cheques->insert();
    cheques->fieldByName("CMC7").setAsString("B");
    // "B" exists only in the row being inserted, so it can be found only if that row is posted
    // before the search begins.
    ASSERT_TRUE(cheques->locate("CMC7", "B")) << "the changed new row was posted first";
    cheques->edit();
    // This edit changed nothing, so there is nothing to post; the table must still leave the edit
    // and be browsing on row "A".
    EXPECT_TRUE(cheques->locate("CMC7", "A"));
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
}

TEST_F(OrderTest, BankRuleFoundOnlyByExactCode) {
    bancos->open();
    // Three codes that differ only by a missing zero part or by blanks. Each is also written as
    // the name, so the name shows which row was found.
    for (const char* code : {"1", " 001", "001 "}) {
        bancos->insert();
        bancos->fieldByName("BANCO").setAsString(code);
        bancos->fieldByName("NOME").setAsString(code);
        bancos->post();
    }
    // The match is the row written as "001 ": trailing blanks do not survive in a character field,
    // so it reads back as "001". The leading blank of " 001" does count and keeps that row out.
    ASSERT_TRUE(bancos->locate("Banco", "001"));
    EXPECT_EQ(bancos->fieldByName("NOME").asString(), "001");
}

TEST_F(OrderTest, MdxDeletedBetweenRunsIsBuiltAgain) {
    cheques->open();
    add(*cheques, {"b", 0, year(2024) / 1 / 2});
    add(*cheques, {"a", 0, year(2024) / 1 / 1});
    cheques->close();
    // The index is removed while the table is closed, so the next opening finds the rows without
    // it and has to build every tag from them.
    std::filesystem::remove(dir.file("Cheques.mdx"));
    cheques->open();
    EXPECT_TRUE(std::filesystem::exists(dir.file("Cheques.mdx")));
    EXPECT_EQ(cheques->indexName(), "DEPOSITO");
    EXPECT_EQ(walk(*cheques), (Texts{"a", "b"}));
    // In a dBASE table header, byte 28 is the flag saying that the table has a production index
    // file.
    EXPECT_EQ(readBytes(dir.file("Cheques.dbf"))[28], 1);
    // A tag other than the one in use must have been filled again as well.
    cheques->setIndexName("VALOR");
    EXPECT_EQ(walk(*cheques).size(), 2u);
}

TEST_F(OrderTest, WindowAccessWithoutMoving) {
    cheques->open();
    // Dates fall as rows are added: row 1 (r0) gets 10 January and row 10 (r9) gets 1 January. The
    // deposit order is therefore rows 10, 9, down to 1, and a row's number is one more than the
    // digit in its text.
    for (int i = 0; i < 10; ++i)
        add(*cheques, {"r" + std::to_string(i), 0, year(2024) / 1 / (10 - i)});
    ASSERT_TRUE(cheques->locate("CMC7", "r5"));
    // Row 0 stands for the outside of the order: after it come the first entries, and before it
    // the last ones, nearest the end first.
    auto after = cheques->recNosAfter(0, 3);
    EXPECT_EQ(after, (std::vector<uint32_t>{10, 9, 8}));
    EXPECT_EQ(cheques->recNosAfter(8, 2), (std::vector<uint32_t>{7, 6}));
    EXPECT_EQ(cheques->recNosBefore(0, 2), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(cheques->rowTexts(3).at(0), "r2");
    EXPECT_EQ(cheques->recNo(), 6u) << "current row untouched";
    // From row 6, three steps forward lead through 5 and 4 to row 3, which is r2.
    EXPECT_EQ(cheques->moveBy(3), 3);
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(), "r2");
    // moveBy returns the steps really taken. Only rows 2 and 1 are left, so five asked gives 2 and
    // sets eof; going back, nine steps reach row 10 and bof.
    EXPECT_EQ(cheques->moveBy(5), 2);
    EXPECT_TRUE(cheques->eof());
    EXPECT_EQ(cheques->moveBy(-20), -9);
    EXPECT_TRUE(cheques->bof());

    // Entries of the order alone keep deleted rows among them, in both orders; the live-row windows
    // skip them.
    ASSERT_TRUE(cheques->locate("CMC7", "r1"));
    cheques->deleteRecord(); // row 2
    EXPECT_EQ(cheques->entriesAfter(0, 4), (std::vector<uint32_t>{10, 9, 8, 7}));
    // Row 2 is deleted but still listed here, while recNosAfter passes over it and has only row 1
    // left to give.
    EXPECT_EQ(cheques->entriesAfter(3, 2), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(cheques->recNosAfter(3, 2), (std::vector<uint32_t>{1}));
    EXPECT_EQ(cheques->entriesBefore(0, 3), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(cheques->entriesBefore(1, 1), (std::vector<uint32_t>{2}));
    cheques->setIndexName("");
    EXPECT_EQ(cheques->entriesAfter(1, 2), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(cheques->recNosAfter(1, 2), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(cheques->entriesBefore(0, 2), (std::vector<uint32_t>{10, 9}));
}

// Both directions around a row in one call give what the two one-way calls give, across leaves of
// the tag, at its ends, with deleted rows among the entries and for rows deleted or absent.
TEST_F(OrderTest, EntriesAroundARowAreTheEntriesBeforeAndAfterIt) {
    cheques->open();
    // Enough rows for several leaves of the date tag, many of them on one day (a run of equal keys
    // across leaves), some deleted.
    for (int i = 1; i <= 400; ++i)
        add(*cheques,
            {"r" + std::to_string(i), double(i % 7), year(2024) / 1 / (i % 3 == 0 ? 15 : i % 28 + 1)});
    // Rows 5 and 6 are neighbours in row order, and row 399 is the last but one there, so deleted
    // rows also lie next to each other and near an end.
    for (uint32_t r : {5u, 6u, 150u, 399u}) {
        ASSERT_TRUE(cheques->moveToRecNo(r));
        cheques->deleteRecord();
    }
    // Row 77 is live and stays current through all three orders; the comparison with
    // entriesAroundCurrent below relies on it.
    ASSERT_TRUE(cheques->moveToRecNo(77));
    for (const char* ordem : {"DEPOSITO", "VALOR", ""}) {
        cheques->setIndexName(ordem);
        // The whole order, deleted rows included, serves as the yardstick: a row's place in this
        // list tells which neighbours it must have.
        const std::vector<uint32_t> todas = cheques->reader().orderEntries(ordem);
        ASSERT_EQ(todas.size(), 400u);
        struct Caso {
            size_t lugar, antes, depois;
        };
        // Places run from 0 to 399, and the counts include none on one side and more than there
        // are. In row order, place 398 is row 399, a deleted one: it is reported as not live, yet
        // its neighbours are still listed.
        for (const Caso& c : {Caso{0, 5, 5}, Caso{1, 64, 64}, Caso{200, 64, 64}, Caso{200, 0, 3},
                              Caso{200, 150, 0}, Caso{398, 10, 10}, Caso{399, 64, 64}}) {
            const uint32_t recno = todas[c.lugar];
            SCOPED_TRACE(std::string(ordem) + " row " + std::to_string(recno));
            const Dataset::EntriesAround ao = cheques->entriesAround(recno, c.antes, c.depois);
            EXPECT_EQ(ao.live, !cheques->reader().isDeleted(recno));
            EXPECT_EQ(ao.before, cheques->entriesBefore(recno, c.antes));
            EXPECT_EQ(ao.after, cheques->entriesAfter(recno, c.depois));
            // Checked against the full list too, so an error shared with the one-way calls would
            // show. For place 1 with 64 asked, one entry lies before; for place 399, 400 - 1 - 399
            // leaves none after.
            EXPECT_EQ(ao.before.size(), std::min(c.antes, c.lugar));
            EXPECT_EQ(ao.after.size(), std::min(c.depois, todas.size() - 1 - c.lugar));
            if (!ao.after.empty()) {
                EXPECT_EQ(ao.after.front(), todas[c.lugar + 1]);
            }
            if (!ao.before.empty()) {
                // The entries before run away from the row, nearest first, so the list is in
                // reverse of the order.
                EXPECT_EQ(ao.before.front(), todas[c.lugar - 1]);
            }
        }
        // The file has 400 rows, so 401 is no row and both lists stay empty.
        const Dataset::EntriesAround fora = cheques->entriesAround(401, 5, 5);
        EXPECT_FALSE(fora.live);
        EXPECT_TRUE(fora.before.empty() && fora.after.empty());
        // Here 0 is simply no row, unlike in the one-way calls, where it stands for the order's
        // ends.
        EXPECT_FALSE(cheques->entriesAround(0, 5, 5).live);
        // Around the current row as the dataset holds it: the same lists, while it is only browsed.
        const Dataset::EntriesAround atual = cheques->entriesAroundCurrent(64, 64);
        const Dataset::EntriesAround lida = cheques->entriesAround(77, 64, 64);
        EXPECT_TRUE(atual.live);
        EXPECT_EQ(atual.before, lida.before);
        EXPECT_EQ(atual.after, lida.after);
        cheques->edit();
        EXPECT_FALSE(cheques->entriesAroundCurrent(5, 5).live) << "not around a row being changed";
        cheques->cancel();
    }
    EXPECT_EQ(cheques->recNo(), 77u) << "the current row stays";
}

// Another opening's pass over a tag takes the index blocks this one already read instead of reading
// them again, and only while the index is as they were read: after a write it reads the file.
TEST_F(OrderTest, AnOrdersEntriesTakeTheBlocksAnotherOpeningReadWhileTheyAreCurrent) {
    cheques->open();
    for (int i = 1; i <= 400; ++i)
        add(*cheques, {"r" + std::to_string(i), double(i % 50), year(2024) / 1 / (i % 28 + 1)});
    cheques->setIndexName("VALOR");
    ASSERT_TRUE(cheques->moveToRecNo(200));
    // Reading around row 200 makes this opening load the index blocks that are handed over next.
    ASSERT_FALSE(cheques->entriesAroundCurrent(64, 64).after.empty());
    const IndexBlocks lidos = cheques->indexBlocksRead();
    ASSERT_FALSE(lidos.blocks.empty());

    auto leitor = makeChequesTable();
    leitor->setFilePath(dir.path() + "/");
    leitor->setOpenMode(OpenMode::ReadOnly);
    leitor->open();
    const std::vector<uint32_t> doArquivo = leitor->reader().orderEntries("VALOR");
    ASSERT_EQ(doArquivo.size(), 400u);
    // The blocks may save reading but must not change the result, so the list read from the file
    // alone is the reference.
    EXPECT_EQ(leitor->reader().orderEntries("VALOR", &lidos), doArquivo);

    // Rows with the current row's value land in the leaves read above: those blocks are stale now.
    for (int i = 0; i < 60; ++i)
        add(*cheques, {"n" + std::to_string(i), 0, year(2024) / 2 / 1});
    // The reading opening was not reopened, yet it must see the 60 rows the other one added.
    const std::vector<uint32_t> depois = leitor->reader().orderEntries("VALOR");
    ASSERT_EQ(depois.size(), 460u);
    EXPECT_EQ(leitor->reader().orderEntries("VALOR", &lidos), depois) << "stale blocks left aside";
    const IndexBlocks agora = cheques->indexBlocksRead();
    EXPECT_EQ(leitor->reader().orderEntries("VALOR", &agora), depois);
}

// Locate must give exactly what a walk over every row of the current order gives, whatever was
// written before, by this table or by another opening of the same files.
TEST_F(OrderTest, LocateAgreesWithAWalkAfterRandomChanges) {
    cheques->open();
    auto other = makeChequesTable();
    other->setFilePath(dir.path() + "/");
    other->open();
    // A fixed seed makes a failing step come back on every run.
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Only twelve texts for 300 steps, so many rows share one and the choice of the first in the
    // order matters.
    auto band = [&] { return std::string("band") + std::to_string(pick(12)); };
    const char* orders[] = {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR", ""};
    for (int step = 0; step < 300; ++step) {
        Dataset& writer = pick(3) == 0 ? *other : *cheques;
        const std::string value = band();
        switch (pick(4)) {
        case 0:
        case 1:
            // Values, days and banks come from a few choices each, to give long runs of equal keys
            // where the written order decides. Half of the steps add a row, so the table grows on
            // the whole.
            add(writer,
                {value, double(pick(5)), year(2024) / 1 / (1 + pick(3)), "", std::to_string(pick(3))});
            break;
        case 2:
            if (writer.locate("CMC7", value)) {
                writer.edit();
                writer.fieldByName("CMC7").setAsString(band());
                writer.fieldByName("DEPOSITO").setAsDate(year(2024) / 1 / (1 + pick(3)));
                writer.post();
            }
            break;
        case 3:
            if (writer.locate("CMC7", value)) writer.deleteRecord();
            break;
        }
        // The order changes after the write, so tags that were not in use while rows changed are
        // tested as well. The 5 must match the length of the list of orders.
        cheques->setIndexName(orders[pick(5)]);
        const std::string wanted = band();
        uint32_t expected = 0;
        // The plain walk gives the expected row without using locate. It takes one more step after
        // a match, so the search does not start on the row it should find.
        for (cheques->first(); !cheques->eof() && expected == 0; cheques->next())
            if (cheques->fieldByName("CMC7").asString() == wanted) expected = cheques->recNo();
        const bool found = cheques->locate("CMC7", wanted);
        ASSERT_EQ(found, expected != 0) << "step " << step << " " << wanted;
        if (found) {
            ASSERT_EQ(cheques->recNo(), expected) << "step " << step << " order " << cheques->indexName();
        }
    }
}

} // namespace
