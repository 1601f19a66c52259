#include "data/mdx/MdxStore.h"
#include "lib/ErroDoSistema.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ByteLock.h"
#include "data/SharedMapping.h"
#include "data/TaskThreads.h"
#include "data/WriteFailure.h"

namespace morvane::data::mdx {

namespace {

void putDate(uint8_t* p) {
    // Every write section stamps the header: the local date is worked out once per second, not once
    // per appended row.
    thread_local std::time_t last = -1;
    thread_local uint8_t date[3];
    std::time_t now = std::time(nullptr);
    if (now != last) {
        std::tm tm{};
        localtime_r(&now, &tm);
        date[0] = uint8_t(tm.tm_year);
        date[1] = uint8_t(tm.tm_mon + 1);
        date[2] = uint8_t(tm.tm_mday);
        last = now;
    }
    std::memcpy(p, date, 3);
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

MdxStore::MdxStore(int fd, std::string path, bool readOnly)
    : fd_(fd), path_(std::move(path)), readOnly_(readOnly) {
    // A system call costs more than the key insert itself, and an append touches the header and a
    // block of every tag: the first part of the file is reached through a shared mapping instead
    // (the same page cache pread and pwrite use, so other programs see exactly the same bytes, in
    // the same order). Only bytes the file is known to hold are touched through it; the file only
    // grows through pwrite, which reports a full disk.
    bool local = false;
    map_ = mapFileStart(fd_, kMapWindow, !readOnly_, local);
    remote_ = !local;
}

MdxStore::~MdxStore() {
    unmapFileStart(map_, kMapWindow);
    if (fd_ >= 0) ::close(fd_);
}

uint8_t* MdxStore::mapped(off_t offset, size_t size) const {
    if (!map_ || offset < 0 || uint64_t(offset) + size > std::min<uint64_t>(fileBytes_, kMapWindow))
        return nullptr;
    return map_ + offset;
}

void MdxStore::damaged(const std::string& what) const {
    throw MdxError("Corrupt index file \"" + path_ + "\": " + what);
}

void MdxStore::preadAll(uint8_t* data, size_t size, off_t offset) const {
    if (const uint8_t* m = mapped(offset, size)) {
        std::memcpy(data, m, size);
        return;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd_, data + done, size - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error("Error while reading index file \"" + path_ + "\". " +
                        morvane::TextoDoErroDoSistema(errno));
        }
        if (n == 0) damaged("block past the end of the file");
        done += size_t(n);
    }
}

void MdxStore::pwriteAll(const uint8_t* data, size_t size, off_t offset) {
    if (uint8_t* m = mapped(offset, size)) {
        std::memcpy(m, data, size);
        return;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, data + done, size - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw WriteFailed(indexWriteFailedMessage(path_, err), err);
        }
        done += size_t(n);
    }
    fileBytes_ = std::max<uint64_t>(fileBytes_, uint64_t(offset) + size);
}

// ---- locks ------------------------------------------------------------------------------------------

void MdxStore::lock(short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockOffset;
    fl.l_len = 1;
    // A wait is bounded and told (ByteLock.h): a lock another machine left would hold every writer.
    const auto attempt = [&] {
        for (;;) {
            if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
            if (errno == EINTR) continue;
            if (wait && (errno == EAGAIN || errno == EACCES)) return false;
            throw Error("Cannot lock index file \"" + path_ + "\". " + morvane::TextoDoErroDoSistema(errno));
        }
    };
    waitForLock(fd_, attempt);
}

void MdxStore::unlock() {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockOffset;
    fl.l_len = 1;
    ::fcntl(fd_, F_OFD_SETLK, &fl);
}

// ---- header -----------------------------------------------------------------------------------------

namespace {
// Tag header blocks as far apart as this (in blocks) are read with one request.
constexpr uint32_t kTagHeadersReadTogether = 8;
// Blocks a read ahead asks for at once.
constexpr size_t kReadsAheadAtOnce = 8;
} // namespace

void MdxStore::readHeader() {
    // Page 0 holds every field that changes; the tag table behind it only changes with the tag count,
    // and is read with page 0 the first time (on a share each read is a round trip).
    preadAll(hdr_.data(), tablesLoaded_ ? kPageSize : kHeaderSize, 0);
    if (hdr_[kHdrVersion] != 2) damaged("unknown version byte " + std::to_string(hdr_[kHdrVersion]));
    if (get16(&hdr_[kHdrPagesPerBlock]) != kPagesPerBlock || get16(&hdr_[kHdrBlockSize]) != kBlockSize)
        damaged("block size other than 1024 bytes");
    if (hdr_[kHdrTagEntryLen] != kTagEntrySize) damaged("tag entries are not 32 bytes long");
    if (get16(&hdr_[kHdrTagsInUse]) > kMaxTags) damaged("more than 47 tags");
    uint32_t headerPages = get32(&hdr_[kHdrPagesInFile]);
    if (headerPages < kHeaderPages) damaged("page count smaller than the header");
    // Pointers are checked against the smaller of the header's count and the real file length, so
    // that a hostile count can neither send a walk on for ever nor size a table by it.
    if (headerPages > filePages_) checkLength();
    validPages_ = std::min(headerPages, filePages_);
    fileCounter_ = get64(&hdr_[kHdrChangeCounter]);
    // Blocks kept from our own last session stay good while nobody else has published a change since
    // and no dead writer left half-written blocks behind.
    if (fileCounter_ != cacheCounter_ || hdr_[kHdrWriteMarker] != 0) dropCache();
    if (!tablesLoaded_ || get16(&hdr_[kHdrTagsInUse]) != loadedTagCount_) {
        if (tablesLoaded_) preadAll(&hdr_[kPageSize], kHeaderSize - kPageSize, kPageSize);
        tablesLoaded_ = true;
        parseTags();
    }
}

uint64_t MdxStore::peekStamp() const {
    if (writeDepth_ > 0 || readDepth_ > 0) return stamp();
    uint8_t b[8];
    if (const uint8_t* m = mapped(kHdrChangeCounter, 8))
        std::memcpy(b, m, 8);
    else if (::pread(fd_, b, 8, kHdrChangeCounter) != 8)
        return ~0ULL;
    return get64(b) * 0x100000001ULL + localChanges_;
}

void MdxStore::checkLength() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw Error("Cannot read index file \"" + path_ + "\". " + morvane::TextoDoErroDoSistema(errno));
    fileBytes_ = uint64_t(st.st_size);
    if (uint64_t(st.st_size) < kHeaderSize) damaged("the file is shorter than its header");
    filePages_ = uint32_t(std::min<uint64_t>(uint64_t(st.st_size) / kPageSize, 0xFFFFFFF0ULL));
}

