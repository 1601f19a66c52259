#include "data/mdx/TagScan.h"
#include "lib/ErroDoSistema.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ByteLock.h"
#include "data/DbfFile.h"
#include "data/mdx/MdxStore.h"

namespace morvane::data::mdx {
namespace {

class TagScan {
public:
    explicit TagScan(const std::string& path) : path_(path) {
        fd_ = openRegularFile(path, false);
        if (fd_ < 0) throw Error(cannotOpenMessage(path, errno));
    }
    // Also runs when run() throws, so neither the descriptor nor the lock outlives a failed scan.
    ~TagScan() {
        ::close(fd_); // drops the read lock with it
    }
    TagScan(const TagScan&) = delete;
    TagScan& operator=(const TagScan&) = delete;

    void run(int tag, std::vector<uint32_t>& out, const IndexBlocks* known, std::string* keys) {
        keys_ = keys;
        lockForReading();
        if (known && !known->blocks.empty()) {
            // Under the read lock: no writer of this system is half-way, the counter is final.
            uint8_t counter[8];
            readAt(counter, sizeof counter, kHdrChangeCounter);
            if (get64(counter) == known->changeCounter) known_ = known;
        }
        readTag(tag);
        levels_.resize(size_t(kMaxDepth) + 1);
        levels_[0].resize(kBlockSize);
        readBlocks(&root_, 1, levels_[0].data());
        visit(levels_[0].data(), 0, out);
    }

private:
    [[noreturn]] void damaged(const std::string& what) const {
        throw MdxError("Corrupt index file \"" + path_ + "\": " + what);
    }

    void lockForReading() {
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kLockOffset;
        fl.l_len = 1;
        waitForLock(fd_, [&] {
            for (;;) {
                if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EACCES) return false;
                throw Error("Cannot lock index file \"" + path_ + "\". " +
                            morvane::TextoDoErroDoSistema(errno));
            }
        });
    }

    void read(uint8_t* data, size_t size, uint32_t page) const {
        readAt(data, size, off_t(page) * kPageSize);
    }

    void readAt(uint8_t* data, size_t size, off_t offset) const {
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::pread(fd_, data + done, size - done, offset + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw Error("Error while reading index file \"" + path_ + "\". " +
                            morvane::TextoDoErroDoSistema(errno));
            if (n == 0) damaged("block past the end of the file");
            done += size_t(n);
        }
    }

    const std::vector<uint8_t>* knownBlock(uint32_t page) const {
        if (!known_) return nullptr;
        auto it = known_->blocks.find(page);
        return it == known_->blocks.end() || it->second.size() != kBlockSize ? nullptr : &it->second;
    }

    // Blocks at those pages into `out`, one after the other: those already known copied, the others
    // read with one read for each run of neighbouring blocks.
    void readBlocks(const uint32_t* pages, size_t count, uint8_t* out) const {
        for (size_t i = 0; i < count;) {
            if (const std::vector<uint8_t>* b = knownBlock(pages[i])) {
                std::copy(b->begin(), b->end(), out + i * kBlockSize);
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < count && pages[j] == pages[j - 1] + kPagesPerBlock && !knownBlock(pages[j]))
                ++j;
            read(out + i * kBlockSize, (j - i) * kBlockSize, pages[i]);
            i = j;
        }
    }

    void checkPage(uint32_t page, const char* what) const {
        if (page < kHeaderPages || uint64_t(page) + kPagesPerBlock > filePages_)
            damaged("tag " + name_ + ": " + what + " pointer " + std::to_string(page) +
                    " outside the file (" + std::to_string(filePages_) + " pages)");
        if (page == headerPage_) damaged("tag " + name_ + ": a node points at the tag header");
    }

