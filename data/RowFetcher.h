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
    void fetch(std::vector<uint32_t> recnos);
    // The bytes of a row of the last fetch; nullptr when the file did not hold it.
    const char* row(uint32_t recno) const;

    // Whether the file lies on a file system where each request costs a round trip.
    bool remote() const { return remote_; }

private:
    struct Run {
        uint32_t first = 0, count = 0; // rows first .. first + count - 1 are read
        size_t from = 0, to = 0;       // wanted_[from .. to) lie in it
    };
    void readRun(const Run& run, char* scratch);

    const DbfFile& file_;
    bool remote_ = false;
    uint32_t rowsNow_ = 0;
    std::vector<uint32_t> wanted_; // sorted, unique
    std::vector<char> rows_;       // the bytes of wanted_[i] at i * rowLength
    std::vector<char> present_;    // 1 when wanted_[i] was read
};

} // namespace morvane::data