void MdxStore::writeHeader() {
    pwriteAll(hdr_.data(), tagTableDirty_ ? kHeaderSize : kPageSize, 0);
    tagTableDirty_ = false;
}

void MdxStore::parseTags() {
    uint32_t count = get16(&hdr_[kHdrTagsInUse]);
    // The tags' header blocks lie close together in a file this system made (each tag's header is
    // followed by its first key block): read into the cache at once when they lie within a few blocks
    // and none is there yet.
    uint32_t lowest = UINT32_MAX, highest = 0;
    bool anyCached = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t page = get32(&hdr_[kTagTableOffset + i * kTagEntrySize] + kTagHeaderPage);
        checkPage(page, "tag header");
        lowest = std::min(lowest, page);
        highest = std::max(highest, page);
        anyCached = anyCached || cache_.count(page) != 0;
    }
    if (count > 1 && !anyCached && highest - lowest <= kTagHeadersReadTogether * kPagesPerBlock &&
        cache_.size() + count < kCacheBlocks) {
        std::vector<uint8_t> together(size_t(highest - lowest + kPagesPerBlock) * kPageSize);
        preadAll(together.data(), together.size(), off_t(lowest) * kPageSize);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t page = get32(&hdr_[kTagTableOffset + i * kTagEntrySize] + kTagHeaderPage);
            std::memcpy(cache_[page].data.data(), &together[size_t(page - lowest) * kPageSize], kBlockSize);
        }
    }
    std::vector<TagSlot> tags;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = &hdr_[kTagTableOffset + i * kTagEntrySize];
        TagSlot slot;
        slot.headerPage = get32(e + kTagHeaderPage);
        const char* name = reinterpret_cast<const char*>(e + kTagName);
        slot.def.name.assign(name, strnlen(name, 11));
        checkPage(slot.headerPage, "tag header");
        Block b;
        readBlock(slot.headerPage, b.data());
        const char* expr = reinterpret_cast<const char*>(&b[kThExpression]);
        slot.def.expression.assign(expr, strnlen(expr, kThExpressionMax));
        slot.def.keyLength = get16(&b[kThKeyLength]);
        tags.push_back(std::move(slot));
    }
    tags_ = std::move(tags);
    defs_.clear();
    for (const TagSlot& t : tags_)
        defs_.push_back(t.def);
    loadedTagCount_ = count;
    for (size_t i = 0; i < tags_.size(); ++i)
        geometry(int(i)); // checks every tag header once
}

