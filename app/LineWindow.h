#pragma once
// The lines a grid shows of a table's order: the row number on each line (0 on the new row's line),
// whether they hold the whole order or which of its ends, the rows known deleted, and where a row
// goes among them. No Qt and no files: the grid's model tells the views what changed and reads the
// table; this only keeps the lines straight.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class LineWindow {
public:
    int size() const { return static_cast<int>(rows_.size()); }
    const std::vector<uint32_t>& rows() const { return rows_; }
    uint32_t recNoAt(int line) const; // 0 for the new row or none
    // The line of a row, -1 when not among the lines; `hint` and the lines beside it are looked at
    // first (most look-ups are for the row already indicated or one beside it).
    int lineOf(uint32_t recno, int hint = -1) const;
    // The first and last rows on the lines; 0 when none.
    uint32_t firstRow() const;
    uint32_t lastRow() const;

    bool complete() const { return complete_; } // the lines hold every row of the order
    bool atStart() const { return atStart_; }   // they start at the order's first row
    bool atEnd() const { return atEnd_; }       // they end at the order's last row
    void setAtStart(bool atStart) { atStart_ = atStart; }
    void setAtEnd(bool atEnd) { atEnd_ = atEnd; }
    void setComplete(bool complete) { complete_ = complete; }

    // ---- the new row
    int newLine() const { return newLine_; } // -1 while no row is being inserted
    bool newAtEnd() const { return newAtEnd_; }
    void setNewAtEnd(bool atEnd) { newAtEnd_ = atEnd; }
    // Where a new row's line goes: after the last row, or at the current row's line.
    int newRowPlace(uint32_t current, int hint) const;
    void insertNew(int line);
    void removeNew();

    // ---- lines in and out (the new row's line follows its row)
    void insert(int line, uint32_t recno);
    void remove(int line);
    // The row at `from` goes before the line `to` was (as a view's row move says it).
    void move(int from, int to);
    void append(const std::vector<uint32_t>& rows);
    void prepend(const std::vector<uint32_t>& rowsInOrder);
    // Of entries read from the order, the rows a line may stand for: no new row, no row known
    // deleted (but `keep`, the current row, which the dataset has just read live).
    std::vector<uint32_t> liveOf(std::vector<uint32_t> entries, uint32_t keep = 0) const;
    // Entries of the order after the last line, `asked` of them asked for: the rows for new lines
    // at the end, in order. Fewer came than were asked: the lines now reach the order's end.
    std::vector<uint32_t> moreAfter(std::vector<uint32_t> entries, int asked);
    // The same before the first line: the entries come nearest first, the rows in the lines' order.
    std::vector<uint32_t> moreBefore(std::vector<uint32_t> entries, int asked);

    // ---- placing the lines anew
    // The new row's line among `rows` about to replace the lines: after the row it followed (or at
    // the end, when it was put there and the new lines reach the order's end); -1 without a new row.
    int newLineAmong(const std::vector<uint32_t>& rows, bool atEnd) const;
    // For each line of `lines`, its line among `rows` (with the new row's line at `newLine`), -1 when
    // its row is not there: one pass over the new lines for all of them.
    std::vector<int> linesAmong(const std::vector<int>& lines, const std::vector<uint32_t>& rows,
                                int newLine) const;
    // The lines become `rows` with the new row's line at `newLine` (already among them); no fewer
    // lines than before until shrink(), so that a view can be told of the removal afterwards.
    void replace(std::vector<uint32_t> rows, int newLine, bool complete, bool atStart, bool atEnd);
    void grow(int lines);
    void shrink(int lines);
    // No lines, no new row, the whole (empty) order; the rows known deleted forgotten.
    void clear();

    // ---- where a row goes
    // In row-number order: before the first line with a higher row number; -1 outside the lines.
    int placeByRecNo(uint32_t recno) const;
    // In a tag's order: after the line of `before`, the row before it in the order (none: the
    // order's first row); -1 outside the lines.
    int placeAfter(const std::vector<uint32_t>& before, int hint) const;

    // ---- rows known deleted: by the grid's own dataset, found so as they were read, or by the last
    // reading of every flag. Lines never stand for them.
    bool isDeleted(uint32_t recno) const { return deleted_.count(recno) != 0; }
    // Known deleted (by reading it again, or the flags' reading).
    void knownDeleted(uint32_t recno) { deleted_.insert(recno); }
    // Found deleted now, while a whole order may be being read: its result leaves it out.
    void foundDeleted(uint32_t recno);
    // The same for a row whose line goes later (found while painting); true for the first of them.
    bool foundDeletedToDrop(uint32_t recno);
    std::vector<uint32_t> takeToDrop();
    // The whole table's deleted rows, as every flag was read.
    void setDeleted(const std::vector<uint32_t>& deleted);
    // The rows have other numbers now (the table was packed).
    void forgetDeleted();
    std::shared_ptr<const std::unordered_set<uint32_t>> deletedNow() const;
    // A whole order starts being read.
    void readingStarts() { foundWhileReading_.clear(); }
    // Of a whole order just read, the rows found deleted meanwhile go; false when none did.
    bool dropFoundWhileReading(std::vector<uint32_t>& rows) const;

private:
    std::vector<uint32_t> rows_; // row numbers in the order; 0 for the new row
    int newLine_ = -1;
    bool newAtEnd_ = false;
    bool complete_ = true;
    bool atStart_ = true;
    bool atEnd_ = true;
    std::unordered_set<uint32_t> deleted_;
    std::vector<uint32_t> toDrop_;            // lines whose rows were found deleted, still to go
    std::vector<uint32_t> foundWhileReading_; // found deleted since the running whole read began
};
