#pragma once
// Block-level access to an open .mdx file: the header, the tag table, locked sessions, a small block
// cache and the allocation of blocks. The B-tree algorithms (MdxTree) work on top of it.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/mdx/MdxTypes.h"

namespace morvane::data::mdx {

constexpr uint32_t kPageSize = 512;
constexpr uint32_t kBlockSize = 1024;
constexpr uint32_t kPagesPerBlock = 2;
constexpr uint32_t kHeaderPages = 4;
constexpr uint32_t kHeaderSize = kHeaderPages * kPageSize;
constexpr uint32_t kTagTableOffset = 544;
constexpr uint32_t kTagEntrySize = 32;
constexpr int kMaxTags = 47;
constexpr int kMaxDepth = 40; // far more than any tree of 2^32 keys needs

// Header fields of the published layout.
constexpr uint32_t kHdrVersion = 0;
constexpr uint32_t kHdrCreated = 1;
constexpr uint32_t kHdrName = 4;
constexpr uint32_t kHdrPagesPerBlock = 20;
constexpr uint32_t kHdrBlockSize = 22;
constexpr uint32_t kHdrProduction = 24;
constexpr uint32_t kHdrTagSlots = 25;
constexpr uint32_t kHdrTagEntryLen = 26;
constexpr uint32_t kHdrTagsInUse = 28;
constexpr uint32_t kHdrLanguage = 31;
constexpr uint32_t kHdrPagesInFile = 32;
constexpr uint32_t kHdrFirstFree = 36;
constexpr uint32_t kHdrBlocksFree = 40;
constexpr uint32_t kHdrUpdated = 44;
constexpr uint32_t kHdrByte529 = 529;
// Our own bookkeeping, in the part of page 0 that the published layout leaves unused (bytes 48 to 543
// carry nothing but byte 529): a change counter bumped at the end of every write section, and the
// marker of a write section in progress.
constexpr uint32_t kHdrChangeCounter = 496; // 8 bytes
constexpr uint32_t kHdrWriteMarker = 504;   // 1 while a writer is inside a write section
// The table's row count for which every tag was last known to hold one key per row, plus one; 0 when
// unknown (a new file of another program, or one this system never checked). Writers of this system
// keep it as they append; an opening that finds it equal to the table's count needs no walk of the
// trees to know that no other program appended or cut rows.
constexpr uint32_t kHdrRowsSeen = 508; // 4 bytes
// The byte locked by readers (shared) and writers (exclusive). Locks may lie past the end of the file;
// this one lies far past any real index so that it never meets another program's record locks.
constexpr off_t kLockOffset = 0x7FFFFFF0;

// Tag table entry fields.
constexpr uint32_t kTagHeaderPage = 0;
constexpr uint32_t kTagName = 4;
constexpr uint32_t kTagKeyFormat = 15;
constexpr uint32_t kTagLeft = 16;
constexpr uint32_t kTagRight = 17;
constexpr uint32_t kTagParent = 18;
constexpr uint32_t kTagByte19 = 19;
constexpr uint32_t kTagKeyType = 20;

// Tag header block fields.
constexpr uint32_t kThRoot = 0;
constexpr uint32_t kThPagesUsed = 4;
constexpr uint32_t kThKeyFormat = 8;
constexpr uint32_t kThKeyType = 9;
constexpr uint32_t kThKeyLength = 12;
constexpr uint32_t kThKeysPerBlock = 14;
constexpr uint32_t kThSecondaryType = 16;
constexpr uint32_t kThEntryLength = 18;
constexpr uint32_t kThSerial = 20;
constexpr uint32_t kThUnique = 23;
constexpr uint32_t kThExpression = 24;
constexpr uint32_t kThExpressionMax = 220;
constexpr uint32_t kThHasFilter = 245;
constexpr uint32_t kThHasKeys = 246;
constexpr uint32_t kThLeftLeaf = 248;
constexpr uint32_t kThRightLeaf = 252;

inline uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint64_t get64(const uint8_t* p) {
    return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32);
}
inline void put64(uint8_t* p, uint64_t v) {
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}

// Where one tag's tree lives and how its blocks are laid out, read from its header block.
struct TagGeometry {
    uint32_t headerPage = 0;
    uint32_t root = 0;
    uint16_t keyLength = 0;
    uint16_t entryLength = 0;
    uint16_t keysPerBlock = 0;
    uint32_t leftLeaf = 0;
    uint32_t rightLeaf = 0;
    int leafCapacity() const { return keysPerBlock; }
    // Interior nodes keep one key fewer, so their last pointer always lies inside a whole entry slot.
    int interiorCapacity() const { return keysPerBlock - 1; }
};

using Block = std::array<uint8_t, kBlockSize>;

struct TagSlot {
    TagDef def;
    uint32_t headerPage = 0;
};

class MdxStore {
public:
    MdxStore(int fd, std::string path, bool readOnly);
    ~MdxStore();

    // Writes the header of a new, tag-less file (create).
    void initialise(std::string_view tableName, uint8_t languageDriver);
    // Inside the opening's read section: the shared lock it holds means no writer is at work, so a
    // write marker in the header it read was left by one that died mid-section.
    void checkMarkerAtOpen();

    // Sessions. Readers take the shared lock for one call; a write section holds the exclusive lock and
    // may nest within one object. A read inside a write section of the same object uses that section.
    void beginRead();
    void endRead();
    void beginWrite();
    void endWrite() noexcept;
    bool writing() const { return writeDepth_ > 0; }
    uint64_t stamp() const; // changes whenever the trees may have changed
    // The stamp read without any lock: a cursor whose cached leaf is still current skips the locked
    // path (a write in progress has not yet published its counter, so the leaf is a sound snapshot).
    uint64_t peekStamp() const;
    void checkLength(); // reads the real file length
    void noteChange() { ++localChanges_; }