void MdxStore::initialise(std::string_view tableName, uint8_t languageDriver) {
    hdr_.fill(0);
    hdr_[kHdrVersion] = 2;
    putDate(&hdr_[kHdrCreated]);
    std::memcpy(&hdr_[kHdrName], tableName.data(), std::min<size_t>(tableName.size(), 16));
    put16(&hdr_[kHdrPagesPerBlock], kPagesPerBlock);
    put16(&hdr_[kHdrBlockSize], kBlockSize);
    hdr_[kHdrProduction] = 1;
    hdr_[kHdrTagSlots] = 48;
    hdr_[kHdrTagEntryLen] = kTagEntrySize;
    hdr_[kHdrLanguage] = languageDriver;
    put32(&hdr_[kHdrPagesInFile], kHeaderPages);
    putDate(&hdr_[kHdrUpdated]);
    hdr_[kHdrByte529] = 1;
    tagTableDirty_ = true;
    writeHeader();
    validPages_ = kHeaderPages;
    filePages_ = kHeaderPages;
    loadedTagCount_ = 0;
    tablesLoaded_ = true;
}

void MdxStore::checkMarkerAtOpen() {
    // The marker only means something when no writer is at work right now: read under the shared
    // lock, with the rest of the header (one request rather than three more).
    if (readDepth_ > 0 && hdr_[kHdrWriteMarker] != 0) interrupted_ = true;
}

// ---- sessions ---------------------------------------------------------------------------------------

void MdxStore::beginRead() {
    if (writeDepth_ > 0 || readDepth_++ > 0) return;
    try {
        lock(F_RDLCK, true);
        readHeader();
    } catch (...) {
        readDepth_ = 0;
        dropCache();
        unlock();
        throw;
    }
}

void MdxStore::endRead() {
    if (writeDepth_ > 0 || --readDepth_ > 0) return;
    cacheCounter_ = fileCounter_;
    unlock();
}

void MdxStore::beginWrite() {
    if (writeDepth_++ > 0) return;
    try {
        if (readOnly_) throw Error("Cannot modify a read-only dataset");
        lock(F_WRLCK, true);
        readHeader();
        if (hdr_[kHdrWriteMarker] != 0) interrupted_ = true;
        hdr_[kHdrWriteMarker] = 1;
        pwriteAll(&hdr_[kHdrWriteMarker], 1, kHdrWriteMarker);
    } catch (...) {
        writeDepth_ = 0;
        dropCache();
        unlock();
        throw;
    }
}

void MdxStore::flushNow() {
    flushCache();
    put64(&hdr_[kHdrChangeCounter], ++fileCounter_);
    putDate(&hdr_[kHdrUpdated]);
    writeHeader();
}

void MdxStore::endWrite() noexcept {
    if (--writeDepth_ > 0) return;
    try {
        // A writer that found the marker of a dead one leaves it set until the tags were rebuilt, so
        // every other user of the file learns of it too.
        hdr_[kHdrWriteMarker] = interrupted_ ? 1 : 0;
        flushNow();
        cacheCounter_ = fileCounter_;
    } catch (...) {
        // The marker stays set in the file: the next writer will rebuild.
        dropCache();
    }
    unlock();
}

