#include "data/DbfFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ByteLock.h"
#include "data/SharedMapping.h"
#include "lib/Errors.h"

namespace morvane::data {
namespace {

constexpr uint64_t kHeaderLockOffset = 0xEFFFFFFEull;
// The byte above the header lock: no row or header lock ever covers it.
constexpr uint64_t kPresenceOffset = 0xEFFFFFFFull;
// How long an opening waits for another program that holds the table exclusively (building tags).
constexpr int kPresenceWaitMs = 30000;
constexpr int kHeaderWaitMs = 5000;
constexpr uint8_t kEndOfFile = 0x1A;

void putU16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xFF;
}
uint16_t getU16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t getU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// Year - 1900, month, day of today, local time.
void putToday(uint8_t* p) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    p[0] = static_cast<uint8_t>(local.tm_year);
    p[1] = static_cast<uint8_t>(local.tm_mon + 1);
    p[2] = static_cast<uint8_t>(local.tm_mday);
}

bool isVersionByte(uint8_t b) {
    // dBase II to VII and FoxPro variants, with and without memo.
    static constexpr uint8_t known[] = {0x02, 0x03, 0x04, 0x05, 0x07, 0x30, 0x31, 0x32, 0x43,
                                        0x63, 0x83, 0x8B, 0x8E, 0xCB, 0xE5, 0xF5, 0xFB};
    return std::find(std::begin(known), std::end(known), b) != std::end(known);
}