    // Blocks (inside a session). Every page number is checked against the file before use.
    void checkPage(uint32_t page, const char* what) const;
    void readBlock(uint32_t page, uint8_t* out);
    // The cached bytes of a block, read in when absent; valid until the next block call of any kind.
    const uint8_t* blockData(uint32_t page);
    bool cached(uint32_t page) const { return cache_.count(page) != 0; }
    bool remote() const { return remote_; }
    // On a network share, the blocks of `pages` not cached yet read into the cache several requests at
    // a time, for a walk about to take them one after the other; pointers outside the file are left
    // for that walk to find. Nothing on a local disk, where each read costs no round trip.
    void readAhead(const std::vector<uint32_t>& pages);
    void writeBlock(uint32_t page, const uint8_t* in);
    // Writes a run of blocks straight to the file, bypassing (and dropping) cached copies.
    void writeBlocksDirect(const std::vector<uint32_t>& pages, const std::vector<uint8_t>& data);
    uint32_t allocate(bool zeroFill = true); // without zeroFill the caller writes the block itself
    void release(uint32_t page);
    uint32_t validPages() const { return validPages_; }

    // Tags.
    const std::vector<TagSlot>& tags() const { return tags_; }
    const std::vector<TagDef>& definitions() const { return defs_; }
    TagGeometry geometry(int tag); // reads and checks the tag header block
    // Writes root, leaf edges and key flag back; pages counts the tag's pages (absolute) or their change.
    void storeGeometry(int tag, const TagGeometry& g, int pages, bool hasKeys, bool absolute = false);
    int addTag(const TagDef& def);

    [[noreturn]] void damaged(const std::string& what) const;
    const std::string& path() const { return path_; }
    bool readOnly() const { return readOnly_; }
    int updatedDate() const; // yyyymmdd of the header's last update, as last read; 0 when unset
    // Several blocks at once, without caching them: the cached copy of a block when there is one, the
    // others read from the file with one read for each run of neighbouring blocks.
    void readBlocksUncached(const std::vector<uint32_t>& pages, uint8_t* out);
    // Inside a session: the header's record of kHdrRowsSeen (nullopt when unknown), and its change
    // (written with the header at the end of the write section).
    std::optional<uint32_t> rowsSeen() const;
    void setRowsSeen(std::optional<uint32_t> rows);
    // A copy of the blocks kept from the last section (or read in the read section open now) and the
    // change counter they belong to; none inside a write section (its blocks may be about to change).
    IndexBlocks blocksRead() const;
    bool interrupted() const { return interrupted_; }
    void clearInterrupted() { interrupted_ = false; }
    void sync();
    // Writes the pending blocks and the header now, inside a write section; throws on failure.
    void flushNow();

private:
    void lock(short type, bool wait);
    void unlock();
    void readHeader();
    void writeHeader();
    void parseTags();
    void flushCache();
    void dropCache();
    void pwriteAll(const uint8_t* data, size_t size, off_t offset);
    void preadAll(uint8_t* data, size_t size, off_t offset) const;
    // Where those bytes lie in the mapping; nullptr when the file is not known to hold them all.
    uint8_t* mapped(off_t offset, size_t size) const;
    void linkTagByName(int index);

    struct CachedBlock {
        Block data;
        bool dirty = false;
    };

    int fd_;
    static constexpr uint64_t kMapWindow = uint64_t(1) << 30;
    uint8_t* map_ = nullptr;
    uint64_t fileBytes_ = 0; // bytes the file is known to hold (last length seen, or written since)
    std::string path_;
    bool remote_ = false; // on a network share
    bool readOnly_;
    int readDepth_ = 0;
    int writeDepth_ = 0;
    bool interrupted_ = false;
    uint64_t localChanges_ = 0;
    uint64_t fileCounter_ = 0;
    uint64_t cacheCounter_ = ~0ULL; // the change counter our cached blocks belong to
    // Enough for the paths of a few tags whose new keys land all over their trees (a bank number
    // tag takes a different leaf at nearly every insert): 2 MB per open index.
    static constexpr size_t kCacheBlocks = 2048;
    uint32_t validPages_ = 0;
    uint32_t filePages_ = 0; // the file length in pages, as last seen
    uint32_t loadedTagCount_ = 0;
    std::array<uint8_t, kHeaderSize> hdr_{};
    std::vector<TagSlot> tags_;
    std::vector<TagDef> defs_;
    std::unordered_map<uint32_t, CachedBlock> cache_;
    std::vector<uint32_t> dirty_; // pages made dirty since the last flush, each once
    bool tablesLoaded_ = false;
    bool tagTableDirty_ = false;
};

// Holds a read session for the length of one call.
class ReadSession {
public:
    explicit ReadSession(MdxStore& s) : s_(s) { s_.beginRead(); }
    ~ReadSession() { s_.endRead(); }
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

private:
    MdxStore& s_;
};

// Holds a write section for the length of one call (nested in a caller's WriteGuard when there is one).
class WriteSession {
public:
    explicit WriteSession(MdxStore& s) : s_(s) { s_.beginWrite(); }
    ~WriteSession() { s_.endWrite(); }
    WriteSession(const WriteSession&) = delete;
    WriteSession& operator=(const WriteSession&) = delete;

private:
    MdxStore& s_;
};

} // namespace morvane::data::mdx