std::optional<uint32_t> MdxStore::rowsSeen() const {
    const uint32_t v = get32(&hdr_[kHdrRowsSeen]);
    if (v == 0) return std::nullopt;
    return v - 1;
}

void MdxStore::setRowsSeen(std::optional<uint32_t> rows) {
    put32(&hdr_[kHdrRowsSeen], rows && *rows < 0xFFFFFFFFu ? *rows + 1 : 0);
}

int MdxStore::updatedDate() const {
    const uint8_t* u = &hdr_[kHdrUpdated];
    if (u[1] < 1 || u[1] > 12 || u[2] < 1 || u[2] > 31) return 0;
    return (1900 + u[0]) * 10000 + u[1] * 100 + u[2];
}

uint64_t MdxStore::stamp() const {
    return fileCounter_ * 0x100000001ULL + localChanges_;
}

void MdxStore::sync() {
    if (::fsync(fd_) != 0) {
        const int err = errno;
        throw WriteFailed(writeFailedMessage(path_, err), err);
    }
}

// ---- blocks -----------------------------------------------------------------------------------------

void MdxStore::checkPage(uint32_t page, const char* what) const {
    if (page < kHeaderPages || uint64_t(page) + kPagesPerBlock > validPages_)
        damaged(std::string(what) + " pointer " + std::to_string(page) + " outside the file (" +
                std::to_string(validPages_) + " pages)");
}

const uint8_t* MdxStore::blockData(uint32_t page) {
    auto it = cache_.find(page);
    if (it != cache_.end()) return it->second.data.data();
    checkPage(page, "block");
    if (cache_.size() >= kCacheBlocks) flushCache();
    CachedBlock& c = cache_[page];
    try {
        preadAll(c.data.data(), kBlockSize, off_t(page) * kPageSize);
    } catch (...) {
        cache_.erase(page);
        throw;
    }
    return c.data.data();
}

void MdxStore::readAhead(const std::vector<uint32_t>& pages) {
    if (!remote_) return;
    std::vector<uint32_t> wanted;
    for (const uint32_t page : pages)
        if (page >= kHeaderPages && uint64_t(page) + kPagesPerBlock <= validPages_ && !cache_.count(page) &&
            std::find(wanted.begin(), wanted.end(), page) == wanted.end())
            wanted.push_back(page);
    if (wanted.size() < 2 || cache_.size() + wanted.size() >= kCacheBlocks) return;
    std::vector<Block> blocks(wanted.size());
    std::vector<char> read(wanted.size(), 0);
    runTasks(wanted.size(), unsigned(std::min<size_t>(wanted.size(), kReadsAheadAtOnce)), [&] {
        return [&](size_t i) {
            try {
                preadAll(blocks[i].data(), kBlockSize, off_t(wanted[i]) * kPageSize);
                read[i] = 1;
            } catch (const std::exception&) {
                // Left for the walk that needs the block: it reads it again and says what is wrong.
            }
        };
    });
    for (size_t i = 0; i < wanted.size(); ++i)
        if (read[i]) cache_[wanted[i]].data = blocks[i];
}

void MdxStore::readBlocksUncached(const std::vector<uint32_t>& pages, uint8_t* out) {
    // Plain reads, not the mapping: the kernel's sequential copy of a run beats touching its pages
    // one by one through a mapping this process has not touched yet.
    size_t i = 0;
    while (i < pages.size()) {
        checkPage(pages[i], "block");
        if (auto it = cache_.find(pages[i]); it != cache_.end()) {
            std::memcpy(out + i * kBlockSize, it->second.data.data(), kBlockSize);
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < pages.size() && pages[j] == pages[j - 1] + kPagesPerBlock && !cache_.count(pages[j]))
            checkPage(pages[j++], "block");
        const size_t size = (j - i) * kBlockSize;
        const off_t offset = off_t(pages[i]) * kPageSize;
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::pread(fd_, out + i * kBlockSize + done, size - done, offset + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw Error("Error while reading index file \"" + path_ + "\". " +
                            morvane::TextoDoErroDoSistema(errno));
            if (n == 0) damaged("block past the end of the file");
            done += size_t(n);
        }
        i = j;
    }
}

