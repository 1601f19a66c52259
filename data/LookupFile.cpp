#include "data/LookupFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "data/ByteLock.h"
#include "data/FieldText.h"
#include "data/FullIo.h"
#include "data/TagMaintenance.h"

namespace morvane::data {

static_assert(std::endian::native == std::endian::little, "the look-up file is written little-endian");

namespace {

constexpr char kMagic[8] = {'M', 'V', 'L', 'O', 'O', 'K', 'U', 'P'};
// 2: checksums over the header and each page, and the first and last rows' hashes; a file of
// version 1 counts as absent and is made again.
constexpr uint32_t kVersion = 2;
constexpr uint64_t kSlotsOffset = 4096; // the header's page; the slots start on the next one
constexpr size_t kPageBytes = 4096;
constexpr uint32_t kMinSlotBits = 10;
constexpr uint32_t kMaxSlotBits = 31;
// A rebuild waits this long to write the file (giving up costs a pass over the rows later); readers
// give up sooner and read the rows. A write of a row waits as a writer waits for any lock (ByteLock.h).
constexpr int kWriterWaitMs = 10000;
constexpr int kReaderWaitMs = 2000;
// An entry whose row no longer holds that text (our own write changed it): probes go on past it.
constexpr uint32_t kGone = 0xFFFFFFFFu;

struct Slot {
    uint32_t tag = 0;   // the hash's high half
    uint32_t recno = 0; // 0: empty
};
static_assert(sizeof(Slot) == 8);

// A page of slots ends with its checksum in the place of one slot.
constexpr uint64_t kSlotsPerPage = kPageBytes / sizeof(Slot) - 1;
using Page = std::array<Slot, kPageBytes / sizeof(Slot)>;
static_assert(sizeof(Page) == kPageBytes);
// Stretches of a rebuild: whole pages, so that each is written as it is finished.
constexpr uint64_t kStretchSlots = 64 * kSlotsPerPage;

uint64_t pagesFor(uint64_t slots) {
    return (slots + kSlotsPerPage - 1) / kSlotsPerPage;
}

uint64_t fnv(const void* data, size_t size, uint64_t h) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Salted with the page's number: a page written at the wrong place does not pass.
uint64_t pageChecksum(const Page& page, uint64_t number) {
    return fnv(page.data(), kSlotsPerPage * sizeof(Slot),
               0xcbf29ce484222325ull ^ (number * 0x9e3779b97f4a7c15ull));
}

void sealPage(Page& page, uint64_t number) {
    const uint64_t sum = pageChecksum(page, number);
    std::memcpy(static_cast<void*>(&page[kSlotsPerPage]), &sum, sizeof sum);
}

bool pageSound(const Page& page, uint64_t number) {
    uint64_t sum = 0;
    std::memcpy(&sum, &page[kSlotsPerPage], sizeof sum);
    return sum == pageChecksum(page, number);
}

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

std::mutex notRegularMutex;
std::function<void(const std::string&)> notRegularHandler;
std::set<std::string> notRegularTold;

void tellNotRegular(const std::string& path) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> guard(notRegularMutex);
        if (!notRegularTold.insert(path).second) return;
        handler = notRegularHandler;
    }
    if (handler) handler(path);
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
    uint64_t firstHash = 0; // of row 1's text, and of row `rows`'s (0 without rows)
    uint64_t lastHash = 0;
    uint64_t checksum = 0; // of the bytes above

    uint64_t slots() const { return uint64_t(1) << slotBits; }
    uint64_t fileSize() const { return kSlotsOffset + pagesFor(slots()) * kPageBytes; }
    FileStamp stamp() const { return {size, mtimeNs, ctimeNs, inode}; }
    void setStamp(const FileStamp& s) {
        size = s.size;
        mtimeNs = s.mtimeNs;
        ctimeNs = s.ctimeNs;
        inode = s.inode;
    }
    uint64_t sum() const { return fnv(this, offsetof(Header, checksum), 0x84222325cbf29ce4ull); }
};

// The pages of slots one call reads, each read once and checked before it is used.
class LookupFile::Pages {
public:
    Pages(int fd, uint64_t slots) : fd_(fd), slots_(slots) {}

