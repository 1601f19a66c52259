#pragma once
// Rows of one table read for a set of row numbers at once, as the bulk readers need them (an order's
// next screenful, a range of a tag, a whole listing): the numbers sorted, neighbouring rows read with
// one request, and the rows between two wanted ones read too when that costs less than another
// request. On a local disk that means large sequential reads. On a network share every request waits
// a round trip, so the gaps read across are small and the requests go out several at a time.
//
// Internal to the dataset layer.
#include <cstdint>
#include <memory>
#include <vector>

#include "data/DbfFile.h"

namespace morvane::data {

class RowFetcher {
public:
    explicit RowFetcher(const DbfFile& file);

    // Reads rows `recnos` (in any order, repeats allowed), up to the rows the file holds now.
    void fetch(const std::vector<uint32_t>& recnos);
    // The bytes of row recnos[i] of the last fetch; nullptr when the file did not hold it. The rows
    // lie in the sequence asked for, so a caller visiting them in that sequence reads memory in order.
    const char* row(size_t i) const { return present_[i] ? &rows_[i * file_.rowLength()] : nullptr; }

    // Whether the file lies on a file system where each request costs a round trip.
    bool remote() const { return remote_; }

private:
    struct Run {
        uint32_t first = 0, count = 0; // rows first .. first + count - 1 are read
        size_t from = 0, to = 0;       // sorted_[from .. to) lie in it
    };
    static uint32_t recnoOf(uint64_t entry) { return uint32_t(entry >> 32); }
    static size_t placeOf(uint64_t entry) { return size_t(uint32_t(entry)); }
    void readRun(const Run& run, char* scratch);

    const DbfFile& file_;
    bool remote_ = false;
    std::vector<uint64_t> sorted_; // each row asked for: its number above, its place in the request below
    std::unique_ptr<char[]> rows_; // the bytes of the i-th row asked for at i * rowLength
    size_t rowsCapacity_ = 0;      // rows rows_ holds room for
    std::vector<char> present_;    // 1 when the i-th row asked for was read
    std::unique_ptr<char[]> scratch_;
    size_t scratchBytes_ = 0;
};

} // namespace morvane::data