IndexBlocks MdxStore::blocksRead() const {
    IndexBlocks out;
    if (writeDepth_ > 0 || !dirty_.empty()) return out;
    // Inside a read section the blocks are those of the header read at its start.
    out.changeCounter = readDepth_ > 0 ? fileCounter_ : cacheCounter_;
    for (const auto& [page, c] : cache_)
        out.blocks.emplace(page, std::vector<uint8_t>(c.data.begin(), c.data.end()));
    return out;
}

void MdxStore::readBlock(uint32_t page, uint8_t* out) {
    std::memcpy(out, blockData(page), kBlockSize);
}

void MdxStore::writeBlock(uint32_t page, const uint8_t* in) {
    checkPage(page, "block");
    auto it = cache_.find(page);
    if (it == cache_.end()) {
        if (cache_.size() >= kCacheBlocks) flushCache();
        it = cache_.try_emplace(page).first;
    }
    CachedBlock& c = it->second;
    std::memcpy(c.data.data(), in, kBlockSize);
    if (!c.dirty) dirty_.push_back(page);
    c.dirty = true;
}

void MdxStore::dropCache() {
    cache_.clear();
    dirty_.clear();
}

void MdxStore::flushCache() {
    // Only the blocks this section changed are visited: the cache itself may hold thousands.
    // Neighbouring blocks (new leaves of several tags often lie side by side) go out in one write.
    std::sort(dirty_.begin(), dirty_.end());
    std::vector<uint8_t> run;
    std::vector<CachedBlock*> inRun;
    uint32_t runStart = 0;
    auto writeRun = [&] {
        if (run.empty()) return;
        pwriteAll(run.data(), run.size(), off_t(runStart) * kPageSize);
        for (CachedBlock* c : inRun)
            c->dirty = false; // only once they are in the file
        run.clear();
        inRun.clear();
    };
    for (uint32_t page : dirty_) {
        auto it = cache_.find(page);
        if (it == cache_.end() || !it->second.dirty) continue; // written directly since
        // A block the file already holds goes straight into the mapping, without gathering a run.
        if (uint8_t* m = mapped(off_t(page) * kPageSize, kBlockSize)) {
            writeRun();
            std::memcpy(m, it->second.data.data(), kBlockSize);
            it->second.dirty = false;
            continue;
        }
        if (run.empty() || page != runStart + uint32_t(inRun.size()) * kPagesPerBlock) {
            writeRun();
            runStart = page;
        }
        run.insert(run.end(), it->second.data.begin(), it->second.data.end());
        inRun.push_back(&it->second);
    }
    writeRun();
    dirty_.clear();
    if (cache_.size() >= kCacheBlocks) cache_.clear();
}

void MdxStore::writeBlocksDirect(const std::vector<uint32_t>& pages, const std::vector<uint8_t>& data) {
    size_t i = 0;
    while (i < pages.size()) {
        size_t j = i + 1;
        while (j < pages.size() && pages[j] == pages[j - 1] + kPagesPerBlock && j - i < 1024)
            ++j;
        for (size_t k = i; k < j; ++k) {
            checkPage(pages[k], "block");
            cache_.erase(pages[k]);
        }
        pwriteAll(&data[i * kBlockSize], (j - i) * kBlockSize, off_t(pages[i]) * kPageSize);
        i = j;
    }
}

