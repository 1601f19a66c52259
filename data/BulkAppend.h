#pragma once
// Many rows appended at once to a table no other program has open, every tag of its production index
// made once at the end from the keys kept as the rows went out: built from them alone into a table
// that had no rows, or merged with the tag's entries into one that had, the rows never read back.
// Cheaper than keeping each tag up to date row by row when the new rows are not a small part of the
// table.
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
#include <vector>

#include "data/DbfFile.h"
#include "data/IndexKey.h"
#include "data/LookupFile.h"
#include "data/mdx/MdxFile.h"

namespace morvane::data {

class BulkAppend {
public:
    // `table` is held exclusively by the caller (DbfFile::tryExclusive) for the whole load; `index` is
    // its production index opened for writing (its write section is taken here), or nullptr for a
    // table without one. `lookup`, when given, is the table's look-up file (LookupFile.h): the new rows
    // are entered in it, so that the next look-up of one band reads a page of it, not every row. Into
    // a table that had no rows a file there is made again from the rows' bands as they went out
    // (none is made here); into one that had, a file that was not current, or has no room left, is
    // made again from all rows.
    BulkAppend(DbfFile& table, MdxFile* index, LookupFile* lookup = nullptr);
    ~BulkAppend(); // neither committed nor rolled back: rolled back, quietly
    BulkAppend(const BulkAppend&) = delete;
    BulkAppend& operator=(const BulkAppend&) = delete;

    // One row of rowLength bytes, written with the others in large blocks. A failed write takes the
    // table back and throws "Error while writing occurred. (Disk full?)".
    void add(const char* row);
    // Writes the rows still held, the end-of-file byte and the header (count and date), then makes
    // every tag from the keys kept (from all rows, when the index's tags were not known to hold the
    // old rows exactly). Returns the number of rows added. A failure to write the rows takes
    // the table back; one of the index comes as the index raised it, with the rows in place.
    uint32_t commit();
    // Takes the table back to the rows it had; nothing when that is done already or after commit().
    // Throws when the header cannot be written.
    void rollback();

    uint32_t added() const { return added_; }

private:
    void writeBlock();
    bool tagsFromKeys();
    void lookupFromBands();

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
    // The keys of the new rows, tag by tag (tags_[i] is the tag of keys_[i]); none when a tag of the
    // index cannot be computed, and its build then reads the rows.
    std::vector<int> tags_;
    std::vector<IndexKey> keys_;
    std::vector<KeyColumn> columns_;
    bool keysKept_ = false;
    bool keepBands_ = false;
    std::vector<uint64_t> bands_; // the look-up hashes of the new rows, into a table that had none
};

} // namespace morvane::data
