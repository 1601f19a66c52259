#include "data/LookupFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "data/ByteLock.h"
#include "data/FieldText.h"
#include "data/FullIo.h"

namespace morvane::data {

static_assert(std::endian::native == std::endian::little, "the look-up file is written little-endian");

namespace {

constexpr char kMagic[8] = {'M', 'V', 'L', 'O', 'O', 'K', 'U', 'P'};
constexpr uint32_t kVersion = 1;
constexpr uint64_t kSlotsOffset = 4096; // the header's page; the slots start on the next one
constexpr size_t kPageBytes = 4096;
constexpr uint32_t kMinSlotBits = 10;
constexpr uint32_t kMaxSlotBits = 31;
// A rebuild waits this long to write the file (giving up costs a pass over the rows later); readers
// give up sooner and read the rows. A write of a row waits as long as it takes.
constexpr int kWriterWaitMs = 10000;
constexpr int kReaderWaitMs = 2000;

struct Slot {
    uint32_t tag = 0;   // the hash's high half
    uint32_t recno = 0; // 0: empty
};
static_assert(sizeof(Slot) == 8);

// Whole or nothing: a short read is a file cut short.
bool readAll(int fd, void* data, size_t size, uint64_t offset) {
    return preadFull(fd, data, size, offset) == ssize_t(size);
}

// The inode number is not compared: a share client may number the file itself, so two machines see
// one register under different numbers, and each would take the other's writes for a foreign
// program's and read every row again. Size and both times still change with any write.
bool sameState(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs;
}

bool recordedLater(const FileStamp& recorded, const FileStamp& seen) {
    return recorded.mtimeNs > seen.mtimeNs || recorded.ctimeNs > seen.ctimeNs || recorded.size > seen.size;
}

// The table's stamp once the client shows anything newer than `seen`, or `seen` when nothing newer
// comes within the longest attribute cache we expect.
FileStamp freshStamp(const DbfFile& table, const FileStamp& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const FileStamp now = table.stamp();
        if (now != FileStamp{} && !sameState(now, seen)) return now;
    }
    return seen;
}

uint32_t tagOf(uint64_t hash) {
    return uint32_t(hash >> 32);
}

} // namespace

struct LookupFile::Header {
    char magic[8] = {};
    uint32_t version = 0;
    uint32_t fieldOffset = 0;
    uint32_t fieldLength = 0;
    uint32_t rowLength = 0;
    uint32_t slotBits = 0;
    uint32_t used = 0;
    uint32_t rows = 0;
    uint32_t current = 0; // 1: every row of a table of the stamp below has its entry
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t inode = 0;

    uint64_t slots() const { return uint64_t(1) << slotBits; }
    FileStamp stamp() const { return {size, mtimeNs, ctimeNs, inode}; }
    void setStamp(const FileStamp& s) {
        size = s.size;
        mtimeNs = s.mtimeNs;
        ctimeNs = s.ctimeNs;
        inode = s.inode;
    }
};

uint64_t LookupFile::hashOf(std::string_view stored) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : stored) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

