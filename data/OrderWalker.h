#pragma once
// The orders a dataset walks its rows in, behind one interface: row-number order, and the key order
// of one tag of the production index. A walker stands on one entry of its order; entries of deleted
// rows are among them (a tag keeps the keys of deleted rows), the dataset skips those itself.
//
// Internal to the dataset layer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/DbfFile.h"
#include "data/IndexKey.h"
#include "data/mdx/MdxFile.h"

namespace morvane::data {

class OrderWalker {
public:
    virtual ~OrderWalker() = default;

    // A walker of the same order that stands nowhere yet, so a caller can walk without moving this one.
    virtual std::unique_ptr<OrderWalker> fresh() const = 0;

    // To the first (last) entry; false when the order has none.
    virtual bool toEnd(bool last) = 0;
    // To the next (previous) entry; false at the end, where the walker stays.
    virtual bool step(bool forward) = 0;
    // To the entry after (before) that of row `recno`, whose bytes are `row`, as a step from that entry
    // would go. When the row's entry is not where its bytes say (another program changed the row a
    // moment ago), from the place its key now has. False when there is no such entry, or no row bytes.
    virtual bool stepFrom(uint32_t recno, std::string_view row, bool forward) = 0;
    virtual bool valid() const = 0;
    virtual uint32_t recno() const = 0; // the row of the entry the walker stands on

    // Every entry of the order, in order, appended to `out`, without moving this walker. `known`:
    // index blocks another opening already read (TagScan.h).
    virtual void appendAll(std::vector<uint32_t>& out, const IndexBlocks* known = nullptr) const = 0;
    // Of rows known to be live (with their bytes), the one a walk in this order reaches first.
    virtual uint32_t firstOf(const std::vector<uint32_t>& recnos,
                             const std::vector<std::string>& rows) const = 0;
};

std::unique_ptr<OrderWalker> makeRowNumberWalker(const DbfFile& file);
// `key` computes the tag's key from a row's bytes.
std::unique_ptr<OrderWalker> makeTagWalker(MdxFile& index, int tag, const IndexKey& key);

} // namespace morvane::data
