#pragma once
// The production index of a dBase IV table (.mdx): a header, a table of tags and one B-tree of
// 1024-byte blocks per tag. Every tag of this system has character keys, ascending, duplicates allowed;
// keys compare byte by byte (unsigned). Equal keys keep the order in which they were written.
//
// The file is shared with other programs: no tree state is kept in memory across calls. Readers hold a
// shared lock on one byte of the file for the length of one call; writers hold the exclusive lock on the
// same byte for a whole write section (WriteGuard). A change counter in the header tells a cursor that
// its cached leaf went stale, and an "interrupted write" marker tells the next writer that a previous one
// died in the middle of a write section.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/mdx/MdxTypes.h"

namespace morvane::data {

class MdxFile {
public:
    ~MdxFile();
    MdxFile(const MdxFile&) = delete;
    MdxFile& operator=(const MdxFile&) = delete;

    // A new file with one empty tree per tag. Throws morvane::Error on I/O failure and removes the
    // partly written file.
    static std::unique_ptr<MdxFile> create(const std::string& path, std::string_view tableName,
                                           uint8_t languageDriver, const std::vector<TagDef>& tags);
    // Opens an existing file and checks its header; MdxError when it is malformed, morvane::Error when
    // the file cannot be opened.
    static std::unique_ptr<MdxFile> open(const std::string& path, bool readOnly);

    const std::string& path() const;
    const std::vector<TagDef>& tags() const;  // as read from the file
    int findTag(std::string_view name) const; // case-insensitive; -1 when absent
    int addTag(const TagDef& tag);            // appends a new, empty tag; returns its number

    // Places the entry after every entry with an equal key.
    void insertKey(int tag, std::string_view key, uint32_t recno);
    // Whether the last of the entries with that key (where insertKey puts the next) is that row's.
    bool lastOfKeyIs(int tag, std::string_view key, uint32_t recno);
    // insertKey, unless the last entry with that key is that row's already: false then, nothing done.
    bool insertNewKey(int tag, std::string_view key, uint32_t recno);
    // Removes the entry with that key and that row number; false when there is none.
    bool removeKey(int tag, std::string_view key, uint32_t recno);
    // Removes the entry of row `recno` under `key`, or, when the tag holds none there (another
    // program changed the row without keeping the index), wherever the tag holds it: a walk of every
    // leaf, the rare path. False when the tag holds no entry for that row.
    bool removeRowEntry(int tag, std::string_view key, uint32_t recno);
    // Replaces the tag's tree by one holding these entries, sorted by key; equal keys keep the given
    // order.
    void rebuildTag(int tag, std::vector<KeyEntry> keysInRowOrder);
    // The same from packed keys, taken over (and emptied): sorted by key when they are not already,
    // equal keys keeping the given order.
    void rebuildTag(int tag, KeyColumn& keys);
    // Entries of the tag. Reads every interior node but only the head of each leaf. MdxError when the
    // tree is damaged (a loop, a shared block, a key count no block can hold).
    uint64_t keyCount(int tag);
    // Every entry of the tag in key order, as a cursor would step to them, with the leaves read many
    // at a time (a whole tag on a share in large requests, not one per leaf). MdxError when the tree
    // is damaged; the callback must not use this file.
    void forEachEntry(int tag, const std::function<void(std::string_view key, uint32_t recno)>& visit);
    // Descends the first and the last path of the tag's tree: a loop or a pointer out of the file on
    // either edge is an MdxError. A few blocks: what an opening can afford instead of countKeys().
    void probeEdges(int tag);
    // The table's row count for which every tag was last known to hold one key per row (kept by the
    // writers of this system as they append, and set after a check or a rebuild); nullopt when
    // unknown. setRowsSeen only inside a write section.
    std::optional<uint32_t> rowsSeen();
    void setRowsSeen(std::optional<uint32_t> rows);
    // Structural check of one tag: empty when sound, else one line per problem found.
    std::vector<std::string> verify(int tag);

    // A section held until release() or the end of the guard's life; moving hands it over.
    enum class Section { Read, Write };
    template <Section S> class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                file_ = other.file_;
                other.file_ = nullptr;
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();
        bool held() const { return file_ != nullptr; }

    private:
        friend class MdxFile;
        explicit Guard(MdxFile* file) : file_(file) {}
        MdxFile* file_ = nullptr;
    };

    // Exclusive write section, across processes and within this one. Taking it waits for other
    // writers and readers; releasing it publishes the changes (change counter) and clears the
    // interrupted-write marker.
    using WriteGuard = Guard<Section::Write>;
    WriteGuard lockForWrite();

    // Shared read section across calls, within this object: writers of this system wait until it
    // ends, so that several calls (and what the caller reads of the table meanwhile: every writer of
    // this system appends rows only inside a write section) see one state of the index. No write
    // section may be taken inside it.
    using ReadGuard = Guard<Section::Read>;
    ReadGuard lockForRead();

    // The header's date of the last update (yyyymmdd: year, month, day), which every write section
    // of this system sets and other dBase programs that keep the index set too; 0 when unset.
    int lastUpdated();

    // True once a write section of some earlier writer was found unfinished (the marker was set when
    // this object took the write lock, or at open while no one held it). The tags may then be wrong
    // and should be rebuilt from the rows.
    bool wasInterrupted() const;
    void clearInterrupted();
    void flush();
    // The blocks this opening keeps from its last read section, or read in the one it holds now.
    IndexBlocks blocksRead() const;

    // Walks one tag in key order. Caches one leaf block and finds its place again by (key, row number)
    // when another writer changed the file in between.
    class Cursor {
    public:
        Cursor(const Cursor& other);
        Cursor& operator=(const Cursor& other);
        Cursor(Cursor&& other) noexcept;
        Cursor& operator=(Cursor&& other) noexcept;
        ~Cursor();

        // Each returns false when there is no such entry; next and prior then leave the cursor where
        // it was, the others leave it invalid.
        bool first();
        bool last();
        bool next();
        bool prior();
        bool seek(std::string_view key, uint32_t recno); // exactly on that entry
        bool seekKey(std::string_view key);              // first entry whose key is >= key
        // Up to `max` entries after the current one, appended to `out` as next() would step to them;
        // the cursor stands on the last one taken. The change counter is looked at once per leaf
        // rather than once per entry. Returns how many were taken: fewer than `max` only at the end.
        size_t nextEntries(size_t max, std::vector<std::pair<std::string, uint32_t>>& out);
        bool valid() const { return valid_; }
        const std::string& key() const { return key_; } // blank-padded to the key length
        uint32_t recno() const { return recno_; }

    private:
        friend class MdxFile;
        struct State;
        Cursor(MdxFile* file, int tag);
        bool move(int how, std::string_view key, uint32_t recno);

        MdxFile* file_;
        int tag_;
        bool valid_ = false;
        std::string key_;
        uint32_t recno_ = 0;
        std::unique_ptr<State> st_;
    };
    Cursor cursor(int tag);

private:
    MdxFile();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace morvane::data