    // The same header and geometry checks as every reader of the index makes. Only the bytes they
    // need are read: the header's fields before its update date, this tag's entry and the head of its
    // header block. On a share the rest of them would be a few kilobytes for nothing.
    void readTag(int tag) {
        std::array<uint8_t, kHeaderSize> hdr{};
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || uint64_t(st.st_size) < kHeaderSize)
            damaged("the file is shorter than its header");
        if (tag < 0 || tag >= kMaxTags) throw Error("No index tag number " + std::to_string(tag));
        read(hdr.data(), kHdrUpdated, 0);
        const size_t entryAt = kTagTableOffset + size_t(tag) * kTagEntrySize;
        readAt(&hdr[entryAt], kTagEntrySize, off_t(entryAt));
        if (hdr[kHdrVersion] != 2) damaged("unknown version byte " + std::to_string(hdr[kHdrVersion]));
        if (get16(&hdr[kHdrPagesPerBlock]) != kPagesPerBlock || get16(&hdr[kHdrBlockSize]) != kBlockSize)
            damaged("block size other than 1024 bytes");
        if (hdr[kHdrTagEntryLen] != kTagEntrySize) damaged("tag entries are not 32 bytes long");
        const int tags = std::min<int>(get16(&hdr[kHdrTagsInUse]), kMaxTags);
        if (tag < 0 || tag >= tags) throw Error("No index tag number " + std::to_string(tag));
        filePages_ = std::min<uint64_t>(get32(&hdr[kHdrPagesInFile]), uint64_t(st.st_size) / kPageSize);
        const uint8_t* entry = &hdr[kTagTableOffset + size_t(tag) * kTagEntrySize];
        name_.assign(reinterpret_cast<const char*>(entry + kTagName),
                     strnlen(reinterpret_cast<const char*>(entry + kTagName), 11));
        const uint32_t headerPage = get32(entry + kTagHeaderPage);
        checkPage(headerPage, "tag header");
        headerPage_ = headerPage;
        Block b{};
        read(b.data(), kThEntryLength + 2, headerPage_);
        root_ = get32(&b[kThRoot]);
        const uint16_t keyLength = get16(&b[kThKeyLength]);
        keyLength_ = keyLength;
        entryLength_ = get16(&b[kThEntryLength]);
        keysPerBlock_ = get16(&b[kThKeysPerBlock]);
        if (keyLength == 0 || keyLength > 240)
            damaged("tag " + name_ + ": key length " + std::to_string(keyLength));
        if (entryLength_ < keyLength + 4 || entryLength_ > 500)
            damaged("tag " + name_ + ": key entry length " + std::to_string(entryLength_));
        if (keysPerBlock_ < 3 || 8u + uint32_t(keysPerBlock_) * entryLength_ > kBlockSize)
            damaged("tag " + name_ + ": " + std::to_string(keysPerBlock_) + " keys per block");
        checkPage(root_, "root");
        budget_ = filePages_ / kPagesPerBlock + 1;
    }

    // A node's entries in order: a leaf's row numbers, or every subtree of an interior node, its
    // children read first in as few reads as their places allow (a tag built in one go lies in order).
    void visit(const uint8_t* node, size_t depth, std::vector<uint32_t>& out) {
        const uint32_t count = get32(node);
        if (count > keysPerBlock_)
            damaged("tag " + name_ + ": a block holds " + std::to_string(count) + " keys, more than " +
                    std::to_string(keysPerBlock_));
        const size_t slot = 8 + size_t(count) * entryLength_;
        if (slot + 4 > kBlockSize || get32(node + slot) == 0) {
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* entry = node + 8 + size_t(i) * entryLength_;
                out.push_back(get32(entry));
                if (keys_) keys_->append(reinterpret_cast<const char*>(entry + 4), keyLength_);
            }
            return;
        }
        if (depth + 1 >= levels_.size())
            damaged("tag " + name_ + ": the tree is deeper than 40 levels (pointer loop)");
        const size_t children = size_t(count) + 1; // the last one after the last entry
        // Only needed until the children are read, so one list serves every level.
        std::vector<uint32_t>& pages = childPages_;
        pages.resize(children);
        for (size_t i = 0; i < children; ++i) {
            pages[i] = get32(node + 8 + i * entryLength_);
            checkPage(pages[i], "node");
        }
        if (budget_ < children) damaged("tag " + name_ + ": more nodes than the file holds (pointer loop)");
        budget_ -= children;
        std::vector<uint8_t>& blocks = levels_[depth + 1];
        blocks.resize(children * kBlockSize);
        readBlocks(pages.data(), children, blocks.data());
        for (size_t i = 0; i < children; ++i)
            visit(&blocks[i * kBlockSize], depth + 1, out);
    }

    std::string path_;
    int fd_ = -1;
    std::string name_;
    uint64_t filePages_ = 0; // pages the file holds, as its header and its length both say
    uint32_t headerPage_ = 0;
    uint32_t root_ = 0;
    uint16_t keyLength_ = 0;
    uint16_t entryLength_ = 0;
    uint16_t keysPerBlock_ = 0;
    std::string* keys_ = nullptr;              // where the keys go too, when wanted
    uint64_t budget_ = 0;                      // nodes a walk may still read
    std::vector<std::vector<uint8_t>> levels_; // the children of the node being walked, per level
    std::vector<uint32_t> childPages_;
    const IndexBlocks* known_ = nullptr; // blocks not to read again, when still current
};

} // namespace

void appendTagRecNos(const std::string& mdxPath, int tag, std::vector<uint32_t>& out,
                     const IndexBlocks* known, std::string* keys) {
    TagScan(mdxPath).run(tag, out, known, keys);
}

} // namespace morvane::data::mdx