uint32_t MdxStore::allocate(bool zeroFill) {
    uint32_t first = get32(&hdr_[kHdrFirstFree]);
    uint32_t avail = get32(&hdr_[kHdrBlocksFree]);
    if (first != 0 && avail > 0 && first >= kHeaderPages && uint64_t(first) + kPagesPerBlock <= validPages_) {
        Block b;
        readBlock(first, b.data());
        uint32_t next = get32(&b[4]);
        if (next != 0 && (next < kHeaderPages || uint64_t(next) + kPagesPerBlock > validPages_)) next = 0;
        put32(&hdr_[kHdrFirstFree], next);
        put32(&hdr_[kHdrBlocksFree], next == 0 ? 0 : avail - 1);
        if (zeroFill) {
            b.fill(0);
            writeBlock(first, b.data());
        } else {
            cache_.erase(first);
        }
        return first;
    }
    // An unusable free list is dropped: its blocks are lost, the file stays sound.
    put32(&hdr_[kHdrFirstFree], 0);
    put32(&hdr_[kHdrBlocksFree], 0);
    uint32_t page = validPages_; // past the last block both the header and the file know of
    if (uint64_t(page) + kPagesPerBlock > 0xFFFFFFF0ULL) throw Error("Index file \"" + path_ + "\" is full.");
    put32(&hdr_[kHdrPagesInFile], page + kPagesPerBlock);
    validPages_ = page + kPagesPerBlock;
    filePages_ = std::max(filePages_, validPages_);
    if (zeroFill) {
        Block b{};
        writeBlock(page, b.data());
    }
    return page;
}

void MdxStore::release(uint32_t page) {
    // A free block holds no keys; its second word links to the next free block.
    Block b{};
    put32(&b[4], get32(&hdr_[kHdrFirstFree]));
    writeBlock(page, b.data());
    put32(&hdr_[kHdrFirstFree], page);
    put32(&hdr_[kHdrBlocksFree], get32(&hdr_[kHdrBlocksFree]) + 1);
}

// ---- tags -------------------------------------------------------------------------------------------

TagGeometry MdxStore::geometry(int tag) {
    if (tag < 0 || size_t(tag) >= tags_.size()) throw Error("No index tag number " + std::to_string(tag));
    TagGeometry g;
    g.headerPage = tags_[size_t(tag)].headerPage;
    checkPage(g.headerPage, "tag header");
    const uint8_t* b = blockData(g.headerPage);
    g.root = get32(&b[kThRoot]);
    g.keyLength = get16(&b[kThKeyLength]);
    g.entryLength = get16(&b[kThEntryLength]);
    g.keysPerBlock = get16(&b[kThKeysPerBlock]);
    g.leftLeaf = get32(&b[kThLeftLeaf]);
    g.rightLeaf = get32(&b[kThRightLeaf]);
    const std::string& name = tags_[size_t(tag)].def.name;
    if (g.keyLength == 0 || g.keyLength > 240)
        damaged("tag " + name + ": key length " + std::to_string(g.keyLength));
    if (g.entryLength < g.keyLength + 4 || g.entryLength > 500)
        damaged("tag " + name + ": key entry length " + std::to_string(g.entryLength));
    if (g.keysPerBlock < 3 || 8u + uint32_t(g.keysPerBlock) * g.entryLength > kBlockSize)
        damaged("tag " + name + ": " + std::to_string(g.keysPerBlock) + " keys per block");
    checkPage(g.root, "root");
    if (g.root == g.headerPage) damaged("tag " + name + ": root is the tag header");
    return g;
}

void MdxStore::storeGeometry(int tag, const TagGeometry& g, int pages, bool hasKeys, bool absolute) {
    const uint8_t* cached = blockData(g.headerPage);
    const uint32_t pagesUsed =
        uint32_t(absolute ? int64_t(pages) : int64_t(get32(&cached[kThPagesUsed])) + pages);
    const uint8_t keysFlag = hasKeys ? 1 : 0;
    // The serial number tells other programs that the tag changed its shape; plain key changes
    // inside existing blocks leave the tag header alone, which keeps a key insert to one block write
    // (and the header block is not even copied then).
    const bool changed = get32(&cached[kThRoot]) != g.root || get32(&cached[kThPagesUsed]) != pagesUsed ||
                         get32(&cached[kThLeftLeaf]) != g.leftLeaf ||
                         get32(&cached[kThRightLeaf]) != g.rightLeaf || cached[kThHasKeys] != keysFlag;
    if (!absolute && !changed) {
        noteChange();
        return;
    }
    Block b;
    std::memcpy(b.data(), cached, kBlockSize);
    put32(&b[kThRoot], g.root);
    put32(&b[kThPagesUsed], pagesUsed);
    put32(&b[kThLeftLeaf], g.leftLeaf);
    put32(&b[kThRightLeaf], g.rightLeaf);
    b[kThHasKeys] = keysFlag;
    b[kThSerial] = uint8_t(b[kThSerial] + 1);
    writeBlock(g.headerPage, b.data());
    (void)tag;
    noteChange();
}

