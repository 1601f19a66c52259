// The lines a grid shows, kept straight without Qt or files: the new row's line, where rows go, the
// rows known deleted.
#include <gtest/gtest.h>

#include "app/LineWindow.h"

namespace {

using Rows = std::vector<uint32_t>;

// Rows 10..50 on five lines, the middle of a longer order.
LineWindow Middle() {
    // The -1 says that no line is the new row's. The three flags leave the window neither complete
    // nor at the start or end of its order, so a test that needs an end sets it itself.
    LineWindow w;
    w.replace({10, 20, 30, 40, 50}, -1, false, false, false);
    return w;
}

TEST(LineWindowTest, TheNewRowsLineFollowsItsRowThroughEveryChangeOfTheLines) {
    LineWindow w = Middle();
    w.insertNew(w.newRowPlace(30, -1)); // typed at row 30's line
    EXPECT_EQ(w.rows(), (Rows{10, 20, 0, 30, 40, 50}));
    EXPECT_EQ(w.newLine(), 2);
    EXPECT_EQ(w.lineOf(30, 2), 3);
    EXPECT_EQ(w.recNoAt(2), 0u);
    EXPECT_EQ(w.firstRow(), 10u);

    // One change to the lines, with the rows and the new row's line expected after it.
    struct Caso {
        const char* what;
        void (*change)(LineWindow&);
        Rows rows;
        int newLine;
    };
    const Caso casos[] = {
        {"a row in before it", [](LineWindow& l) { l.insert(1, 15); }, {10, 15, 20, 0, 30, 40, 50}, 3},
        {"a row in after it", [](LineWindow& l) { l.insert(4, 35); }, {10, 20, 0, 30, 35, 40, 50}, 2},
        {"a line before it out", [](LineWindow& l) { l.remove(0); }, {20, 0, 30, 40, 50}, 1},
        {"a line after it out", [](LineWindow& l) { l.remove(5); }, {10, 20, 0, 30, 40}, 2},
        {"a row moved from before to after it",
         [](LineWindow& l) { l.move(0, 5); },
         {20, 0, 30, 40, 10, 50},
         1},
        {"a row moved from after to before it",
         [](LineWindow& l) { l.move(4, 0); },
         {40, 10, 20, 0, 30, 50},
         3},
        {"rows before the first",
         [](LineWindow& l) {
             l.prepend({1, 2});
         },
         {1, 2, 10, 20, 0, 30, 40, 50},
         4},
        {"rows after the last", [](LineWindow& l) { l.append({60}); }, {10, 20, 0, 30, 40, 50, 60}, 2},
    };
    for (const Caso& c : casos) {
        // A copy, so that no case sees the change made by the one before.
        LineWindow l = w;
        c.change(l);
        EXPECT_EQ(l.rows(), c.rows) << c.what;
        EXPECT_EQ(l.newLine(), c.newLine) << c.what;
    }
    w.removeNew();
    EXPECT_EQ(w.rows(), (Rows{10, 20, 30, 40, 50}));
    EXPECT_EQ(w.newLine(), -1);
}

TEST(LineWindowTest, PlacedAnewTheNewRowStaysAfterTheRowItFollowedAndTheOldLinesFindTheirRows) {
    LineWindow w = Middle();
    w.insertNew(2); // after row 20
    EXPECT_EQ(w.newLineAmong({5, 20, 25}, false), 2);
    EXPECT_EQ(w.newLineAmong({5, 25}, false), 0) << "its row gone: at the top";
    w.setNewAtEnd(true);
    EXPECT_EQ(w.newLineAmong({5, 20, 25}, true), 3) << "put at the end, which the lines reach";
    EXPECT_EQ(w.newLineAmong({5, 20, 25}, false), 2) << "the end not among the lines";
    LineWindow top;
    top.insertNew(0);
    EXPECT_EQ(top.newLineAmong({7, 8}, true), 0);
    EXPECT_EQ(Middle().newLineAmong({7, 8}, true), -1) << "no new row";

    // Old lines 0 (row 10), 1 (row 20), 2 (the new row), 4 (row 40) among 40, 20, the new row, 99.
    const std::vector<int> onde = w.linesAmong({0, 1, 2, 4}, {40, 20, 0, 99}, 2);
    EXPECT_EQ(onde, (std::vector<int>{-1, 1, 2, 0}));

    // Fewer lines than before: the count stays until shrink(), so a view is told of the removal.
    w.replace({40, 20, 0, 99}, 2, true, true, true);
    // Six is the old count, five rows and the new one, although only four rows were put in.
    EXPECT_EQ(w.size(), 6);
    EXPECT_EQ(w.newLine(), 2);
    EXPECT_TRUE(w.complete() && w.atStart() && w.atEnd());
    w.shrink(4);
    EXPECT_EQ(w.rows(), (Rows{40, 20, 0, 99}));
    // A line added by grow() holds 0, as the new row's does, so newLine() and not a 0 in the rows
    // tells which line is the new row's.
    w.grow(5);
    EXPECT_EQ(w.rows(), (Rows{40, 20, 0, 99, 0}));
    w.clear();
    EXPECT_EQ(w.size(), 0);
    EXPECT_EQ(w.newLine(), -1);
    EXPECT_EQ(w.firstRow(), 0u);
    EXPECT_EQ(w.lastRow(), 0u);
}

TEST(LineWindowTest, ARowGoesWhereItsOrderPutsItOrNowhereOutsideTheLines) {
    LineWindow w = Middle();
    // Row-number order.
    EXPECT_EQ(w.placeByRecNo(25), 2);
    EXPECT_EQ(w.placeByRecNo(5), -1) << "before the first line of a window that does not start the order";
    EXPECT_EQ(w.placeByRecNo(55), -1) << "after the last of one that does not end it";
    w.setAtStart(true);
    w.setAtEnd(true);
    EXPECT_EQ(w.placeByRecNo(5), 0);
    EXPECT_EQ(w.placeByRecNo(55), 5);
    // A tag's order: after the row before it.
    EXPECT_EQ(w.placeAfter({30}, -1), 3);
    EXPECT_EQ(w.placeAfter({99}, -1), -1) << "the row before it is not shown";
    EXPECT_EQ(w.placeAfter({}, -1), 0) << "the order's first row";
    w.insertNew(3); // right after row 30
    EXPECT_EQ(w.placeAfter({30}, -1), 4) << "after the new row's line, which stays where it was typed";
    // An order's first row belongs above a window that does not start the order, so it gets no
    // line.
    w.setAtStart(false);
    EXPECT_EQ(w.placeAfter({}, -1), -1);
}

TEST(LineWindowTest, MoreLinesAtEitherEndAreTheLiveEntriesAndAShortAnswerReachesTheOrdersEnd) {
    LineWindow w = Middle();
    w.knownDeleted(70);
    // Three entries came for three asked, though one is dropped. The end is judged by the entries
    // received, not by the live ones left, or a deleted row would pass for the end of the order.
    EXPECT_EQ(w.moreAfter({60, 70, 80}, 3), (Rows{60, 80})) << "the row known deleted stands on no line";
    EXPECT_FALSE(w.atEnd()) << "as many as asked: more may follow";
    EXPECT_EQ(w.moreAfter({90}, 3), (Rows{90}));
    EXPECT_TRUE(w.atEnd());
    EXPECT_EQ(w.moreBefore({9, 8, 7}, 3), (Rows{7, 8, 9})) << "they come nearest first";
    EXPECT_FALSE(w.atStart());
    // Two entries for three asked: the start is reached, even though just one of them is live.
    EXPECT_EQ(w.moreBefore({70, 6}, 3), (Rows{6}));
    EXPECT_TRUE(w.atStart());
    EXPECT_TRUE(w.moreAfter({}, 3).empty());
    EXPECT_EQ(w.rows(), (Rows{10, 20, 30, 40, 50})) << "the lines change only as the views are told";
}

TEST(LineWindowTest, RowsKnownDeletedStandOnNoLineAndThoseFoundWhileReadingLeaveTheWholeOrder) {
    LineWindow w = Middle();
    w.knownDeleted(20);
    // Row 0 is no row of the table and goes out together with the deleted 20.
    EXPECT_EQ(w.liveOf({0, 10, 20, 30}), (Rows{10, 30}));
    EXPECT_EQ(w.liveOf({10, 20, 30}, 20), (Rows{10, 20, 30})) << "the current row, just read live";

    // Marks where a reading of the order begins: rows found deleted from here on may still be in
    // the order it brings back.
    w.readingStarts();
    w.foundDeleted(30);
    // Only the first row queued answers true, so one removal is asked for however many follow;
    // takeToDrop() hands over the queue and empties it.
    EXPECT_TRUE(w.foundDeletedToDrop(40)) << "the first line to go asks for the removal";
    EXPECT_FALSE(w.foundDeletedToDrop(50));
    EXPECT_EQ(w.takeToDrop(), (Rows{40, 50}));
    EXPECT_TRUE(w.takeToDrop().empty());
    Rows order{10, 20, 30, 40, 50, 60};
    // Rows 30, 40 and 50 were found after the reading began and are taken out, whether queued for
    // removal or not.
    EXPECT_TRUE(w.dropFoundWhileReading(order));
    EXPECT_EQ(order, (Rows{10, 20, 60})) << "20 was known before the reading began";
    EXPECT_EQ(*w.deletedNow(), (std::unordered_set<uint32_t>{20, 30, 40, 50}));

    w.readingStarts();
    // A new reading starts with nothing found, so the order is left as it is and the answer is
    // false.
    EXPECT_FALSE(w.dropFoundWhileReading(order));
    // Replaces the whole set rather than adding to it, which is why row 20 counts as live again.
    w.setDeleted({7});
    EXPECT_TRUE(w.isDeleted(7));
    EXPECT_FALSE(w.isDeleted(20)) << "the flags read say which rows are deleted";
    w.forgetDeleted();
    EXPECT_FALSE(w.isDeleted(7));
}

} // namespace
