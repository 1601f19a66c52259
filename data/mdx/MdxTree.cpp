/*
 * Searches, edits, bulk-loads, counts and checks the B-tree of one tag, reading and writing its
 * blocks through MdxStore. A position is a Path: copies of the nodes from the root down to a leaf,
 * each with the index taken in it, so a step to the neighbouring leaf climbs that path and needs
 * no sibling links. A block holds a key count at byte 0 and, from byte 8, entries of a pointer
 * followed by a key. In an interior node key i is an upper bound for child i and one more pointer
 * follows the last key; a zero in that place marks a leaf. Insertion and removal edit the copies,
 * store them from the leaf upwards and finish with storeGeometry, which records the new root, edge
 * leaves and page count.
 */
#include "data/mdx/MdxTree.h"

#include <algorithm>
#include <numeric>

namespace morvane::data::mdx {

// The geometry is read once here. Insertion, removal and rebuild change this copy and write it
// back, so a second tree object on the same tag would go on using its own older root.
MdxTree::MdxTree(MdxStore& store, int tag) : s_(store), tag_(tag), g_(store.geometry(tag)) {
    // No sound walk visits more leaves than the file has blocks, so a walk that uses up this
    // budget is going round in a loop. A file of 400 pages allows 201 steps.
    leafBudget_ = s_.validPages() / kPagesPerBlock + 1;
}

// Cuts or fills with spaces to exactly the key length: with a length of 5, "AB" becomes "AB" and
// three spaces.
std::string MdxTree::pad(std::string_view key) const {
    std::string k(key.substr(0, g_.keyLength));
    k.resize(g_.keyLength, ' ');
    return k;
}

// Reads keyLength bytes of the key whatever its size, so the key must be padded already. insert()
// and remove() do that themselves; descend(), find() and lastOfKeyIs() take the key as it is
// given.
int MdxTree::compare(const uint8_t* a, const std::string& key) const {
    return std::memcmp(a, key.data(), g_.keyLength);
}

// Fills n with a checked copy of the block. Because it is a copy, later block calls that replace
// cache entries cannot disturb a path that is being edited.
void MdxTree::load(Node& n, uint32_t page, size_t depth) {
    const std::string& name = s_.tags()[size_t(tag_)].def.name;
    if (depth >= size_t(kMaxDepth))
        s_.damaged("tag " + name + ": the tree is deeper than 40 levels (pointer loop)");
    if (page == g_.headerPage) s_.damaged("tag " + name + ": a node points at the tag header");
    // The message is only built for a bad pointer: this runs for every level of every key insert.
    if (page < kHeaderPages || uint64_t(page) + kPagesPerBlock > s_.validPages())
        s_.checkPage(page, ("tag " + name + ": node").c_str());
    // Only the part of the block in use is copied: entries past the count are never read, and store()
    // clears everything behind the last entry. The second half of the buffer only ever holds entries
    // written past a full block while it is split.
    const uint8_t* src = s_.blockData(page);
    n.page = page;
    n.idx = 0;
    uint32_t c = get32(src);
    // Must come before the count is used as an offset: a wild count would place the trailing slot
    // outside the node's buffer.
    if (c > g_.keysPerBlock)
        s_.damaged("tag " + name + ": block " + std::to_string(page) + " holds " + std::to_string(c) +
                   " keys, more than " + std::to_string(g_.keysPerBlock));
    size_t slot = 8 + size_t(c) * g_.entryLength;
    std::memcpy(n.b.data(), src, std::min<size_t>(slot + 4, kBlockSize));
    // With no room for a pointer behind the last entry the node can only be a leaf, since interior
    // nodes hold one key fewer. With entries of 8 bytes, 127 keys end at byte 1024, so there is no
    // slot to look at.
    n.leaf = slot + 4 > kBlockSize || get32(&n.b[slot]) == 0;
}

// The count must fit the block again by now, as only one block is written. Clearing the tail is
// part of the format: a leftover non-zero value behind a leaf's last entry would make load() take
// the leaf for an interior node.
void MdxTree::store(Node& n) {
    size_t end = 8 + size_t(count(n)) * g_.entryLength + (n.leaf ? 0 : 4);
    if (end < kBlockSize) std::memset(&n.b[end], 0, kBlockSize - end);
    s_.writeBlock(n.page, n.b.data());
}

// ---- navigation -------------------------------------------------------------------------------------

void MdxTree::descend(const std::string& key, Bound bound, Path& path) {
    // Lower stops at the first key not less than the one sought, Upper at the first key greater.
    // For 10, 20, 20, 30 and a search for 20, Lower gives index 1 and Upper index 3. The same rule
    // picks the child in interior nodes, so Lower enters the leftmost child that can hold the key
    // and Upper the rightmost.
    path.clear();
    path.reserve(8);
    uint32_t page = g_.root;
    for (;;) {
        path.emplace_back();
        Node& n = path.back();
        load(n, page, path.size() - 1);
        int lo = 0, hi = count(n);
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            int r = compare(keyAt(n, mid), key);
            if (bound == Bound::Lower ? r < 0 : r <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // May equal the count. In an interior node that selects the trailing pointer; in a leaf it
        // means the position lies past the last entry, which settleForward() resolves.
        n.idx = lo;
        if (n.leaf) return;
        page = pointer(n, lo);
    }
}

// Appends to the path the way down from page to the first or last leaf below it; nodes already in
// the path stay as its ancestors. In an empty leaf the last position is -1, which settleBackward()
// treats as before the start.
void MdxTree::descendEdge(uint32_t page, bool first, Path& path) {
    for (;;) {
        path.emplace_back();
        Node& n = path.back();
        load(n, page, path.size() - 1);
        if (n.leaf) {
            n.idx = first ? 0 : count(n) - 1;
            return;
        }
        n.idx = first ? 0 : count(n);
        page = pointer(n, n.idx);
    }
}

// Fetches the left and right edge paths of the tags one level at a time, so that the blocks of
// many trees share one readAhead() call instead of costing a round trip each.
void MdxTree::readEdgesAhead(MdxStore& store, int tagCount) {
    struct Edge {
        size_t tree;
        uint32_t page;
        bool first, last;
    };
    std::vector<MdxTree> trees;
    trees.reserve(size_t(std::max(tagCount, 0)));
    std::vector<Edge> level;
    for (int tag = 0; tag < tagCount; ++tag) {
        try {
            trees.emplace_back(store, tag);
        } catch (const morvane::Error&) {
            // A tag that cannot be read is only skipped: this is preparation, and the error comes
            // up when that tag is really used.
            continue;
        }
        level.push_back({trees.size() - 1, trees.back().g_.root, true, true});
    }
    for (size_t depth = 0; !level.empty() && depth < size_t(kMaxDepth); ++depth) {
        std::vector<uint32_t> pages;
        for (const Edge& e : level)
            pages.push_back(e.page);
        store.readAhead(pages);
        std::vector<Edge> next;
        for (const Edge& e : level) {
            MdxTree& t = trees[e.tree];
            Node n;
            try {
                t.load(n, e.page, depth);
            } catch (const morvane::Error&) {
                continue;
            }
            if (n.leaf) continue;
            const uint32_t firstChild = t.pointer(n, 0), lastChild = t.pointer(n, t.count(n));
            // While both edges run through the same single child, one entry stands for both, so
            // the block is not requested twice.
            if (e.first && e.last && firstChild == lastChild) {
                next.push_back({e.tree, firstChild, true, true});
                continue;
            }
            if (e.first) next.push_back({e.tree, firstChild, true, false});
            if (e.last) next.push_back({e.tree, lastChild, false, true});
        }
        level = std::move(next);
    }
}

// Moves to the first entry of the next leaf: drops the leaf, climbs to the nearest ancestor with a
// pointer further right and goes down its left edge. On false the path is empty and must not be
// used as a position.
bool MdxTree::nextLeaf(Path& path) {
    if (leafBudget_-- == 0) s_.damaged("tag " + s_.tags()[size_t(tag_)].def.name + ": endless leaf chain");
    path.pop_back();
    while (!path.empty()) {
        Node& n = path.back();
        if (n.idx < count(n)) {
            ++n.idx;
            // The page number is passed by value, which matters because descendEdge() grows the
            // path and may move the node that n refers to.
            descendEdge(pointer(n, n.idx), true, path);
            return true;
        }
        path.pop_back();
    }
    return false;
}

// The mirror of nextLeaf(): ends on the last entry of the leaf before, or returns false with an
// empty path.
bool MdxTree::prevLeaf(Path& path) {
    if (leafBudget_-- == 0) s_.damaged("tag " + s_.tags()[size_t(tag_)].def.name + ": endless leaf chain");
    path.pop_back();
    while (!path.empty()) {
        Node& n = path.back();
        if (n.idx > 0) {
            --n.idx;
            descendEdge(pointer(n, n.idx), false, path);
            return true;
        }
        path.pop_back();
    }
    return false;
}

// Turns a position past a leaf's end into the next real entry, passing over empty leaves. An empty
// tree gives false.
bool MdxTree::settleForward(Path& path) {
    while (path.back().idx >= count(path.back()))
        if (!nextLeaf(path)) return false;
    return true;
}

bool MdxTree::settleBackward(Path& path) {
    while (path.back().idx < 0)
        if (!prevLeaf(path)) return false;
    return true;
}

// Equal keys may run over several leaves, so the scan starts at the first of them and goes on
// until the row number matches or a greater key appears. Its cost grows with the number of
// duplicates in front of the row.
bool MdxTree::find(const std::string& key, uint32_t recno, Path& path) {
    descend(key, Bound::Lower, path);
    for (;;) {
        if (!settleForward(path)) return false;
        Node& leaf = path.back();
        for (int c = count(leaf); leaf.idx < c; ++leaf.idx) {
            int r = compare(keyAt(leaf, leaf.idx), key);
            if (r > 0) return false;
            if (r == 0 && pointer(leaf, leaf.idx) == recno) return true;
        }
    }
}

// ---- insertion --------------------------------------------------------------------------------------

void MdxTree::splitNode(Node& n, Node& right, std::string& separator, bool appending) {
    // Expects one entry more than the node's capacity and leaves the lower part in n, the upper
    // part in right. The separator is the largest key that stays below the left node. Neither node
    // is stored here, and right has no page yet.
    const size_t e = g_.entryLength;
    int c = count(n);
    right.b.fill(0);
    right.leaf = n.leaf;
    if (n.leaf) {
        // Rows appended in key order fill each leaf completely instead of leaving half-empty ones.
        int m = appending ? c - 1 : (c + 1) / 2;
        std::memcpy(&right.b[8], &n.b[8 + size_t(m) * e], size_t(c - m) * e);
        put32(&right.b[0], uint32_t(c - m));
        put32(&n.b[0], uint32_t(m));
        separator = keyString(n, m - 1);
    } else {
        // Key m moves up; the right node takes the entries after it and the trailing pointer.
        int m = appending ? c - 2 : c / 2;
        std::memcpy(&right.b[8], &n.b[8 + size_t(m + 1) * e], size_t(c - m) * e);
        put32(&right.b[0], uint32_t(c - m - 1));
        separator = keyString(n, m);
        put32(&n.b[0], uint32_t(m));
    }
}

// The split child keeps its pointer at index i, now bounded by the separator. The right half goes
// in at i + 1 and takes over the old key i, which still bounds it from above. The parent may end
// up one key over its capacity; insert() handles that at the next level.
void MdxTree::insertChild(Node& parent, const std::string& separator, uint32_t rightPage) {
    const size_t e = g_.entryLength;
    int i = parent.idx;
    int c = count(parent);
    uint8_t* at = &parent.b[8 + size_t(i) * e];
    // Moves entries i + 1 to c, where entry c is only the trailing pointer. If the last child was
    // split, nothing moves and the new page becomes the trailing pointer.
    std::memmove(at + 2 * e, at + e, size_t(c - i) * e);
    put32(at + e, rightPage);
    std::memcpy(at + e + 4, at + 4, g_.keyLength);
    std::memcpy(at + 4, separator.data(), g_.keyLength);
    put32(&parent.b[0], uint32_t(c + 1));
}

// Steps back one entry from the first greater key, which is where the last entry with this key
// must be if there is one. At index 0 the step gives -1 and settleBackward() goes to the leaf
// before.
bool MdxTree::lastOfKeyIs(const std::string& key, uint32_t recno) {
    Path path;
    descend(key, Bound::Upper, path);
    --path.back().idx;
    if (!settleBackward(path)) return false;
    const Node& leaf = path.back();
    return compare(keyAt(leaf, leaf.idx), key) == 0 && pointer(leaf, leaf.idx) == recno;
}

// Places the entry behind existing entries with the same key, so duplicates keep the order of
// their insertion. The pair itself is not checked for being present already.
void MdxTree::insert(std::string_view keyText, uint32_t recno) {
    const std::string key = pad(keyText);
    const size_t e = g_.entryLength;
    Path path;
    descend(key, Bound::Upper, path);

    Node& leaf = path.back();
    int c = count(leaf);
    uint8_t* at = &leaf.b[8 + size_t(leaf.idx) * e];
    // In a full leaf this writes past the block size into the spare half of the buffer. With 50
    // entries of 20 bytes the new last one covers bytes 1008 to 1027, and the split below brings
    // both halves back within a block.
    std::memmove(at + e, at, size_t(c - leaf.idx) * e);
    std::memset(at, 0, e);
    put32(at, recno);
    std::memcpy(at + 4, key.data(), g_.keyLength);
    put32(&leaf.b[0], uint32_t(c + 1));
    bool appending = leaf.idx == c;

    int pagesDelta = 0;
    for (size_t level = path.size(); level-- > 0;) {
        Node& n = path[level];
        int capacity = n.leaf ? g_.leafCapacity() : g_.interiorCapacity();
        if (count(n) <= capacity) {
            store(n);
            // Nothing above needs a change: the descent chose a child whose separator is greater
            // than the key, so the bounds in the ancestors still hold.
            break;
        }
        Node right;
        std::string separator;
        splitNode(n, right, separator, appending);
        right.page = s_.allocate();
        pagesDelta += kPagesPerBlock;
        store(n);
        store(right);
        // Only the right edge can move, because the left half of a split stays on its old page.
        if (n.leaf && n.page == g_.rightLeaf) g_.rightLeaf = right.page;
        if (level == 0) {
            // The root was split, so the tree grows at the top by a node with one key and two
            // pointers. All leaves get one level deeper together and stay at equal depth.
            Node root;
            root.b.fill(0);
            root.page = s_.allocate();
            pagesDelta += kPagesPerBlock;
            root.leaf = false;
            put32(&root.b[0], 1);
            put32(&root.b[8], n.page);
            std::memcpy(&root.b[12], separator.data(), g_.keyLength);
            put32(&root.b[8 + e], right.page);
            store(root);
            g_.root = root.page;
            break;
        }
        Node& parent = path[level - 1];
        // Has to be taken before insertChild() raises the count: it tells whether the split child
        // was the parent's last one, in which case the parent is split to stay full as well.
        appending = parent.idx == count(parent);
        insertChild(parent, separator, right.page);
    }
    s_.storeGeometry(tag_, g_, pagesDelta, true);
}

// ---- removal ----------------------------------------------------------------------------------------

void MdxTree::removeChild(Path& path, size_t level, int& pagesDelta, bool& hasKeys) {
    // Takes the pointer at path[level].idx out of that node after its child was released. Nodes
    // are not merged with their neighbours; a node goes only when its last child is gone, and then
    // the same step is repeated in its parent.
    const size_t e = g_.entryLength;
    for (;;) {
        Node& n = path[level];
        int c = count(n);
        int i = n.idx;
        if (c == 0) { // its only child is gone
            if (level == 0) {
                // No leaf is left at all. The root keeps its page and becomes an empty leaf, so
                // the tag still has a valid tree.
                n.b.fill(0);
                n.leaf = true;
                store(n);
                hasKeys = false;
                return;
            }
            s_.release(n.page);
            pagesDelta -= kPagesPerBlock;
            --level;
            continue;
        }
        // Drop pointer i with the key after it (or, for the last pointer, the key before it).
        if (i < c) {
            uint8_t* at = &n.b[8 + size_t(i) * e];
            // Moves the following entries, with the trailing pointer, down by one. For the last
            // pointer the smaller count is enough: the pointer before it becomes the trailing one
            // and store() clears the rest.
            std::memmove(at, at + e, size_t(c - i) * e);
        }
        put32(&n.b[0], uint32_t(c - 1));
        store(n);
        if (level == 0 && c - 1 == 0) {
            // A root with a single child hands the root over to it.
            Node root = n;
            // Repeats because the child that takes over may itself have only one child. The
            // child's number is read before the old root is released, and the guard ends the loop
            // on a damaged chain.
            for (int guard = 0; guard < kMaxDepth && !root.leaf && count(root) == 0; ++guard) {
                uint32_t child = pointer(root, 0);
                s_.release(root.page);
                pagesDelta -= kPagesPerBlock;
                g_.root = child;
                load(root, child, 0);
            }
        }
        return;
    }
}

// Finds the edge leaves by walking down from the current root, so the root must have its final
// value first.
void MdxTree::refreshEdges() {
    Path p;
    descendEdge(g_.root, true, p);
    g_.leftLeaf = p.back().page;
    p.clear();
    descendEdge(g_.root, false, p);
    g_.rightLeaf = p.back().page;
}

// Goes through the leaves from the left, since the tree is ordered by key and offers no short way
// to a row number. Stops at the first entry that has it.
bool MdxTree::findRow(uint32_t recno, Path& path) {
    leafBudget_ = s_.validPages() / kPagesPerBlock + 1; // a walk of its own, whatever ran before
    path.clear();
    descendEdge(g_.root, true, path);
    for (;;) {
        if (!settleForward(path)) return false;
        Node& leaf = path.back();
        for (int c = count(leaf); leaf.idx < c; ++leaf.idx)
            if (pointer(leaf, leaf.idx) == recno) return true;
    }
}

// Needs the exact pair of key and row; false means it is not in the tree and nothing was changed.
bool MdxTree::remove(std::string_view keyText, uint32_t recno) {
    Path path;
    if (!find(pad(keyText), recno, path)) return false;
    removeAt(path);
    return true;
}

bool MdxTree::removeRow(uint32_t recno) {
    Path path;
    if (!findRow(recno, path)) return false;
    removeAt(path);
    return true;
}

// Expects the path to stand on an existing entry, as find() and findRow() leave it.
void MdxTree::removeAt(Path& path) {
    const size_t e = g_.entryLength;
    Node& leaf = path.back();
    int c = count(leaf);
    uint8_t* at = &leaf.b[8 + size_t(leaf.idx) * e];
    std::memmove(at, at + e, size_t(c - 1 - leaf.idx) * e);
    put32(&leaf.b[0], uint32_t(c - 1));

    int pagesDelta = 0;
    bool hasKeys = true;
    uint32_t oldRoot = g_.root;
    // An emptied leaf is released and its pointer taken out of the parent, except when it is the
    // root, which stays as an empty leaf.
    if (c - 1 == 0 && path.size() > 1) {
        uint32_t gone = leaf.page;
        s_.release(gone);
        pagesDelta -= kPagesPerBlock;
        removeChild(path, path.size() - 2, pagesDelta, hasKeys);
        // The leaf is released already, so an edge that still named it would point at a free
        // block.
        if (gone == g_.leftLeaf || gone == g_.rightLeaf || oldRoot != g_.root || !hasKeys) refreshEdges();
    } else {
        store(leaf);
        if (c - 1 == 0) hasKeys = false;
    }
    s_.storeGeometry(tag_, g_, pagesDelta, hasKeys);
}

// ---- bulk load --------------------------------------------------------------------------------------

// Every leaf lies as deep as the first: below the interior nodes only page numbers are needed, and
// reading the leaves would cost the whole tree (a pointer of a damaged tree that names an interior
// node there only leaves that node's children unused).
bool MdxTree::collectPages(uint32_t page, size_t depth, std::vector<uint32_t>& pages, std::vector<bool>& seen,
                           size_t& leafDepth, bool leavesOnly) {
    // Collects the blocks in key order. The first leaf reached sets leafDepth, and from then on
    // blocks at that depth are listed without being read. On false, or when load() throws, the
    // list is incomplete and the caller must discard it.
    if (page >= seen.size() || seen[page]) return false;
    if (depth == leafDepth) {
        if (page < kHeaderPages || page == g_.headerPage || uint64_t(page) + kPagesPerBlock > s_.validPages())
            return false;
        seen[page] = true;
        pages.push_back(page);
        return true;
    }
    Node n;
    load(n, page, depth);
    seen[page] = true;
    if (n.leaf) {
        leafDepth = depth;
        pages.push_back(page);
        return true;
    }
    if (!leavesOnly) pages.push_back(page);
    for (int i = 0; i <= count(n); ++i)
        if (!collectPages(pointer(n, i), depth + 1, pages, seen, leafDepth, leavesOnly)) return false;
    return true;
}

// The key passed to visit has the full key length, padding included, and points into a buffer that
// the next stretch overwrites, so a visitor that keeps keys has to copy them.
void MdxTree::forEachEntry(const std::function<void(std::string_view key, uint32_t recno)>& visit) {
    const std::string& name = s_.tags()[size_t(tag_)].def.name;
    std::vector<uint32_t> leaves;
    std::vector<bool> seen(s_.validPages(), false);
    size_t leafDepth = SIZE_MAX;
    if (!collectPages(g_.root, 0, leaves, seen, leafDepth, true))
        s_.damaged("tag " + name + ": a node points at a block reached twice or out of the file");
    constexpr size_t kStretch = 1024; // leaves read at once: 1 MB
    std::vector<uint8_t> buf(std::min(kStretch, leaves.size()) * kBlockSize);
    const size_t e = g_.entryLength;
    for (size_t from = 0; from < leaves.size(); from += kStretch) {
        const std::vector<uint32_t> stretch(leaves.begin() + long(from),
                                            leaves.begin() + long(std::min(leaves.size(), from + kStretch)));
        s_.readBlocksUncached(stretch, buf.data());
        for (size_t l = 0; l < stretch.size(); ++l) {
            const uint8_t* blk = &buf[l * kBlockSize];
            const uint32_t c = get32(blk);
            const size_t slot = 8 + size_t(c) * e;
            // collectPages() did not read most of these blocks, so count and leaf mark are tested
            // here. The count comes first, as it keeps the slot offset in range.
            if (c > g_.keysPerBlock || (slot + 4 <= kBlockSize && get32(blk + slot) != 0))
                s_.damaged("tag " + name + ": block " + std::to_string(stretch[l]) +
                           " is no leaf of at most " + std::to_string(g_.keysPerBlock) + " keys");
            for (uint32_t j = 0; j < c; ++j)
                visit(std::string_view(reinterpret_cast<const char*>(blk + 12 + j * e), g_.keyLength),
                      get32(blk + 8 + j * e));
        }
    }
}

// Builds a new tree from the entries level by level, leaves first, and leaves the passed column
// empty. No order is required of the entries, and equal keys keep the order they came in.
void MdxTree::rebuild(KeyColumn& entries, bool reuseOldBlocks) {
    const size_t n = entries.size();
    const size_t k = g_.keyLength;
    const size_t e = g_.entryLength;
    const size_t perLeaf = g_.leafCapacity();
    const size_t fanOut = size_t(g_.interiorCapacity()) + 1;

    std::string keys;
    if (entries.keyLength == k) {
        keys.swap(entries.keys);
    } else {
        KeyColumn fitted(k);
        fitted.reserve(n);
        for (size_t i = 0; i < n; ++i)
            fitted.add(entries.keyAt(i), entries.recnos[i]);
        keys.swap(fitted.keys);
    }
    std::vector<uint32_t> recnos;
    recnos.swap(entries.recnos);
    entries.keys.clear();
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Sorts 4-byte indexes instead of moving keys. Input that is in order already costs only the
    // one check.
    auto less = [&](uint32_t a, uint32_t b) { return std::memcmp(&keys[a * k], &keys[b * k], k) < 0; };
    if (!std::is_sorted(order.begin(), order.end(), less)) std::stable_sort(order.begin(), order.end(), less);

    // Blocks of the old tree are used again when it is sound; a damaged one is left where it lies.
    std::vector<uint32_t> old;
    if (reuseOldBlocks) {
        std::vector<bool> seen(s_.validPages(), false);
        size_t leafDepth = SIZE_MAX;
        try {
            if (!collectPages(g_.root, 0, old, seen, leafDepth)) old.clear();
        } catch (const MdxError&) {
            old.clear();
        }
    }

    // Number of nodes per level, leaves first. With 50 keys per leaf and 50 children per node,
    // 10,000 entries need 200, 4 and 1 nodes, 205 blocks in total. No entries still give one empty
    // leaf.
    std::vector<size_t> levels{std::max<size_t>(1, (n + perLeaf - 1) / perLeaf)};
    while (levels.back() > 1)
        levels.push_back((levels.back() + fanOut - 1) / fanOut);
    size_t total = std::accumulate(levels.begin(), levels.end(), size_t(0));

    std::vector<uint32_t> pages;
    pages.reserve(total);
    size_t reused = std::min(total, old.size());
    pages.assign(old.begin(), old.begin() + long(reused));
    // The blocks need no zero fill because each is written whole below.
    while (pages.size() < total)
        pages.push_back(s_.allocate(false));
    std::sort(pages.begin(), pages.end());
    for (size_t i = reused; i < old.size(); ++i)
        s_.release(old[i]);

    // Leaves, written in key order to ascending pages.
    size_t next = 0;
    std::vector<uint32_t> childPages(pages.begin(), pages.begin() + long(levels[0]));
    // Indexes into keys, not copies. They supply the separators of the level above.
    std::vector<uint32_t> childLast(levels[0], 0); // the entry holding each child's largest key
    next = levels[0];
    {
        // Starting from zeros leaves the slot behind each leaf's last entry zero, which is what
        // marks it as a leaf.
        std::vector<uint8_t> buf(levels[0] * kBlockSize, 0);
        for (size_t leaf = 0; leaf < levels[0]; ++leaf) {
            size_t start = leaf * perLeaf;
            size_t cnt = std::min(perLeaf, n - std::min(n, start));
            uint8_t* blk = &buf[leaf * kBlockSize];
            put32(blk, uint32_t(cnt));
            for (size_t j = 0; j < cnt; ++j) {
                uint32_t src = order[start + j];
                put32(blk + 8 + j * e, recnos[src]);
                std::memcpy(blk + 12 + j * e, &keys[src * k], k);
            }
            if (cnt > 0) childLast[leaf] = order[start + cnt - 1];
        }
        s_.writeBlocksDirect(childPages, buf);
    }
    g_.leftLeaf = childPages.front();
    g_.rightLeaf = childPages.back();

    for (size_t level = 1; level < levels.size(); ++level) {
        size_t groups = levels[level];
        std::vector<size_t> sizes(groups, fanOut);
        // The last node takes what is left: 101 children at 50 per node give 50, 50 and 1, which
        // the next step evens out to 50, 49 and 2.
        sizes.back() = childPages.size() - (groups - 1) * fanOut;
        if (groups > 1 && sizes.back() == 1) { // no interior node with a single child
            sizes.back() = 2;
            sizes[groups - 2] -= 1;
        }
        std::vector<uint32_t> nodePages(pages.begin() + long(next), pages.begin() + long(next + groups));
        next += groups;
        std::vector<uint32_t> nodeLast(groups);
        std::vector<uint8_t> buf(groups * kBlockSize, 0);
        size_t child = 0;
        for (size_t gi = 0; gi < groups; ++gi) {
            uint8_t* blk = &buf[gi * kBlockSize];
            size_t m = sizes[gi];
            put32(blk, uint32_t(m - 1));
            for (size_t j = 0; j < m; ++j, ++child) {
                put32(blk + 8 + j * e, childPages[child]);
                // Each child but the last is followed by its largest key, so m children need m - 1
                // keys. The last child's largest key bounds the whole node and is handed to the
                // next level through nodeLast.
                if (j + 1 < m) std::memcpy(blk + 12 + j * e, &keys[size_t(childLast[child]) * k], k);
            }
            nodeLast[gi] = childLast[child - 1];
        }
        s_.writeBlocksDirect(nodePages, buf);
        childPages = std::move(nodePages);
        childLast = std::move(nodeLast);
    }
    g_.root = childPages.front();
    // The added block is the tag header itself: 205 tree blocks are recorded as 412 pages. The
    // figure replaces the old page count instead of changing it.
    s_.storeGeometry(tag_, g_, int(kPagesPerBlock * (total + 1)), n > 0, true);
}

// ---- reading ----------------------------------------------------------------------------------------

// The children of a node are read together, one read for each run of neighbouring blocks and past
// the cache: a million keys lie in some 70,000 leaves, of which a count needs only the head.
uint64_t MdxTree::countKeys() {
    std::vector<bool> seen(s_.validPages(), false);
    return countBelow(g_.root, 0, seen, nullptr);
}

// `block`: the node's bytes when its parent read them already.
uint64_t MdxTree::countBelow(uint32_t page, size_t depth, std::vector<bool>& seen, const uint8_t* block) {
    // Returns the number of leaf entries below page. A block reached twice raises an error, as its
    // keys would be counted double and a loop would never end.
    const std::string& name = s_.tags()[size_t(tag_)].def.name;
    if (depth >= size_t(kMaxDepth))
        s_.damaged("tag " + name + ": the tree is deeper than 40 levels (pointer loop)");
    if (page == g_.headerPage) s_.damaged("tag " + name + ": a node points at the tag header");
    s_.checkPage(page, ("tag " + name + ": node").c_str());
    // Safe as an index only after checkPage(), because seen has one element for each valid page.
    if (seen[page]) s_.damaged("tag " + name + ": block " + std::to_string(page) + " is reached twice");
    seen[page] = true;
    if (!block) block = s_.blockData(page);
    const uint32_t c = get32(block);
    if (c > g_.keysPerBlock)
        s_.damaged("tag " + name + ": block " + std::to_string(page) + " holds " + std::to_string(c) +
                   " keys, more than " + std::to_string(g_.keysPerBlock));
    const size_t slot = 8 + size_t(c) * g_.entryLength;
    // A leaf is finished with its count alone. Only interior nodes go on to load(), which reads
    // them through the cache.
    if (slot + 4 > kBlockSize || get32(block + slot) == 0) return c;
    Node n;
    load(n, page, depth);
    std::vector<uint32_t> children;
    for (int i = 0; i <= count(n); ++i)
        children.push_back(pointer(n, i));
    std::vector<uint8_t> blocks(children.size() * kBlockSize);
    s_.readBlocksUncached(children, blocks.data());
    uint64_t total = 0;
    for (size_t i = 0; i < children.size(); ++i)
        total += countBelow(children[i], depth + 1, seen, &blocks[i * kBlockSize]);
    return total;
}

// Adds findings to problems instead of throwing, so one bad node does not hide the others. low and
// high are the nearest separators on either side, null where there is none. The limit of 50 is
// tested on entry, so the last node may take the list a little past it.
void MdxTree::verifyNode(uint32_t page, size_t depth, const std::string* low, const std::string* high,
                         std::vector<bool>& seen, int& leafDepth, std::vector<uint32_t>& leaves,
                         std::vector<std::string>& problems) {
    if (problems.size() >= 50) return;
    std::string where = "block " + std::to_string(page);
    if (depth >= size_t(kMaxDepth)) {
        problems.push_back("the tree is deeper than 40 levels (pointer loop) at " + where);
        return;
    }
    if (page < kHeaderPages || uint64_t(page) + kPagesPerBlock > s_.validPages()) {
        problems.push_back("pointer to page " + std::to_string(page) + " outside the file");
        return;
    }
    // Covers the headers of all tags, whereas load() knows only its own tag's header.
    for (const TagSlot& t : s_.tags())
        if (t.headerPage == page) {
            problems.push_back(where + " is a tag header, used as a tree node");
            return;
        }
    if (seen[page]) {
        problems.push_back(where + " is reached twice (pointer loop or shared block)");
        return;
    }
    seen[page] = true;
    Node n;
    try {
        load(n, page, depth);
    } catch (const MdxError& err) {
        problems.push_back(err.what());
        return;
    }
    int c = count(n);
    std::vector<std::string> keys;
    for (int i = 0; i < c; ++i)
        keys.push_back(keyString(n, i));
    for (int i = 0; i < c; ++i) {
        if (i > 0 && keys[size_t(i) - 1] > keys[size_t(i)])
            problems.push_back("keys out of order in " + where);
        // Both bounds are inclusive, because equal keys may lie on both sides of a separator.
        // std::string compares bytes as unsigned, the same order as memcmp in compare().
        if ((low && keys[size_t(i)] < *low) || (high && keys[size_t(i)] > *high))
            problems.push_back("key \"" + keys[size_t(i)] + "\" in " + where +
                               " lies outside its parent's bounds");
        if (n.leaf && pointer(n, i) == 0) problems.push_back("row number 0 in " + where);
    }
    if (n.leaf) {
        if (leafDepth < 0) leafDepth = int(depth);
        if (leafDepth != int(depth)) problems.push_back("leaves at different depths (" + where + ")");
        leaves.push_back(page);
        return;
    }
    for (int i = 0; i <= c; ++i) {
        // Child i lies between key i - 1 and key i; the outermost children inherit the bounds of
        // this node. The strings stay alive in keys during the recursion.
        const std::string* lo = i > 0 ? &keys[size_t(i) - 1] : low;
        const std::string* hi = i < c ? &keys[size_t(i)] : high;
        verifyNode(pointer(n, i), depth + 1, lo, hi, seen, leafDepth, leaves, problems);
    }
}

std::vector<std::string> MdxTree::verify() {
    std::vector<std::string> problems;
    std::vector<bool> seen(s_.validPages(), false);
    std::vector<uint32_t> leaves;
    int leafDepth = -1;
    verifyNode(g_.root, 0, nullptr, nullptr, seen, leafDepth, leaves, problems);
    // The leaves were gathered in key order, so the first and last must be the recorded edges.
    // After a problem the list may have gaps and the comparison would mean nothing.
    if (problems.empty() && !leaves.empty()) {
        if (leaves.front() != g_.leftLeaf) problems.push_back("the tag header names the wrong leftmost leaf");
        if (leaves.back() != g_.rightLeaf)
            problems.push_back("the tag header names the wrong rightmost leaf");
    }
    return problems;
}

} // namespace morvane::data::mdx
