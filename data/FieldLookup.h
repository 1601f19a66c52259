#pragma once
// Finding rows by the stored text of one field without reading the table each time.
//
// Locate must give exactly what a walk over every row would give, also for rows another program
// appended or changed a moment ago, yet stay well under a millisecond on a million rows. So:
// - the first lookup reads the whole file once, in large sequential chunks, and keeps for every row a
//   64-bit hash of the field's stored text (trailing blanks removed), plus an inverse map from hash to
//   row numbers (a sorted array, with a small hash map for the rows changed since it was sorted);
// - our own writes update it directly (the dataset reports them with the file's stamp before and after);
// - any other change of the file makes the next lookup read every row again and update the hashes
//   that differ. Two signals tell of such a change: the kernel's change notices for the file (other
//   programs on this machine; exact even when the file times are too coarse to tell their write
//   from ours a moment before), and the file's stamp (size, modification and change time, inode)
//   differing from what our own last write left (programs on other machines sharing the folder).
//   Neither tells another program's append from its change in place, so both are handled the same
//   way; that costs one sequential read of the file, only after someone else wrote;
// - hits are candidates only: the dataset reads each candidate row again from the file and compares
//   its text before accepting it, so a stale or colliding hash never gives a wrong row.
// The blind spot left: another program's write that lands during one of our own writes (its notice is
// taken for ours) on a file system whose times are too coarse to show it.
//
// The .dbf header's reserved bytes are left zero, as the format requires, so no change counter is
// stored in the file.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/DbfFile.h"

namespace morvane::data {

class FieldLookup {
public:
    FieldLookup(DbfFile& file, int fieldIndex);

    // Row numbers that may hold `stored` (the field's stored text without trailing blanks), ascending.
    std::vector<uint32_t> candidates(std::string_view stored);

    // Our own write of a row; `before` is the file's stamp just before it.
    void ownWrite(const FileStamp& before, uint32_t recno, const char* row);
    // Forget everything (the next lookup reads the file again).
    void invalidate() { valid_ = false; }

private:
    uint64_t hashOf(const char* row) const;
    void sync();
    void scan(); // reads every row, updates the hashes that differ
    void setHash(uint32_t recno, uint64_t hash);
    void resort();

    DbfFile& file_;
    DbfFieldDef field_;
    bool valid_ = false;
    FileStamp known_;
    uint64_t foreignSeen_ = 0;      // the file's count of changes by others when the hashes were last read
    std::vector<uint64_t> rowHash_; // index recno - 1
    std::vector<std::pair<uint64_t, uint32_t>> sorted_;  // (hash, recno), may hold stale pairs
    std::unordered_multimap<uint64_t, uint32_t> recent_; // pairs added since the last sort
};

} // namespace morvane::data
