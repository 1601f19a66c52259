#pragma once
// One order's rows read whole, for a grid that shows a window of them first: the entries of the order
// from its tag, less the rows known deleted, or (with a row filter) only the live rows that answer it.
// Runs on a thread of its own with a dataset of its own: nothing here touches the grid's dataset.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/RowView.h"

namespace morvane::data {

class Dataset;
struct IndexBlocks;

// Whether a live row belongs among the rows shown.
using RowFilter = std::function<bool(const RowView& row)>;
// A filter for the dataset that reads the rows: made there, since a filter finds its fields by that
// opening of the table.
using RowFilterMaker = std::function<RowFilter(Dataset& reading)>;

struct OrderSnapshotRequest {
    std::string order; // a tag's name; empty: row-number order
    // Only the live rows it lets through; empty: every row.
    RowFilterMaker filter;
    // Rows may have been deleted in place: every deletion flag is read too (the table's size), and
    // the snapshot says which rows are deleted. Not with a filter, which reads every row anyway.
    bool readDeletionFlags = false;
    // Rows already known deleted, left out without being read.
    std::shared_ptr<const std::unordered_set<uint32_t>> knownDeleted;
    // The index blocks another opening of the table read, taken instead of reading them again while
    // the index is as it read them.
    std::shared_ptr<const IndexBlocks> blocksRead;
};

struct OrderSnapshot {
    // The rows in the order. Without a filter or the deletion flags a row deleted but not known to
    // be may still be among them (its entry stays in the tag): it is found as it is read.
    std::vector<uint32_t> rows;
    // Every deleted row of the table, when the deletion flags were read.
    std::optional<std::vector<uint32_t>> deleted;
    // The table's live rows with a filter (counted as they were read); otherwise the rows' count.
    int64_t liveRows = 0;
};

// `reading` must be open on the table. Failures to read pass through.
OrderSnapshot TakeOrderSnapshot(Dataset& reading, const OrderSnapshotRequest& request);

// The first rows a grid shows of the dataset's current order before the whole of it is known: up to
// `each` entries either side of row `around` and the row itself, from the order alone (one path down
// its tag, no row read but that one). A row not in the file, deleted or 0 gives the order's first
// 2 x `each` entries instead. `asItStands`: the dataset's current row is `around`, as it holds it,
// and nobody wrote since, so not even that row is read.
// Of `rows`, only the live ones stay, read together in one walk and each handed to `read`; the others
// still in the file are appended to `deleted`. False, and `rows` as they were, when the rows could not
// be read.
bool KeepLiveRows(Dataset& ds, std::vector<uint32_t>& rows, const std::function<void(const RowView&)>& read,
                  std::vector<uint32_t>& deleted);

struct OrderAround {
    std::vector<uint32_t> rows; // entries: a deleted row not known to be may be among them
    uint32_t around = 0;        // the row they are around, found live; 0 when they start the order
    bool atStart = true;        // they start at the order's first row
    bool atEnd = true;          // they end at its last
};
OrderAround TakeOrderAround(Dataset& ds, uint32_t around, size_t each, bool asItStands);

} // namespace morvane::data