LookupFile::LookupFile(std::string path, DbfFile& table, int fieldIndex, bool readOnly)
    : path_(std::move(path)), table_(table), field_(table.fields().at(size_t(fieldIndex))),
      readOnly_(readOnly) {
    // The folder as it is now, beside the table just opened: a share unmounted later leaves an empty
    // local folder under the same name, and the file must not be made there.
    const size_t slash = path_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    dirFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

LookupFile::~LookupFile() {
    if (fd_ >= 0) ::close(fd_);
    if (dirFd_ >= 0) ::close(dirFd_);
}

bool LookupFile::openFile(bool create) {
    if (fd_ >= 0) return true;
    if (readOnly_ && missing_) return false;
    int flags = (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (create && !readOnly_) flags |= O_CREAT;
    if (dirFd_ < 0) return false;
    fd_ = ::openat(dirFd_, name_.c_str(), flags, 0666);
    if (fd_ < 0) {
        missing_ = errno == ENOENT;
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool LookupFile::lock(bool exclusive, bool untilHad) {
    try {
        return lockBytesRetrying(fd_, 0, 1, exclusive ? LockKind::Exclusive : LockKind::Shared,
                                 untilHad    ? -1
                                 : exclusive ? kWriterWaitMs
                                             : kReaderWaitMs);
    } catch (const std::exception&) {
        return false;
    }
}

void LookupFile::unlock() {
    try {
        unlockBytes(fd_, 0, 1);
    } catch (const std::exception&) {
    }
}

std::optional<LookupFile::Header> LookupFile::readHeader() {
    Header h;
    if (!readAll(fd_, &h, sizeof h, 0)) return std::nullopt;
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion) return std::nullopt;
    if (h.slotBits < kMinSlotBits || h.slotBits > kMaxSlotBits) return std::nullopt;
    return h;
}

bool LookupFile::currentHeader(Header& header) {
    std::optional<Header> h = readHeader();
    if (!h || h->current != 1) return false;
    if (h->fieldOffset != field_.offset || h->fieldLength != field_.length ||
        h->rowLength != table_.rowLength())
        return false;
    const FileStamp then = h->stamp();
    FileStamp now = table_.stamp();
    if (now == FileStamp{}) return false;
    // Recorded by another machine after a write our share client does not show yet: it keeps a
    // file's attributes for a moment (a second, commonly). Waiting that out costs less than reading
    // every row again.
    if (!sameState(then, now) && recordedLater(then, now)) now = freshStamp(table_, now);
    if (!sameState(then, now)) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || uint64_t(st.st_size) < kSlotsOffset + h->slots() * sizeof(Slot))
        return false;
    header = *h;
    return true;
}

void LookupFile::writeHeader(const Header& header) {
    if (!pwriteFull(fd_, &header, sizeof header, 0)) throw std::runtime_error("look-up file not written");
}

bool LookupFile::current() {
    if (!openFile(false) || !lock(false)) return false;
    Header header;
    const bool answer = currentHeader(header);
    unlock();
    return answer;
}

uint64_t LookupFile::hashOfRow(const char* row) const {
    return hashOf(trimStored(std::string_view(row + field_.offset, field_.length)));
}

std::optional<std::vector<uint32_t>> LookupFile::candidates(const std::vector<std::string_view>& stored) {
    if (!openFile(false)) return std::nullopt;
    if (!lock(false)) return std::nullopt;
    struct Unlock {
        LookupFile& f;
        ~Unlock() { f.unlock(); }
    } unlockAtEnd{*this};
    Header header;
    if (!currentHeader(header)) return std::nullopt;
    const uint64_t mask = header.slots() - 1;
    constexpr uint64_t kSlotsPerPage = kPageBytes / sizeof(Slot);
    std::map<uint64_t, std::vector<Slot>> pages; // read once per call, however many texts probe them
    auto slotAt = [&](uint64_t pos) -> const Slot* {
        const uint64_t page = pos / kSlotsPerPage;
        auto it = pages.find(page);
        if (it == pages.end()) {
            const uint64_t count = std::min(kSlotsPerPage, header.slots() - page * kSlotsPerPage);
            std::vector<Slot> slots(count);
            if (!readAll(fd_, slots.data(), count * sizeof(Slot), kSlotsOffset + page * kPageBytes))
                return nullptr;
            it = pages.emplace(page, std::move(slots)).first;
        }
        return &it->second[pos % kSlotsPerPage];
    };
    std::vector<uint32_t> out;
    for (const std::string_view text : stored) {
        const uint64_t hash = hashOf(text);
        uint64_t pos = hash & mask;
        for (uint64_t probes = 0;; ++probes) {
            if (probes > mask) return std::nullopt; // full of entries: never written so
            const Slot* s = slotAt(pos);
            if (!s) return std::nullopt;
            if (s->recno == 0) break;
            if (s->tag == tagOf(hash)) out.push_back(s->recno);
            pos = (pos + 1) & mask;
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool LookupFile::insertEntry(Header& header, uint64_t hash, uint32_t recno) {
    if (uint64_t(header.used) + 1 > header.slots() / 10 * 7) return false; // too full: rebuilt larger
    const uint64_t mask = header.slots() - 1;
    uint64_t pos = hash & mask;
    for (uint64_t probes = 0; probes <= mask; ++probes, pos = (pos + 1) & mask) {
        Slot s;
        if (!readAll(fd_, &s, sizeof s, kSlotsOffset + pos * sizeof(Slot))) return false;
        if (s.recno == recno && s.tag == tagOf(hash)) return true;
        if (s.recno != 0) continue;
        s = {tagOf(hash), recno};
        if (!pwriteFull(fd_, &s, sizeof s, kSlotsOffset + pos * sizeof(Slot))) return false;
        ++header.used;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- rebuild

// No lock during the pass, which takes seconds on a share and would hold every writer up: finish()
// takes it, and writes only when the table is still as it was before the pass, so a row written
// meanwhile (which changes the stamp) is never left out.
LookupFile::Rebuild::Rebuild(LookupFile& file) : file_(file) {
    if (file_.readOnly_ || !file_.openFile(true)) return;
    before_ = file_.table_.stamp();
    if (before_ == FileStamp{}) return;
    rows_ = file_.table_.rowCount();
    hashes_.reserve(rows_);
    active_ = true;
}

LookupFile::Rebuild::~Rebuild() = default;

void LookupFile::Rebuild::add(uint32_t recno, const char* row) {
    // Rows come in sequence from the first: a row's place in hashes_ is its number.
    if (!active_) return;
    if (recno != hashes_.size() + 1) {
        active_ = false;
        return;
    }
    hashes_.push_back(file_.hashOfRow(row));
}

void LookupFile::Rebuild::finish() {
    if (!active_) return;
    active_ = false;
    if (!file_.lock(true)) return;
    struct Unlock {
        LookupFile& f;
        ~Unlock() { f.unlock(); }
    } unlockAtEnd{file_};
    // Rows another program wrote during the pass may be missing: the next look-up tries again.
    if (file_.table_.stamp() != before_ || file_.table_.rowCount() != rows_ || hashes_.size() != rows_)
        return;
    Header h;
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kVersion;
    h.fieldOffset = file_.field_.offset;
    h.fieldLength = file_.field_.length;
    h.rowLength = file_.table_.rowLength();
    h.slotBits = kMinSlotBits;
    // At most half full when built, so that the rows written until the next rebuild find room.
    while (h.slotBits < kMaxSlotBits && h.slots() < uint64_t(hashes_.size()) * 2)
        ++h.slotBits;
    if (h.slots() / 10 * 7 < hashes_.size()) return;
    h.used = uint32_t(hashes_.size());
    h.rows = rows_;
    // The slots are laid out one stretch at a time, each written as soon as it is whole: a rebuild
    // of a million rows holds the rows' hashes (8 bytes a row) and one stretch, not the 16 MB table.
    // A run of occupied slots that reaches a stretch's end goes on at the start of the next one.
    const uint64_t mask = h.slots() - 1;
    const uint64_t stretch = std::min<uint64_t>(h.slots(), uint64_t(1) << 15);
    std::vector<Slot> slots(stretch);
    auto place = [&](uint32_t recno, uint64_t from, uint64_t end) {
        for (uint64_t p = from; p < end; ++p)
            if (slots[p].recno == 0) {
                slots[p] = {tagOf(hashes_[recno - 1]), recno};
                return true;
            }
        return false;
    };
    try {
        // Not current while the slots are written, and the slots on disk before the header says so.
        Header notCurrent = h;
        file_.writeHeader(notCurrent);
        if (::ftruncate(file_.fd_, off_t(kSlotsOffset + h.slots() * sizeof(Slot))) != 0) return;
        std::vector<uint32_t> carried, spilled;
        for (uint64_t first = 0; first < h.slots(); first += stretch) {
            std::fill(slots.begin(), slots.end(), Slot{});
            spilled.clear();
            for (const uint32_t recno : carried)
                if (!place(recno, 0, stretch)) spilled.push_back(recno);
            for (uint32_t recno = 1; recno <= hashes_.size(); ++recno) {
                const uint64_t pos = hashes_[recno - 1] & mask;
                if (pos >= first && pos < first + stretch && !place(recno, pos - first, stretch))
                    spilled.push_back(recno);
            }
            if (!pwriteFull(file_.fd_, slots.data(), stretch * sizeof(Slot),
                            kSlotsOffset + first * sizeof(Slot)))
                return;
            carried.swap(spilled);
        }
        // Runs that pass the last slot go on at the first, as the probes do: the first slots are read
        // back a page at a time, as far as those runs need (a page, nearly always).
        uint64_t readBack = 0;
        for (const uint32_t recno : carried)
            while (!place(recno, 0, readBack)) {
                if (readBack == stretch) return; // a stretch full from its start: never at half full
                const uint64_t page = std::min<uint64_t>(kPageBytes / sizeof(Slot), stretch - readBack);
                if (!readAll(file_.fd_, &slots[readBack], page * sizeof(Slot),
                             kSlotsOffset + readBack * sizeof(Slot)))
                    return;
                readBack += page;
            }
        if (readBack > 0 && !pwriteFull(file_.fd_, slots.data(), readBack * sizeof(Slot), kSlotsOffset))
            return;
        if (::fdatasync(file_.fd_) != 0) return;
        h.current = 1;
        h.setStamp(before_);
        file_.writeHeader(h);
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------- our own writes

LookupFile::WriteSection::WriteSection(LookupFile& file) : file_(file) {
    if (file_.readOnly_ || !file_.openFile(false)) return;
    // Waited for as long as it takes, as the index's lock is: a write made without it could be
    // covered by the stamp another writer records, and its row never found through the file.
    locked_ = file_.lock(true, true);
    if (!locked_) return;
    Header h;
    current_ = file_.currentHeader(h);
}

void LookupFile::WriteSection::written(uint32_t recno, const char* row, const char* before) {
    written_ = true;
    const uint64_t hash = file_.hashOfRow(row);
    if (!before || file_.hashOfRow(before) != hash) entry_ = std::make_pair(hash, recno);
}

LookupFile::WriteSection::~WriteSection() {
    if (file_.fd_ < 0) return;
    try {
        if (!locked_) {
            // The lock could not be taken (a file system without locks): say the file is not current
            // if it can be had now, lest a writer that had it records a stamp that includes our row.
            if (!written_ || !file_.lock(true)) return;
            if (std::optional<Header> h = file_.readHeader()) {
                h->current = 0;
                file_.writeHeader(*h);
            }
            file_.unlock();
            return;
        }
        if (written_ && current_) {
            std::optional<Header> h = file_.readHeader();
            if (h) {
                const bool entered = !entry_ || file_.insertEntry(*h, entry_->first, entry_->second);
                h->current = entered ? 1 : 0;
                h->setStamp(file_.table_.stamp());
                h->rows = file_.table_.rowCount();
                file_.writeHeader(*h);
            }
        }
    } catch (const std::exception&) {
    }
    file_.unlock();
}

} // namespace morvane::data
