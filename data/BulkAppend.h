#pragma once
// Many rows appended at once to a table no other program has open, then every tag of its production
// index built once from all rows: cheaper than keeping each tag up to date row by row when the new
// rows are not a small part of the table.
//
// What a failure leaves behind:
// - one this program sees (a full disk, or an exception of the caller's before commit() is through
//   with the rows): the table as it was. The file is cut back to its old rows, the end-of-file byte
//   and the header count are written again; the tags were not touched yet.
// - a program that dies half-way: the index's write section, held from the start, stays marked
//   unfinished, so the next opening builds the tags from the rows; it also takes the header count
//   from the file length.
#include <cstdint>
#include <memory>
#include <string>

#include "data/DbfFile.h"
#include "data/LookupFile.h"
#include "data/mdx/MdxFile.h"

namespace morvane::data {

class BulkAppend {
public:
    // `table` is held exclusively by the caller (DbfFile::tryExclusive) for the whole load; `index` is
    // its production index opened for writing (its write section is taken here), or nullptr for a
    // table without one. `lookup`, when given, is the table's look-up file (LookupFile.h): the new rows
    // are entered in it, so that the next look-up of one band reads a page of it, not every row; a
    // file that was not current, or has no room left, is made again from all rows (none is made here).
    BulkAppend(DbfFile& table, MdxFile* index, LookupFile* lookup = nullptr);
    ~BulkAppend(); // neither committed nor rolled back: rolled back, quietly
    BulkAppend(const BulkAppend&) = delete;
    BulkAppend& operator=(const BulkAppend&) = delete;

    // One row of rowLength bytes, written with the others in large blocks. A failed write takes the
    // table back and throws "Error while writing occurred. (Disk full?)".
    void add(const char* row);
    // Writes the rows still held, the end-of-file byte and the header (count and date), then builds
    // every tag from all rows. Returns the number of rows added. A failure to write the rows takes
    // the table back; one of the index comes as the index raised it, with the rows in place.
    uint32_t commit();
    // Takes the table back to the rows it had; nothing when that is done already or after commit().
    // Throws when the header cannot be written.
    void rollback();

    uint32_t added() const { return added_; }

private:
    void writeBlock();

    enum class State { Open, Committed, RolledBack };
    DbfFile& table_;
    MdxFile* index_;
    MdxFile::WriteGuard section_;
    LookupFile* lookup_;
    std::unique_ptr<LookupFile::WriteSection> lookupSection_;
    uint32_t firstRecno_ = 0;
    uint64_t start_ = 0; // where the first new row goes: right after the last whole row
    uint64_t next_ = 0;  // where the next block goes
    std::string block_;
    uint32_t added_ = 0;
    State state_ = State::Open;
};

} // namespace morvane::data
