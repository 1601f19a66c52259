#pragma once
// The rows of a long sequence of row numbers (the rest of a whole order) read in the file's own
// sequence, in large requests, and handed out in the sequence asked for. Reading an order's rows where
// they lie costs a request a row on a network share, where most of the time goes in round trips; the
// table read from end to end costs its bytes and a few hundred requests.
//
// At most `memoryBytes` of rows are held at a time: the sequence is cut into stretches of that many
// rows. On a network share one pass over the table keeps the first stretch's rows in memory and
// writes the others' into an unnamed temporary file of this machine ($TMPDIR, or /tmp), each
// stretch's rows together, so the table crosses the link once. On a local disk, and on a share when no
// temporary file can be had, each later stretch reads the table again, in a pass of its own (there
// the table is in the page cache, and reading it again costs less than writing it elsewhere).
//
// Internal to the dataset layer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/DbfFile.h"

namespace morvane::data {

// Hands recnos[i], for every i from `from` on in sequence, to visit(i, row): `row` the bytes of that
// row (its deletion flag first) at the first place it has from `from` on, nullptr at its later places,
// for a number the file does not hold (0, past its end) and for a row `wanted` says is not needed.
// Stops when visit returns false; returns whether it went to the end.
bool walkInFileOrder(const DbfFile& file, const std::vector<uint32_t>& recnos, size_t from,
                     size_t memoryBytes, const std::function<bool(uint32_t recno)>& wanted,
                     const std::function<bool(size_t i, const char* row)>& visit);

} // namespace morvane::data
