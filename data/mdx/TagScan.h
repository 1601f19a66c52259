#pragma once
// The row numbers of every entry of one tag, in key order, read in one pass over the tree: the
// children of each node are read together (one read for each run of neighbouring blocks), leaves
// one after the other, never a descent per key. For lists of a whole order of a large table.
//
// Works on a reading opening of its own, under the same shared read lock the index's readers take
// (so no writer is half-way through meanwhile), with plain reads: no block cache and no mapping,
// so the memory it uses stays a few blocks per tree level whatever the size of the tag.
#include <cstdint>
#include <string>
#include <vector>

#include "data/mdx/MdxTypes.h"

namespace morvane::data::mdx {

// Appends to `out`. Throws MdxError when the tree is damaged, morvane::Error when the file cannot be
// opened, locked or read.
// `known`: blocks another opening already read (IndexBlocks), not read again while the file's change
// counter is still theirs. `keys`, when given, takes each entry's key too, one after the other, each
// as long as the tag's keys.
void appendTagRecNos(const std::string& mdxPath, int tag, std::vector<uint32_t>& out,
                     const IndexBlocks* known = nullptr, std::string* keys = nullptr);

} // namespace morvane::data::mdx