ssize_t preadFull(int fd, void* buf, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n =
            ::pread(fd, static_cast<char*>(buf) + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool pwriteFull(int fd, const void* buf, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, static_cast<const char*>(buf) + done, size - done,
                             static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

int64_t nanos(const struct timespec& t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

std::string cannotOpenMessage(const std::string& path, int err) {
    return "Cannot open file \"" + path + "\". " + std::strerror(err);
}

DbfFile::~DbfFile() {
    unmapFileStart(headMap_, kHeadMapLength);
    if (watchFd_ >= 0) ::close(watchFd_);
    if (fd_ >= 0) ::close(fd_); // drops every lock of this open
}

void DbfFile::mapHead() {
    // The count and date written by every append go through a shared mapping of the first bytes (the
    // same page cache the other programs read): one system call fewer per row.
    headMap_ = mapFileStart(fd_, kHeadMapLength, true);
}

void DbfFile::watch() {
    watchFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watchFd_ >= 0 && ::inotify_add_watch(watchFd_, path_.c_str(), IN_MODIFY) < 0) {
        ::close(watchFd_);
        watchFd_ = -1;
    }
}

bool DbfFile::noticesPending() {
    if (watchFd_ < 0) return false;
    bool any = false;
    alignas(struct inotify_event) char buffer[4096];
    while (::read(watchFd_, buffer, sizeof buffer) > 0)
        any = true;
    return any;
}

uint64_t DbfFile::foreignChanges() {
    if (noticesPending()) ++foreignChanges_;
    return foreignChanges_;
}

void DbfFile::trackForeignChanges() {
    if (tracking_) return;
    tracking_ = true;
    noticesPending(); // those of the past are our own or were read by the caller's full scan anyway
}

DbfFile::OwnWrite::OwnWrite(DbfFile& f) : file(f) {
    if (file.tracking_) file.foreignChanges();
}

DbfFile::OwnWrite::~OwnWrite() {
    if (file.tracking_) file.noticesPending();
}

std::unique_ptr<DbfFile> DbfFile::create(const std::string& path, const std::vector<DbfFieldDef>& fields,
                                         uint8_t languageDriver) {
    const size_t headerLength = 32 + 32 * fields.size() + 1;
    size_t rowLength = 1;
    for (const auto& f : fields)
        rowLength += f.length;
    if (fields.empty() || headerLength > 0xFFFF || rowLength > 0xFFFF)
        throw morvane::Error("Invalid field definitions for \"" + path + "\"");

    std::vector<uint8_t> bytes(headerLength + 1, 0);
    bytes[0] = 0x03;
    putToday(&bytes[1]);
    putU32(&bytes[4], 0);
    putU16(&bytes[8], static_cast<uint16_t>(headerLength));
    putU16(&bytes[10], static_cast<uint16_t>(rowLength));
    bytes[28] = 0; // set once the production index exists
    bytes[29] = languageDriver;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = &bytes[32 + 32 * i];
        std::string name = fields[i].name.substr(0, 10);
        for (size_t k = 0; k < name.size(); ++k)
            d[k] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(name[k])));
        d[11] = static_cast<uint8_t>(fields[i].type);
        d[16] = fields[i].length;
        d[17] = fields[i].decimals;
    }
    bytes[headerLength - 1] = 0x0D;
    bytes[headerLength] = kEndOfFile;

    // Written under a temporary name and linked into place whole, so another program never sees a
    // half-written table; the new file is held exclusively until the caller has finished setting it up.
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw morvane::Error(cannotOpenMessage(path, errno));
    std::unique_ptr<DbfFile> file(new DbfFile);
    file->path_ = path;
    file->fd_ = fd;
    auto fail = [&](int err) {
        ::unlink(temporary.c_str());
        throw morvane::Error(cannotOpenMessage(path, err));
    };
    if (::fchmod(fd, 0666 & ~currentUmask()) != 0 || !pwriteFull(fd, bytes.data(), bytes.size(), 0))
        fail(errno);
    if (!tryLockBytes(fd, kPresenceOffset, 1, LockKind::Exclusive)) fail(EAGAIN);
    if (::link(temporary.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        if (err == EEXIST) return nullptr; // another program created it a moment ago
        throw morvane::Error(cannotOpenMessage(path, err));
    }
    ::unlink(temporary.c_str());
    file->readHeader();
    file->mapHead();
    return file;
}

std::unique_ptr<DbfFile> DbfFile::open(const std::string& path) {
    std::unique_ptr<DbfFile> file(new DbfFile);
    file->path_ = path;
    file->fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file->fd_ < 0) throw morvane::Error(cannotOpenMessage(path, errno));
    struct stat st {};
    if (::fstat(file->fd_, &st) != 0 || !S_ISREG(st.st_mode))
        throw morvane::Error(cannotOpenMessage(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    // Announce the opening first, so that no one starts building tags while we read.
    if (!lockBytesRetrying(file->fd_, kPresenceOffset, 1, LockKind::Shared, kPresenceWaitMs))
        throw morvane::Error(cannotOpenMessage(path, EAGAIN));
    file->watch();
    file->readHeader();
    file->mapHead();
    file->correctRowCount();
    return file;
}

// Checks made on every opening:
// - a first byte that is no dBase/FoxPro version byte, or a file too short for a header:
//   "Invalid DBF file.";
// - header or row length 0: silent abort;
// - descriptors that do not fit the header, fields that do not fit the row, no field at all:
//   "Invalid DBF file.".
void DbfFile::readHeader() {
    uint8_t head[32];
    ssize_t got = preadFull(fd_, head, sizeof head, 0);
    if (got < 0) throw morvane::Error(cannotOpenMessage(path_, errno));
    if (got < 1 || !isVersionByte(head[0])) throw morvane::Error(kInvalidDbf);
    if (got < 32) throw morvane::Error(kInvalidDbf);
    version_ = head[0];
    headerLength_ = getU16(&head[8]);
    rowLength_ = getU16(&head[10]);
    languageDriver_ = head[29];
    if (headerLength_ == 0 || rowLength_ == 0) throw morvane::SilentAbort();
    if (headerLength_ < 32 + 32 + 1) throw morvane::Error(kInvalidDbf);

    std::vector<uint8_t> header(headerLength_);
    got = preadFull(fd_, header.data(), header.size(), 0);
    if (got < 0) throw morvane::Error(cannotOpenMessage(path_, errno));
    if (static_cast<size_t>(got) < header.size()) throw morvane::Error(kInvalidDbf);

    uint32_t offset = 1;
    for (size_t pos = 32; pos + 32 <= header.size() && header[pos] != 0x0D; pos += 32) {
        const uint8_t* d = &header[pos];
        DbfFieldDef f;
        for (int k = 0; k < 11 && d[k] != 0; ++k)
            f.name.push_back(static_cast<char>(d[k]));
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        f.offset = offset;
        if (f.name.empty() || f.length == 0) throw morvane::Error(kInvalidDbf);
        offset += f.length;
        if (offset > rowLength_) throw morvane::Error(kInvalidDbf);
        fields_.push_back(std::move(f));
    }
    if (fields_.empty()) throw morvane::Error(kInvalidDbf);
}

int DbfFile::findField(const std::string& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (strcasecmp(fields_[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

FileStamp DbfFile::stamp() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_size), nanos(st.st_mtim), nanos(st.st_ctim), st.st_ino};
}

uint32_t DbfFile::rowCount() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return rowsInLength(static_cast<uint64_t>(st.st_size));
}

uint32_t DbfFile::rowsInLength(uint64_t size) const {
    if (size <= headerLength_) return 0;
    uint64_t rows = (size - headerLength_) / rowLength_;
    // Row numbers must stay clear of the lock area (0xEFFFFFFE - recno).
    return static_cast<uint32_t>(std::min<uint64_t>(rows, 0x7FFFFFFF));
}

uint32_t DbfFile::headerRowCount() const {
    uint8_t count[4];
    if (preadFull(fd_, count, 4, 4) != 4) return 0;
    return getU32(count);
}

void DbfFile::correctRowCount() {
    if (headerRowCount() == rowCount()) return;
    // Under the header lock, so that an append in progress elsewhere is not undone.
    if (!lockBytesRetrying(fd_, kHeaderLockOffset, 1, LockKind::Exclusive, kHeaderWaitMs)) return;
    uint32_t rows = rowCount();
    bool ok = true;
    if (headerRowCount() != rows) {
        OwnWrite own(*this);
        uint8_t count[4];
        putU32(count, rows);
        ok = pwriteFull(fd_, count, 4, 4);
    }
    unlockBytes(fd_, kHeaderLockOffset, 1);
    if (!ok) throw morvane::Error(kWriteFailed);
}

bool DbfFile::productionIndexFlag() const {
    uint8_t b = 0;
    return preadFull(fd_, &b, 1, 28) == 1 && b != 0;
}

void DbfFile::setProductionIndexFlag(bool on) {
    writeAll(on ? "\x01" : "\x00", 1, 28, kWriteFailed);
}

void DbfFile::rewriteHeader() {
    uint8_t head[8];
    if (preadFull(fd_, head, 8, 0) != 8) throw morvane::Error(kInvalidDbf);
    putToday(&head[1]);
    putU32(&head[4], rowCount());
    writeAll(head + 1, 7, 1, kWriteFailed);
}

bool DbfFile::readRow(uint32_t recno, char* row) const {
    if (recno == 0) return false;
    uint64_t offset = headerLength_ + uint64_t(recno - 1) * rowLength_;
    return preadFull(fd_, row, rowLength_, offset) == rowLength_;
}

uint32_t DbfFile::readRows(uint32_t firstRecno, uint32_t count, char* buffer) const {
    if (firstRecno == 0 || count == 0) return 0;
    uint64_t offset = headerLength_ + uint64_t(firstRecno - 1) * rowLength_;
    ssize_t got = preadFull(fd_, buffer, size_t(count) * rowLength_, offset);
    return got <= 0 ? 0 : static_cast<uint32_t>(got / rowLength_);
}

void DbfFile::writeAll(const void* data, size_t size, uint64_t offset, const char* message) {
    OwnWrite own(*this);
    if (!pwriteFull(fd_, data, size, offset)) throw morvane::Error(message);
}

void DbfFile::writeRow(uint32_t recno, const char* row) {
    writeAll(row, rowLength_, headerLength_ + uint64_t(recno - 1) * rowLength_, kWriteFailed);
}

void DbfFile::writeDeletionFlag(uint32_t recno, char flag) {
    writeAll(&flag, 1, headerLength_ + uint64_t(recno - 1) * rowLength_, kWriteFailed);
}

uint32_t DbfFile::appendRow(const char* row, const std::function<void(uint32_t)>& whileLocked) {
    lockBytesRetrying(fd_, kHeaderLockOffset, 1, LockKind::Exclusive);
    struct Unlock {
        int fd;
        ~Unlock() { unlockBytes(fd, kHeaderLockOffset, 1); }
    } unlock{fd_};

    const uint64_t oldSize = stamp().size;
    const uint32_t firstRecno = rowsInLength(oldSize) + 1;
    const uint64_t firstNewOffset = headerLength_ + uint64_t(firstRecno - 1) * rowLength_;
    // A row number some other program holds locked is passed over: it gets a blank row marked
    // deleted, so the file stays a sequence of whole rows.
    uint32_t recno = firstRecno;
    while (rowLockedElsewhere(recno))
        ++recno;
    std::vector<char> bytes(size_t(recno - firstRecno) * rowLength_, ' ');
    for (size_t i = 0; i < bytes.size(); i += rowLength_)
        bytes[i] = '*';
    bytes.insert(bytes.end(), row, row + rowLength_);
    bytes.push_back(static_cast<char>(kEndOfFile));

    auto undo = [&] {
        OwnWrite own(*this);
        // Back to the old length; the old end-of-file byte sat where the first new row starts.
        if (::ftruncate(fd_, static_cast<off_t>(firstNewOffset)) == 0 && oldSize > firstNewOffset) {
            const char eof = static_cast<char>(kEndOfFile);
            pwriteFull(fd_, &eof, 1, firstNewOffset);
        }
        uint8_t count[4];
        putU32(count, rowCount());
        pwriteFull(fd_, count, 4, 4);
    };

    uint8_t head[7];
    putToday(head);
    putU32(head + 3, recno);
    bool written;
    {
        OwnWrite own(*this);
        written = pwriteFull(fd_, bytes.data(), bytes.size(), firstNewOffset);
        // The length just seen under the header lock covers the header, so the mapped bytes exist.
        if (written && headMap_ && oldSize >= 8)
            std::memcpy(headMap_ + 1, head, 7);
        else if (written)
            written = pwriteFull(fd_, head, 7, 1);
    }
    if (!written) {
        undo();
        throw morvane::Error(kWriteFailed);
    }
    if (whileLocked) {
        try {
            whileLocked(recno);
        } catch (...) {
            undo();
            throw;
        }
    }
    return recno;
}

bool DbfFile::rowLockedElsewhere(uint32_t recno) {
    return lockedElsewhere(fd_, kHeaderLockOffset - recno, 1);
}

bool DbfFile::tryLockRow(uint32_t recno) {
    return tryLockBytes(fd_, kHeaderLockOffset - recno, 1, LockKind::Exclusive);
}

void DbfFile::unlockRow(uint32_t recno) {
    unlockBytes(fd_, kHeaderLockOffset - recno, 1);
}

bool DbfFile::tryExclusive() {
    return tryLockBytes(fd_, kPresenceOffset, 1, LockKind::Exclusive);
}

void DbfFile::endExclusive() {
    tryLockBytes(fd_, kPresenceOffset, 1, LockKind::Shared);
}

} // namespace morvane::data