// The tag entries form a binary tree ordered by name: each new entry hangs below the last entry
// on its path, left when its name sorts first. Entry numbers in the links count from 1.
void MdxStore::linkTagByName(int index) {
    auto entry = [&](int i) { return &hdr_[kTagTableOffset + uint32_t(i) * kTagEntrySize]; };
    auto name = [&](int i) {
        const char* n = reinterpret_cast<const char*>(entry(i) + kTagName);
        return std::string(n, strnlen(n, 11));
    };
    if (index == 0) return;
    std::string mine = name(index);
    int at = 0;
    for (int guard = 0; guard < kMaxTags; ++guard) {
        bool left = mine < name(at);
        uint8_t* link = entry(at) + (left ? kTagLeft : kTagRight);
        if (*link == 0 || *link > index) {
            *link = uint8_t(index + 1);
            entry(index)[kTagParent] = uint8_t(at + 1);
            return;
        }
        at = *link - 1;
    }
}

int MdxStore::addTag(const TagDef& def) {
    std::string name = upper(def.name);
    if (name.empty() || name.size() > 10) throw Error("Invalid index tag name \"" + def.name + "\"");
    for (const TagSlot& t : tags_)
        if (upper(t.def.name) == name) throw Error("Index tag \"" + name + "\" already exists");
    int index = int(get16(&hdr_[kHdrTagsInUse]));
    if (index >= kMaxTags) throw Error("Index file \"" + path_ + "\" holds 47 tags already");
    uint32_t entryLength = (uint32_t(def.keyLength) + 4 + 3) / 4 * 4;
    if (def.keyLength == 0 || def.keyLength > 100) throw Error("Invalid key length for tag " + name);
    std::string expr = upper(def.expression).substr(0, kThExpressionMax - 1);

    uint32_t headerPage = allocate();
    uint32_t root = allocate();
    Block b{};
    put32(&b[kThRoot], root);
    put32(&b[kThPagesUsed], 2 * kPagesPerBlock);
    b[kThKeyFormat] = 0x10;
    b[kThKeyType] = 'C';
    put16(&b[kThKeyLength], def.keyLength);
    put16(&b[kThKeysPerBlock], (kBlockSize - 8) / entryLength);
    put16(&b[kThSecondaryType], 0);
    put16(&b[kThEntryLength], entryLength);
    b[kThSerial] = 0;
    b[kThUnique] = 0;
    std::memcpy(&b[kThExpression], expr.data(), expr.size());
    b[kThHasFilter] = 0;
    b[kThHasKeys] = 0;
    put32(&b[kThLeftLeaf], root);
    put32(&b[kThRightLeaf], root);
    writeBlock(headerPage, b.data());
    Block empty{};
    writeBlock(root, empty.data());

    uint8_t* e = &hdr_[kTagTableOffset + uint32_t(index) * kTagEntrySize];
    std::memset(e, 0, kTagEntrySize);
    put32(e + kTagHeaderPage, headerPage);
    std::memcpy(e + kTagName, name.data(), name.size());
    e[kTagKeyFormat] = 0x10;
    e[kTagByte19] = 0x02;
    e[kTagKeyType] = 'C';
    linkTagByName(index);
    put16(&hdr_[kHdrTagsInUse], uint32_t(index + 1));
    tagTableDirty_ = true;
    TagSlot slot;
    slot.def = TagDef{name, expr, def.keyLength};
    slot.headerPage = headerPage;
    tags_.push_back(slot);
    defs_.push_back(slot.def);
    loadedTagCount_ = uint32_t(tags_.size());
    noteChange();
    return index;
}

} // namespace morvane::data::mdx