    // Null when the page cannot be read or fails its checksum: the file is then worth nothing.
    Slot* at(uint64_t pos) {
        const uint64_t number = pos / kSlotsPerPage;
        auto it = pages_.find(number);
        if (it == pages_.end()) {
            Page page;
            if (!readAll(fd_, page.data(), kPageBytes, kSlotsOffset + number * kPageBytes) ||
                !pageSound(page, number))
                return nullptr;
            it = pages_.emplace(number, page).first;
        }
        return &it->second[pos % kSlotsPerPage];
    }

    // The page holding `pos` is written again by flush().
    void changed(uint64_t pos) { dirty_.insert(pos / kSlotsPerPage); }

    bool flush() {
        for (const uint64_t number : dirty_) {
            Page& page = pages_.at(number);
            sealPage(page, number);
            if (!pwriteFull(fd_, page.data(), kPageBytes, kSlotsOffset + number * kPageBytes)) return false;
        }
        dirty_.clear();
        return true;
    }

    uint64_t slots() const { return slots_; }

private:
    int fd_;
    uint64_t slots_;
    std::map<uint64_t, Page> pages_;
    std::set<uint64_t> dirty_;
};

uint64_t LookupFile::hashOf(std::string_view stored) {
    return fnv(stored.data(), stored.size(), 0xcbf29ce484222325ull);
}

void LookupFile::setNotRegularHandler(std::function<void(const std::string& path)> handler) {
    std::lock_guard<std::mutex> guard(notRegularMutex);
    notRegularHandler = std::move(handler);
    notRegularTold.clear(); // once for each new listener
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
    if (notRegular_ || (readOnly_ && missing_)) return false;
    // A link is never followed (its target may be any file of the user's, or a name not yet made);
    // nor is a fifo waited on.
    int flags = (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (create && !readOnly_) flags |= O_CREAT;
    if (dirFd_ < 0) return false;
    fd_ = ::openat(dirFd_, name_.c_str(), flags, 0666);
    if (fd_ < 0) {
        missing_ = errno == ENOENT;
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) {
            notRegular_ = true;
            tellNotRegular(path_);
        }
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        notRegular_ = true;
        tellNotRegular(path_);
        return false;
    }
    return true;
}

