#pragma once
// The B-tree of one tag, in the dBase IV node layout. A node block holds the number of keys, a
// second word we leave 0, then entries of (4-byte pointer, key); in a leaf the pointer is the row
// number, in an interior node the page of a child block, and an interior node carries one more
// pointer after its last entry, its rightmost child (0 there marks a leaf). The key of an interior
// entry is at least every key below its child and at most every key below the next child: the
// largest key of the child when built, and still a bound after keys below it were removed.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/mdx/MdxStore.h"

namespace morvane::data::mdx {

struct Node {
    // The block bytes are left unset: every node is filled from its block or cleared by its maker, and
    // zeroing 2 KB for each level of every descent cost more than the descent itself.
    Node() {}
    uint32_t page = 0;
    int idx = 0; // position along a path: entry in a leaf, child in an interior node
    bool leaf = true;
    std::array<uint8_t, 2 * kBlockSize> b; // room for entries past a full block while splitting
};
using Path = std::vector<Node>;

class MdxTree {
public:
    MdxTree(MdxStore& store, int tag);

    std::string pad(std::string_view key) const; // blank-padded or cut to the key length
    const TagGeometry& geometry() const { return g_; }

    int count(const Node& n) const { return int(get32(&n.b[0])); }
    uint32_t pointer(const Node& n, int i) const { return get32(&n.b[8 + size_t(i) * g_.entryLength]); }
    const uint8_t* keyAt(const Node& n, int i) const { return &n.b[12 + size_t(i) * g_.entryLength]; }
    std::string keyString(const Node& n, int i) const {
        return std::string(reinterpret_cast<const char*>(keyAt(n, i)), g_.keyLength);
    }
    int compare(const uint8_t* a, const std::string& key) const;

    // Descents. Lower: to the first entry whose key is >= key; Upper: to the first whose key is > key.
    // The leaf's idx may equal its count: the entry sought then lies in a following leaf.
    enum class Bound { Lower, Upper };
    void descend(const std::string& key, Bound bound, Path& path);
    void descendEdge(uint32_t page, bool first, Path& path);
    // The blocks of the first and the last path down each of the first `tagCount` tags read into the
    // store's cache, a level of all of them at a time (MdxStore::readAhead), for descendEdge to take;
    // a damaged tree is left for descendEdge to find.
    static void readEdgesAhead(MdxStore& store, int tagCount);
    // Moves a path whose leaf index ran off its leaf onto the next (previous) existing entry.
    bool settleForward(Path& path);
    bool settleBackward(Path& path);
    // Exact (key, row) entry: walks the run of equal keys from its start.
    bool find(const std::string& key, uint32_t recno, Path& path);

    void insert(std::string_view key, uint32_t recno);
    // Whether the last entry of that key is that row's: one path down, where the next equal key goes.
    bool lastOfKeyIs(const std::string& key, uint32_t recno);
    bool remove(std::string_view key, uint32_t recno);
    // The entry of row `recno`, whatever its key, found by walking every leaf from the first.
    bool findRow(uint32_t recno, Path& path);
    bool removeRow(uint32_t recno);
    void rebuild(KeyColumn& entries, bool reuseOldBlocks);
    uint64_t countKeys();
    // Every entry in key order; the leaves read a stretch at a time, one read for each run of
    // neighbouring blocks, past the cache.
    void forEachEntry(const std::function<void(std::string_view key, uint32_t recno)>& visit);
    std::vector<std::string> verify();

private:
    void load(Node& n, uint32_t page, size_t depth);
    void store(Node& n);
    bool nextLeaf(Path& path);
    bool prevLeaf(Path& path);
    void splitNode(Node& n, Node& right, std::string& separator, bool appending);
    void insertChild(Node& parent, const std::string& separator, uint32_t rightPage);
    void removeAt(Path& path); // the entry the path's leaf stands on
    void removeChild(Path& path, size_t level, int& pagesDelta, bool& hasKeys);
    void refreshEdges();
    uint64_t countBelow(uint32_t page, size_t depth, std::vector<bool>& seen, const uint8_t* block);
    bool collectPages(uint32_t page, size_t depth, std::vector<uint32_t>& pages, std::vector<bool>& seen,
                      size_t& leafDepth, bool leavesOnly = false);
    void verifyNode(uint32_t page, size_t depth, const std::string* low, const std::string* high,
                    std::vector<bool>& seen, int& leafDepth, std::vector<uint32_t>& leaves,
                    std::vector<std::string>& problems);

    MdxStore& s_;
    int tag_;
    TagGeometry g_;
    size_t leafBudget_; // most leaves one walk may visit
};

} // namespace morvane::data::mdx