bool LookupFile::lock(bool exclusive, bool untilHad) {
    // A lock just refused (one left by a copy that hung, say) is not waited for again by what can do
    // without it: the write that must have it then waits alone, so a recording gives up after about
    // the limit instead of after every wait in turn.
    const auto now = std::chrono::steady_clock::now();
    const bool refusedLately = refusedAt_ && now - *refusedAt_ < std::chrono::seconds(10);
    try {
        const int waitMs = untilHad ? -1 : refusedLately ? 0 : exclusive ? kWriterWaitMs : kReaderWaitMs;
        const bool had =
            lockBytesRetrying(fd_, 0, 1, exclusive ? LockKind::Exclusive : LockKind::Shared, waitMs);
        if (!had) refusedAt_ = now;
        return had;
    } catch (const LockWaitTimeout&) {
        throw; // a writer gives up, with nothing written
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

std::optional<LookupFile::Header> LookupFile::readHeader(bool* otherVersion) {
    Header h;
    if (!readAll(fd_, &h, sizeof h, 0)) return std::nullopt;
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
    if (h.version != kVersion) {
        if (otherVersion) *otherVersion = h.version > 0 && h.version < kVersion; // else a damaged one
        return std::nullopt;
    }
    if (h.checksum != h.sum()) return std::nullopt;
    if (h.slotBits < kMinSlotBits || h.slotBits > kMaxSlotBits) return std::nullopt;
    return h;
}

std::optional<uint64_t> LookupFile::hashOfRowAt(uint32_t recno) {
    std::string row(table_.rowLength(), ' ');
    if (!table_.readRow(recno, row.data())) return std::nullopt;
    return hashOfRow(row.data());
}

// A file made for another table of the same size and times (a folder copied with its files, another
// register's file put here) holds other texts in its first and last rows. Read once per header seen.
bool LookupFile::boundToTable(const Header& h) {
    const auto bytes = reinterpret_cast<const char*>(&h);
    if (boundHeader_.size() == sizeof h && std::memcmp(boundHeader_.data(), bytes, sizeof h) == 0)
        return true;
    if (h.rows == 0) {
        if (h.firstHash != 0 || h.lastHash != 0) return false;
    } else if (hashOfRowAt(1) != h.firstHash || hashOfRowAt(h.rows) != h.lastHash) {
        return false;
    }
    boundHeader_.assign(bytes, bytes + sizeof h);
    return true;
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
    if (::fstat(fd_, &st) != 0 || uint64_t(st.st_size) != h->fileSize()) return false; // a slot count changed
    if (h->rows != table_.rowCount() || !boundToTable(*h)) return false;
    header = *h;
    return true;
}

void LookupFile::writeHeader(Header& header) {
    header.checksum = header.sum();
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

std::optional<std::vector<LookupFile::Candidate>>
LookupFile::candidates(const std::vector<std::string_view>& stored) {
    if (!openFile(false)) return std::nullopt;
    if (!lock(false)) return std::nullopt;
    struct Unlock {
        LookupFile& f;
        ~Unlock() { f.unlock(); }
    } unlockAtEnd{*this};
    Header header;
    if (!currentHeader(header)) return std::nullopt;
    const uint64_t mask = header.slots() - 1;
    // Read once per call, however many texts probe them, and kept for the write that may follow.
    lastPages_ = std::make_unique<Pages>(fd_, header.slots());
    lastPagesHeader_.assign(reinterpret_cast<const char*>(&header), sizeof header);
    Pages& pages = *lastPages_;
    std::map<uint32_t, std::vector<uint32_t>> tags; // of the slots that name each row
    for (const std::string_view text : stored) {
        const uint64_t hash = hashOf(text);
        uint64_t pos = hash & mask;
        for (uint64_t probes = 0;; ++probes) {
            if (probes > mask) return std::nullopt; // full of entries: never written so
            const Slot* s = pages.at(pos);
            if (!s) return std::nullopt;
            if (s->recno == 0) break;
            if (s->recno != kGone && s->tag == tagOf(hash)) tags[s->recno].push_back(s->tag);
            pos = (pos + 1) & mask;
        }
    }
    // A row the file names must hold a text of that hash: one that does not means the file is wrong,
    // and a wrong file may as well have lost the row looked for.
    std::vector<Candidate> out;
    for (const auto& [recno, slotTags] : tags) {
        if (recno > header.rows) return std::nullopt;
        Candidate c{recno, std::string(table_.rowLength(), ' ')};
        if (!table_.readRow(recno, c.row.data())) return std::nullopt;
        const uint32_t tag = tagOf(hashOfRow(c.row.data()));
        for (const uint32_t t : slotTags)
            if (t != tag) return std::nullopt;
        out.push_back(std::move(c));
    }
    return out;
}

bool LookupFile::insertEntry(Header& header, Pages& pages, uint64_t hash, uint32_t recno) {
    if (uint64_t(header.used) + 1 > header.slots() / 10 * 7) return false; // too full: rebuilt larger
    const uint64_t mask = header.slots() - 1;
    uint64_t pos = hash & mask;
    for (uint64_t probes = 0; probes <= mask; ++probes, pos = (pos + 1) & mask) {
        Slot* s = pages.at(pos);
        if (!s) return false;
        if (s->recno == recno && s->tag == tagOf(hash)) return true;
        if (s->recno != 0) continue;
        *s = {tagOf(hash), recno};
        pages.changed(pos);
        ++header.used;
        return true;
    }
    return false;
}

// The row's entry under the text it held: left in place, a look-up of that text would read a row of
// another text and take the file for damaged.
bool LookupFile::retireEntry(const Header& header, Pages& pages, uint64_t hash, uint32_t recno) {
    const uint64_t mask = header.slots() - 1;
    uint64_t pos = hash & mask;
    for (uint64_t probes = 0; probes <= mask; ++probes, pos = (pos + 1) & mask) {
        Slot* s = pages.at(pos);
        if (!s) return false;
        if (s->recno == 0) return true; // never entered
        if (s->recno != recno || s->tag != tagOf(hash)) continue;
        s->recno = kGone;
        pages.changed(pos);
        return true;
    }
    return false;
}

LookupFile::Check LookupFile::check() {
    if (!openFile(false)) return {notRegular_ ? Health::NotRegular : Health::Missing};
    if (!lock(false)) return {Health::Stale};
    struct Unlock {
        LookupFile& f;
        ~Unlock() { f.unlock(); }
    } unlockAtEnd{*this};
    bool otherVersion = false;
    const std::optional<Header> h = readHeader(&otherVersion);
    if (!h) return {otherVersion ? Health::OtherVersion : Health::DamagedHeader};
    if (h->fieldOffset != field_.offset || h->fieldLength != field_.length ||
        h->rowLength != table_.rowLength())
        return {Health::OtherTable};
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || uint64_t(st.st_size) != h->fileSize()) return {Health::DamagedHeader};
    const uint64_t pageCount = pagesFor(h->slots());
    std::vector<Page> pages(pageCount);
    for (uint64_t n = 0; n < pageCount; ++n)
        if (!readAll(fd_, pages[n].data(), kPageBytes, kSlotsOffset + n * kPageBytes) ||
            !pageSound(pages[n], n))
            return {Health::DamagedPage, n + 1};
    if (h->current != 1 || !sameState(h->stamp(), table_.stamp())) return {Health::Stale};
    if (h->rows != table_.rowCount() || !boundToTable(*h)) return {Health::OtherTable};
    std::vector<uint64_t> hashes;
    std::vector<bool> live;
    hashes.reserve(h->rows);
    live.reserve(h->rows);
    if (!forEachRow(table_, h->rows,
                    [&](uint32_t, const char* row) {
                        hashes.push_back(hashOfRow(row));
                        live.push_back(row[0] != '*');
                    }) ||
        hashes.size() != h->rows)
        return {Health::Stale};
    auto slotAt = [&](uint64_t pos) -> const Slot& {
        return pages[pos / kSlotsPerPage][pos % kSlotsPerPage];
    };
    for (uint64_t pos = 0; pos < h->slots(); ++pos) {
        const Slot& s = slotAt(pos);
        if (s.recno == 0 || s.recno == kGone) continue;
        if (s.recno > h->rows || s.tag != tagOf(hashes[s.recno - 1])) return {Health::WrongEntry, s.recno};
    }
    const uint64_t mask = h->slots() - 1;
    for (uint32_t recno = 1; recno <= h->rows; ++recno) {
        if (!live[recno - 1]) continue;
        const uint64_t hash = hashes[recno - 1];
        bool found = false;
        for (uint64_t pos = hash & mask, probes = 0; !found && probes <= mask;
             ++probes, pos = (pos + 1) & mask) {
            const Slot& s = slotAt(pos);
            if (s.recno == 0) break;
            found = s.recno == recno && s.tag == tagOf(hash);
        }
        if (!found) return {Health::MissingEntry, recno};
    }
    return {Health::Sound};
}

bool LookupFile::rebuildFromRows() {
    Rebuild rebuild(*this);
    if (!rebuild.active()) return false;
    if (!forEachRow(table_, [&](uint32_t recno, const char* row) { rebuild.add(recno, row); })) return false;
    return rebuild.finish();
}

bool LookupFile::catchUpAppended() {
    if (readOnly_ || !openFile(false) || !lock(true)) return false;
    struct Unlock {
        LookupFile& f;
        ~Unlock() { f.unlock(); }
    } unlockAtEnd{*this};
    std::optional<Header> h = readHeader();
    if (!h || h->current != 1) return false;
    if (h->fieldOffset != field_.offset || h->fieldLength != field_.length ||
        h->rowLength != table_.rowLength())
        return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || uint64_t(st.st_size) != h->fileSize()) return false;
    const FileStamp before = table_.stamp();
    const uint32_t rows = table_.rowCount();
    if (before == FileStamp{} || h->rows >= rows) return false;
    // Whole rows after the old ones and the end-of-file byte, before and now: anything else (a header
    // grown, a table cut and filled again) is no plain append.
    auto lengthFor = [&](uint64_t n) { return uint64_t(table_.headerLength()) + n * table_.rowLength(); };
    auto holds = [&](uint64_t size, uint64_t n) { return size == lengthFor(n) || size == lengthFor(n) + 1; };
    if (!holds(h->size, h->rows) || !holds(before.size, rows)) return false;
    if (!boundToTable(*h)) return false;
    const size_t rowLength = table_.rowLength();
    const uint32_t perChunk = uint32_t(std::max<size_t>(1, (1u << 20) / rowLength));
    std::vector<char> chunk(size_t(std::min(perChunk, rows - h->rows)) * rowLength);
    std::vector<std::pair<uint64_t, uint32_t>> entries;
    entries.reserve(rows - h->rows);
    for (uint32_t first = h->rows + 1; first <= rows;) {
        const uint32_t got = table_.readRows(first, std::min(perChunk, rows - first + 1), chunk.data());
        if (got == 0) return false;
        for (uint32_t n = 0; n < got; ++n)
            entries.emplace_back(hashOfRow(&chunk[size_t(n) * rowLength]), first + n);
        first += got;
    }
    // Another program writing meanwhile may have added rows the pass did not see.
    if (table_.stamp() != before || table_.rowCount() != rows) return false;
    try {
        Pages pages(fd_, h->slots());
        for (const auto& [hash, recno] : entries)
            if (!insertEntry(*h, pages, hash, recno)) return false; // too full: made again larger
        // Until the header is written it names the table's old stamp: a write that stops half way
        // leaves a file that is not current, made again from the rows.
        if (!pages.flush()) return false;
        h->rows = rows;
        h->lastHash = entries.back().first;
        h->setStamp(before);
        writeHeader(*h);
    } catch (const std::exception&) {
        return false;
    }
    const auto bytes = reinterpret_cast<const char*>(&*h);
    boundHeader_.assign(bytes, bytes + sizeof *h);
    return true;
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
    if (active_) addHash(recno, file_.hashOfRow(row));
}

void LookupFile::Rebuild::addHash(uint32_t recno, uint64_t hash) {
    // Rows come in sequence from the first: a row's place in hashes_ is its number.
    if (!active_) return;
    if (recno != hashes_.size() + 1) {
        active_ = false;
        return;
    }
    hashes_.push_back(hash);
}

bool LookupFile::Rebuild::finish() {
    if (!active_) return false;
    active_ = false;
    if (!file_.lock(true)) return false;
    struct Unlock {
        LookupFile& f;
        ~Unlock() { f.unlock(); }
    } unlockAtEnd{file_};
    // Rows another program wrote during the pass may be missing: the next look-up tries again.
    if (file_.table_.stamp() != before_ || file_.table_.rowCount() != rows_ || hashes_.size() != rows_)
        return false;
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
    if (h.slots() / 10 * 7 < hashes_.size()) return false;
    h.used = uint32_t(hashes_.size());
    h.rows = rows_;
    if (rows_ > 0) {
        h.firstHash = hashes_.front();
        h.lastHash = hashes_.back();
    }
    // The slots are laid out one stretch at a time, each written as soon as it is whole: a rebuild
    // of a million rows holds the rows' hashes (8 bytes a row) and two stretches, not the 16 MB table.
    // A run of occupied slots that reaches a stretch's end goes on at the start of the next one; runs
    // that pass the last slot go on at the first, so the first stretch is written last.
    const uint64_t mask = h.slots() - 1;
    const uint64_t stretch = std::min<uint64_t>(h.slots(), kStretchSlots);
    std::vector<Slot> slots, first;
    auto place = [&](std::vector<Slot>& in, uint32_t recno, uint64_t from) {
        for (uint64_t p = from; p < in.size(); ++p)
            if (in[p].recno == 0) {
                in[p] = {tagOf(hashes_[recno - 1]), recno};
                return true;
            }
        return false;
    };
    std::vector<Page> pages;
    auto writeSlots = [&](const std::vector<Slot>& in, uint64_t firstSlot) {
        pages.assign(pagesFor(in.size()), Page{});
        for (uint64_t i = 0; i < in.size(); ++i)
            pages[i / kSlotsPerPage][i % kSlotsPerPage] = in[i];
        const uint64_t firstPage = firstSlot / kSlotsPerPage;
        for (uint64_t n = 0; n < pages.size(); ++n)
            sealPage(pages[n], firstPage + n);
        return pwriteFull(file_.fd_, pages.data(), pages.size() * kPageBytes,
                          kSlotsOffset + firstPage * kPageBytes);
    };
    try {
        // Not current while the slots are written, and the slots on disk before the header says so.
        Header notCurrent = h;
        file_.writeHeader(notCurrent);
        if (::ftruncate(file_.fd_, off_t(h.fileSize())) != 0) return false;
        std::vector<uint32_t> carried, spilled;
        for (uint64_t start = 0; start < h.slots(); start += stretch) {
            slots.assign(std::min(stretch, h.slots() - start), Slot{});
            spilled.clear();
            for (const uint32_t recno : carried)
                if (!place(slots, recno, 0)) spilled.push_back(recno);
            for (uint32_t recno = 1; recno <= hashes_.size(); ++recno) {
                const uint64_t pos = hashes_[recno - 1] & mask;
                if (pos >= start && pos < start + slots.size() && !place(slots, recno, pos - start))
                    spilled.push_back(recno);
            }
            if (start == 0)
                first.swap(slots);
            else if (!writeSlots(slots, start))
                return false;
            carried.swap(spilled);
        }
        for (const uint32_t recno : carried)
            if (!place(first, recno, 0)) return false; // a stretch full from its start: never at half full
        if (!writeSlots(first, 0)) return false;
        if (::fdatasync(file_.fd_) != 0) return false;
        h.current = 1;
        h.setStamp(before_);
        file_.writeHeader(h);
        file_.boundHeader_.assign(reinterpret_cast<const char*>(&h),
                                  reinterpret_cast<const char*>(&h) + sizeof h);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------- our own writes

LookupFile::WriteSection::WriteSection(LookupFile& file) : file_(file) {
    if (file_.readOnly_ || !file_.openFile(false)) return;
    // Waited for as the index's lock is (up to the bound of ByteLock.h, then the write is given up with
    // nothing written): a write made without it could be covered by the stamp another writer records,
    // and its row never found through the file.
    locked_ = file_.lock(true, true);
    if (!locked_) return;
    Header h;
    current_ = file_.currentHeader(h);
}

void LookupFile::WriteSection::written(uint32_t recno, const char* row, const char* before) {
    const uint64_t hash = file_.hashOfRow(row);
    if (!before) {
        entries_.emplace_back(hash, recno);
    } else if (const uint64_t old = file_.hashOfRow(before); old != hash) {
        entries_.emplace_back(hash, recno);
        gone_ = std::make_pair(old, recno);
    }
    noteRow(recno, hash);
}

void LookupFile::WriteSection::appended(uint32_t recno, const char* row) {
    const uint64_t hash = file_.hashOfRow(row);
    entries_.emplace_back(hash, recno);
    noteRow(recno, hash);
}

void LookupFile::WriteSection::noteRow(uint32_t recno, uint64_t hash) {
    written_ = true;
    if (recno == 1) firstHash_ = hash;
    if (recno >= lastRecno_) {
        lastRecno_ = recno;
        lastHash_ = hash;
    }
}

void LookupFile::WriteSection::abandon() {
    written_ = false;
    entries_.clear();
    gone_.reset();
}

LookupFile::WriteSection::~WriteSection() {
    finish();
}

bool LookupFile::WriteSection::finish() {
    if (finished_) return kept_;
    finished_ = true;
    if (file_.fd_ < 0) return false;
    try {
        if (!locked_) {
            // The lock could not be taken (a file system without locks): say the file is not current
            // if it can be had now, lest a writer that had it records a stamp that includes our row.
            if (!written_ || !file_.lock(true)) return false;
            if (std::optional<Header> h = file_.readHeader()) {
                h->current = 0;
                file_.writeHeader(*h);
            }
            file_.unlock();
            return false;
        }
        if (written_ && current_) {
            std::optional<Header> h = file_.readHeader();
            if (h) {
                // The pages the look-up before this write read, while no one wrote the file since (every
                // writer writes the header anew): the write then reads no page again.
                std::unique_ptr<Pages> kept = std::move(file_.lastPages_);
                if (!kept ||
                    file_.lastPagesHeader_ != std::string_view(reinterpret_cast<const char*>(&*h), sizeof *h))
                    kept = std::make_unique<Pages>(file_.fd_, h->slots());
                Pages& pages = *kept;
                bool entered = !gone_ || file_.retireEntry(*h, pages, gone_->first, gone_->second);
                for (const auto& [hash, recno] : entries_)
                    entered = entered && file_.insertEntry(*h, pages, hash, recno);
                entered = entered && pages.flush();
                h->current = entered ? 1 : 0;
                h->setStamp(file_.table_.stamp());
                h->rows = file_.table_.rowCount();
                if (firstHash_) h->firstHash = *firstHash_;
                if (lastRecno_ == h->rows) h->lastHash = lastHash_;
                file_.writeHeader(*h);
                const auto bytes = reinterpret_cast<const char*>(&*h);
                file_.boundHeader_.assign(bytes, bytes + sizeof *h);
                kept_ = entered;
            }
        }
    } catch (const std::exception&) {
        kept_ = false;
    }
    file_.unlock();
    return kept_;
}

} // namespace morvane::data
