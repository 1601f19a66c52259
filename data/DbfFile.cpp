#include "data/DbfFile.h"
#include "lib/ErroDoSistema.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ByteLock.h"
#include "data/FullIo.h"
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
// The first read of a header: the header of a table of up to 30 fields.
constexpr size_t kFirstHeaderRead = 1024;
constexpr uint8_t kDbaseIV = 0x03; // dBase IV, no memo: the tables this system writes
// The main header and the end of the descriptors: the least a header can be.
constexpr uint16_t kShortestHeader = 32 + 1;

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
                                        0x63, 0x83, 0x8B, 0x8C, 0x8E, 0xCB, 0xE5, 0xF5, 0xFB};
    return std::find(std::begin(known), std::end(known), b) != std::end(known);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

int64_t nanos(const struct timespec& t) {
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool isDbase7(uint8_t version) {
    return version == 0x04 || version == 0x8C;
}

// Visual FoxPro tables, whose descriptors give each field's place in the row.
bool isVisualFoxPro(uint8_t version) {
    return version == 0x30 || version == 0x31 || version == 0x32;
}

enum class HeaderVerdict {
    Sound,
    Invalid, // "Invalid DBF file."
    Damaged, // the header's facts do not add up; `problem` says which
};

// The field descriptors of a header block, up to the 0x0D that ends them, checked against each other
// and against the header and row lengths: a table whose header does not add up would be read, and
// written, at the wrong places.
HeaderVerdict parseFields(const std::vector<uint8_t>& header, uint8_t version, uint16_t rowLength,
                          std::vector<DbfFieldDef>& fields, std::string& problem) {
    fields.clear();
    // dBase 7 descriptors are 48 bytes after a 68-byte main header, with names of up to 32 characters.
    const size_t start = isDbase7(version) ? 68 : 32;
    const size_t size = isDbase7(version) ? 48 : 32;
    const size_t nameLength = isDbase7(version) ? 32 : 11;
    const size_t typeAt = isDbase7(version) ? 32 : 11;
    const size_t lengthAt = isDbase7(version) ? 33 : 16;
    uint32_t offset = 1;
    size_t pos = start;
    for (; pos + size <= header.size() && header[pos] != 0x0D; pos += size) {
        const uint8_t* d = &header[pos];
        DbfFieldDef f;
        for (size_t k = 0; k < nameLength && d[k] != 0; ++k)
            f.name.push_back(static_cast<char>(d[k]));
        f.type = static_cast<char>(d[typeAt]);
        f.length = d[lengthAt];
        f.decimals = d[lengthAt + 1];
        if (f.type == 'C' && f.decimals != 0) { // a long character field
            f.length = static_cast<uint16_t>(f.length | (f.decimals << 8));
            f.decimals = 0;
        }
        f.offset = offset;
        if (f.name.empty() || f.length == 0) return HeaderVerdict::Invalid;
        offset += f.length;
        if (offset > rowLength) return HeaderVerdict::Invalid;
        if ((f.type == 'N' || f.type == 'F') && f.decimals > 0 && f.decimals >= f.length) {
            problem = "o campo " + f.name + " tem " + std::to_string(f.decimals) + " casas decimais em " +
                      std::to_string(f.length) + " posições";
            return HeaderVerdict::Damaged;
        }
        const uint32_t displacement = getU32(&d[12]);
        if (isVisualFoxPro(version) && displacement != 0 && displacement != f.offset) {
            problem = "o campo " + f.name + " começa no byte " + std::to_string(f.offset) +
                      " da linha, mas o cabeçalho diz " + std::to_string(displacement);
            return HeaderVerdict::Damaged;
        }
        fields.push_back(std::move(f));
    }
    if (fields.empty()) return HeaderVerdict::Invalid;
    if (pos >= header.size() || header[pos] != 0x0D) {
        fields.clear();
        problem = "a lista dos campos não termina com o byte 0x0D dentro dos " +
                  std::to_string(header.size()) + " bytes que o cabeçalho diz ter";
        return HeaderVerdict::Damaged;
    }
    if (offset != rowLength) {
        fields.clear();
        problem = "o cabeçalho dá linhas de " + std::to_string(rowLength) +
                  " bytes, mas a marca de exclusão e os campos somam " + std::to_string(offset);
        return HeaderVerdict::Damaged;
    }
    return HeaderVerdict::Sound;
}

// A row of nothing but zero bytes, the first possibly the old end-of-file byte: part of a file grown
// without its rows being written.
bool isZeroRow(const char* row, size_t length) {
    if (row[0] != 0 && row[0] != static_cast<char>(kEndOfFile)) return false;
    for (size_t i = 1; i < length; ++i)
        if (row[i] != 0) return false;
    return true;
}

// Bytes of rows looked at per read when looking for the start of a run of zero rows.
constexpr size_t kScanBytes = 1u << 20;

// The whole rows of a file of `size` bytes, less the trailing run of zero rows. Only the last row is
// read when it holds data; a run of zero rows is walked back in large reads, and parts of it the file
// system keeps as holes are passed over without reading.
// `lastFlag`, when given, takes the first byte of the last row when that row holds data.
uint64_t rowsBeforeZeroRows(int fd, uint64_t headerLength, uint64_t rowLength, uint64_t size,
                            std::optional<char>* lastFlag = nullptr) {
    if (lastFlag) lastFlag->reset();
    if (size <= headerLength) return 0;
    uint64_t whole = (size - headerLength) / rowLength;
    if (whole == 0) return 0;
    char flag = 0;
    if (preadFull(fd, &flag, 1, headerLength + (whole - 1) * rowLength) != 1) return whole;
    if (flag != 0 && flag != static_cast<char>(kEndOfFile)) {
        if (lastFlag) *lastFlag = flag;
        return whole;
    }
    std::vector<char> chunk(std::max<size_t>(rowLength, kScanBytes / rowLength * rowLength));
    const uint64_t perChunk = chunk.size() / rowLength;
    while (whole > 0) {
        const uint64_t first = whole > perChunk ? whole - perChunk : 0;
        const uint64_t from = headerLength + first * rowLength, bytes = (whole - first) * rowLength;
        const off_t data = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
        if ((data < 0 && errno == ENXIO) || (data >= 0 && uint64_t(data) >= from + bytes)) {
            whole = first; // a hole: zero rows only
            continue;
        }
        if (preadFull(fd, chunk.data(), bytes, from) != ssize_t(bytes)) return whole;
        for (uint64_t r = whole; r > first; --r)
            if (!isZeroRow(&chunk[(r - 1 - first) * rowLength], rowLength)) return r;
        whole = first;
    }
    return 0;
}

// Where rows end and what follows them, for a file of `size` bytes.
struct FileEnd {
    uint64_t wholeRows = 0; // whole rows after the header
    uint64_t rows = 0;      // of those, the ones before a trailing run of zero rows
    uint64_t tailBytes = 0; // after the last whole row
};

FileEnd fileEndOf(int fd, uint64_t headerLength, uint64_t rowLength, uint64_t size) {
    FileEnd e;
    if (size <= headerLength) return e;
    e.wholeRows = (size - headerLength) / rowLength;
    e.tailBytes = (size - headerLength) % rowLength;
    e.rows = rowsBeforeZeroRows(fd, headerLength, rowLength, size);
    return e;
}

// Why the rows do not start where the header length says: a length a few bytes too long or short
// passes every other check, and shifts every row. A reader only shows garbage; a writer would put
// its rows, deletion flags and index keys into the middle of others. The first and the last row
// must start with a deletion flag. Empty when they do (or there are no rows).
// `rows`: the rows before a trailing run of zero rows (rowsBeforeZeroRows); `firstFlag` and `lastFlag`
// the first byte of the first and of the last of them, when the opening has just read it.
std::string misplacedRows(int fd, uint64_t headerLength, uint64_t rowLength, uint64_t rows,
                          std::optional<char> firstFlag, std::optional<char> lastFlag) {
    if (rows == 0) return {};
    for (const uint64_t row : {uint64_t(1), rows}) {
        const uint64_t at = headerLength + (row - 1) * rowLength;
        std::optional<char> known = row == 1 ? firstFlag : lastFlag;
        char flag = 0;
        if (known)
            flag = *known;
        else if (preadFull(fd, &flag, 1, at) != 1)
            continue;
        if (flag == ' ' || flag == '*') continue;
        return "a linha " + std::to_string(row) +
               " não começa com a marca de exclusão (\" \" ou \"*\") no byte " + std::to_string(at) +
               ", onde o comprimento do cabeçalho (" + std::to_string(headerLength) +
               " bytes) diz que ela começa";
    }
    return {};
}

} // namespace

bool DbfHeaderReport::isDbaseIV() const {
    return complete && version == kDbaseIV;
}

bool DbfHeaderReport::lengthsPossible() const {
    return complete && headerLength >= kShortestHeader && rowLength > 0 && fileLength >= headerLength;
}

std::string productionIndexPath(const std::string& tablePath) {
    std::string path = tablePath;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".mdx";
}

std::string cannotOpenMessage(const std::string& path, int err) {
    // ENODEV comes from openRegularFile() alone: the system's text ("No such device") would mislead.
    return "Cannot open file \"" + path + "\". " +
           (err == ENODEV ? "Não é um arquivo comum (é um FIFO, um dispositivo ou um soquete)."
                          : morvane::TextoDoErroDoSistema(err));
}

std::string damagedHeaderMessage(const std::string& path, const std::string& problem) {
    return "A tabela \"" + path + "\" está danificada: " + problem +
           ". Ela não foi aberta e nada foi gravado nela.";
}

int openRegularFile(const std::string& path, bool write) {
    // Looked at before opening, since opening a FIFO for reading waits for a writer and opening a
    // device may act on it; looked at again after, should the name have changed hands in between.
    auto refuse = [](const struct stat& st) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return -1;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return refuse(st);
    const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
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
    file.rowsKnown_ = false; // the file's times may be too coarse to show our own write
    if (file.tracking_) file.noticesPending();
}

std::unique_ptr<DbfFile> DbfFile::create(const std::string& path, const std::vector<DbfFieldDef>& fields,
                                         uint8_t languageDriver) {
    const size_t headerLength = 32 + 32 * fields.size() + 1;
    size_t rowLength = 1;
    for (const auto& f : fields)
        rowLength += f.length;
    const bool lengthsFit = std::all_of(fields.begin(), fields.end(),
                                        [](const DbfFieldDef& f) { return f.length > 0 && f.length < 256; });
    if (fields.empty() || !lengthsFit || headerLength > 0xFFFF || rowLength > 0xFFFF)
        throw morvane::Error("Invalid field definitions for \"" + path + "\"");

    std::vector<uint8_t> bytes(headerLength + 1, 0);
    bytes[0] = kDbaseIV;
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
        d[16] = static_cast<uint8_t>(fields[i].length);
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
    file->writable_ = true;
    file->readHeader();
    file->mapHead();
    return file;
}

std::unique_ptr<DbfFile> DbfFile::open(const std::string& path, OpenMode mode, const HeaderCheck& accept) {
    std::unique_ptr<DbfFile> file(new DbfFile);
    file->path_ = path;
    file->writable_ = mode != OpenMode::ReadOnly;
    file->fd_ = openRegularFile(path, file->writable_);
    if (file->fd_ < 0 && mode == OpenMode::ReadWriteIfAllowed &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
        file->writable_ = false;
        file->fd_ = openRegularFile(path, false);
    }
    if (file->fd_ < 0) throw morvane::Error(cannotOpenMessage(path, errno));
    // Announce the opening first, so that no one starts building tags while we read.
    if (!lockBytesRetrying(file->fd_, kPresenceOffset, 1, LockKind::Shared, kPresenceWaitMs))
        throw morvane::Error(cannotOpenMessage(path, EAGAIN));
    file->watch();
    file->readHeader();
    // A file that is not the caller's table (another program's, without the fields it needs) is
    // refused before its count is corrected: a refused opening leaves every byte as it was.
    if (accept) accept(*file);
    file->countAtOpen_ = file->countRead_;
    if (file->writable_) {
        const uint32_t rows = file->rowCount();
        if (const std::string problem =
                misplacedRows(file->fd_, file->headerLength_, file->rowLength_, rows, file->firstFlag_,
                              rows == 0 ? std::nullopt : file->lastFlag_);
            !problem.empty())
            throw morvane::Error(damagedHeaderMessage(path, problem));
        file->mapHead();
        file->correctRowCount(file->countRead_);
    }
    return file;
}

// Checks made on every opening:
// - a first byte that is no dBase/FoxPro version byte, or a file too short for a header:
//   "Invalid DBF file.";
// - header or row length 0: silent abort;
// - descriptors that do not fit the header, fields that do not fit the row, no field at all:
//   "Invalid DBF file.";
// - a header whose facts do not add up otherwise (the row length is not the deletion flag and the
//   fields, the descriptors do not end where the header length says, impossible decimals): a message
//   that names the table and the fact. The file is left as it is.
void DbfFile::readHeader() {
    // One read for the header of a table of up to 30 fields (the register's is 449 bytes): on a
    // share each read is a round trip.
    std::vector<uint8_t> header(kFirstHeaderRead);
    ssize_t got = preadFull(fd_, header.data(), header.size(), 0);
    if (got < 0) throw morvane::Error(cannotOpenMessage(path_, errno));
    const uint8_t* head = header.data();
    if (got < 1 || !isVersionByte(head[0])) throw morvane::Error(kInvalidDbf);
    if (got < 32) throw morvane::Error(kInvalidDbf);
    version_ = head[0];
    headerLength_ = getU16(&head[8]);
    rowLength_ = getU16(&head[10]);
    languageDriver_ = head[29];
    countRead_ = getU32(&head[4]);
    if (headerLength_ == 0 || rowLength_ == 0) throw morvane::SilentAbort();
    if (headerLength_ < 32 + 32 + 1) throw morvane::Error(kInvalidDbf);

    if (static_cast<size_t>(got) < headerLength_) {
        header.assign(headerLength_, 0);
        got = preadFull(fd_, header.data(), header.size(), 0);
        if (got < 0) throw morvane::Error(cannotOpenMessage(path_, errno));
        if (static_cast<size_t>(got) < header.size()) throw morvane::Error(kInvalidDbf);
        countRead_ = getU32(&header[4]);
    }
    // Only a first row the read took whole was there at that moment: a shorter file may end in its
    // end-of-file mark, and another program's first row may come right after the read, before the rows
    // are counted.
    firstFlag_.reset();
    if (static_cast<size_t>(got) >= size_t(headerLength_) + rowLength_)
        firstFlag_ = static_cast<char>(header[headerLength_]);
    header.resize(headerLength_);

    std::string problem;
    switch (parseFields(header, version_, rowLength_, fields_, problem)) {
    case HeaderVerdict::Sound:
        return;
    case HeaderVerdict::Invalid:
        throw morvane::Error(kInvalidDbf);
    case HeaderVerdict::Damaged:
        throw morvane::Error(damagedHeaderMessage(path_, problem));
    }
}

DbfHeaderReport DbfFile::inspect(const std::string& path) {
    return inspectFile(path, true);
}

DbfHeaderReport DbfFile::inspectHeader(const std::string& path) {
    return inspectFile(path, false);
}

DbfHeaderReport DbfFile::inspectFile(const std::string& path, bool withEnd) {
    DbfHeaderReport r;
    const int fd = openRegularFile(path, false);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closer{fd};
    r.indexPath = productionIndexPath(path);
    std::vector<uint8_t> header(kFirstHeaderRead);
    struct stat st {};
    const ssize_t first = preadFull(fd, header.data(), header.size(), 0);
    const uint8_t* head = header.data();
    r.complete = first >= 32 && ::fstat(fd, &st) == 0;
    if (!r.complete) return r;
    r.version = head[0];
    r.headerRowCount = getU32(&head[4]);
    r.headerLength = getU16(&head[8]);
    r.rowLength = getU16(&head[10]);
    r.productionIndexFlag = head[28] != 0;
    r.languageDriver = head[29];
    r.fileLength = static_cast<uint64_t>(st.st_size);
    if (!r.lengthsPossible()) return r;
    if (withEnd) {
        const FileEnd end = fileEndOf(fd, r.headerLength, r.rowLength, r.fileLength);
        r.rowsInFile = end.wholeRows;
        r.zeroRows = end.wholeRows - end.rows;
        r.extraBytes = end.tailBytes;
        std::vector<char> tail(r.extraBytes);
        if (preadFull(fd, tail.data(), tail.size(), r.fileLength - tail.size()) == ssize_t(tail.size()) &&
            ((tail.size() == 1 && tail[0] == static_cast<char>(kEndOfFile)) ||
             (r.zeroRows > 0 && std::all_of(tail.begin(), tail.end(), [](char c) { return c == 0; }))))
            r.extraBytes = 0;
    }
    if (first < ssize_t(r.headerLength)) {
        header.assign(r.headerLength, 0);
        if (preadFull(fd, header.data(), header.size(), 0) != ssize_t(header.size())) return r;
    }
    header.resize(r.headerLength);
    if (parseFields(header, r.version, r.rowLength, r.fields, r.headerProblem) != HeaderVerdict::Sound) {
        r.fields.clear();
        if (r.headerProblem.empty()) r.headerProblem = kInvalidDbf;
    }
    return r;
}

int DbfFile::findField(const std::string& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (strcasecmp(fields_[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

FileStamp stampOf(const struct ::stat& st) {
    return {static_cast<uint64_t>(st.st_size), nanos(st.st_mtim), nanos(st.st_ctim), st.st_ino};
}

FileStamp DbfFile::stamp() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {};
    return stampOf(st);
}

uint32_t DbfFile::rowCount() const {
    return rowsOf(stamp());
}

uint32_t DbfFile::rowsOf(const FileStamp& st) const {
    if (!rowsKnown_ || st != rowsStamp_) {
        const uint64_t rows = rowsBeforeZeroRows(fd_, headerLength_, rowLength_, st.size, &lastFlag_);
        // Row numbers must stay clear of the lock area (0xEFFFFFFE - recno).
        rowsOfStamp_ = static_cast<uint32_t>(std::min<uint64_t>(rows, 0x7FFFFFFF));
        rowsStamp_ = st;
        rowsKnown_ = true;
    }
    knownRows_ = rowsOfStamp_;
    return rowsOfStamp_;
}

uint32_t DbfFile::headerRowCount() const {
    uint8_t count[4];
    if (preadFull(fd_, count, 4, 4) != 4) return 0;
    return getU32(count);
}

void DbfFile::correctRowCount(uint32_t countRead) {
    if (countRead == rowCount()) return;
    // Under the header lock, so that an append in progress elsewhere is not undone.
    if (!lockBytesRetrying(fd_, kHeaderLockOffset, 1, LockKind::Exclusive, kHeaderWaitMs)) return;
    uint32_t rows = rowCount();
    bool ok = true;
    int err = 0; // taken at once: what runs after a failed write may set errno again
    if (headerRowCount() != rows) {
        OwnWrite own(*this);
        uint8_t count[4];
        putU32(count, rows);
        ok = pwriteFull(fd_, count, 4, 4);
        err = errno;
    }
    unlockBytes(fd_, kHeaderLockOffset, 1);
    if (!ok) throw WriteFailed(writeFailedMessage(path_, err), err);
}

bool DbfFile::endNeedsMending() const {
    const FileStamp st = stamp();
    const uint32_t rows = rowsOf(st);
    if (countAtOpen_ > rows) return true;
    if (st.size < headerLength_) return false;
    const uint64_t whole = (st.size - headerLength_) / rowLength_;
    if (rows < whole) return true;
    const uint64_t tail = (st.size - headerLength_) % rowLength_;
    uint8_t last = 0;
    return tail > 1 || (tail == 1 && (preadFull(fd_, &last, 1, st.size - 1) != 1 || last != kEndOfFile));
}

bool DbfFile::mendEnd() {
    checkWritable();
    if (!lockBytesRetrying(fd_, kHeaderLockOffset, 1, LockKind::Exclusive, kHeaderWaitMs)) return false;
    struct Unlock {
        int fd;
        ~Unlock() { unlockBytes(fd, kHeaderLockOffset, 1); }
    } unlock{fd_};

    const uint64_t size = stamp().size;
    if (size < headerLength_) return false;
    const FileEnd end = fileEndOf(fd_, headerLength_, rowLength_, size);
    const uint64_t rowsEnd = headerLength_ + end.rows * rowLength_;
    uint64_t rows = end.rows;
    bool rowsChanged = countAtOpen_ > end.rows;
    // What follows the rows: the zero rows were read already, so past them only the bytes after the
    // last whole row (less than a row) are read.
    const uint64_t wholeEnd = headerLength_ + end.wholeRows * rowLength_;
    std::vector<char> after(size - wholeEnd);
    if (preadFull(fd_, after.data(), after.size(), wholeEnd) != ssize_t(after.size()))
        throw morvane::Error(cannotOpenMessage(path_, EIO));
    const bool zeroTail = std::all_of(after.begin(), after.end(), [](char c) { return c == 0; });
    if (end.rows < end.wholeRows && !zeroTail) return rowsChanged; // not ours to judge: left alone
    const bool onlyEnd =
        end.rows == end.wholeRows && after.size() == 1 && after[0] == static_cast<char>(kEndOfFile);
    const bool zeros =
        end.rows < end.wholeRows ||
        (!after.empty() && std::all_of(after.begin() + 1, after.end(), [](char c) { return c == 0; }) &&
         (after[0] == 0 || after[0] == static_cast<char>(kEndOfFile)));
    if (onlyEnd && countAtOpen_ == end.rows && headerRowCount() == end.rows) return false;
    std::string write;
    if (!after.empty() && !onlyEnd && !zeros) {
        // A row cut short: kept, completed with blanks and marked deleted, so that its bytes stay in
        // the file while no walk shows a row of which part is missing.
        if (after.size() > 1 && after.back() == static_cast<char>(kEndOfFile)) after.pop_back();
        write.assign(after.begin(), after.end());
        write.resize(rowLength_, ' ');
        write[0] = '*';
        ++rows;
        rowsChanged = true;
    }
    write.push_back(static_cast<char>(kEndOfFile));
    uint8_t count[4];
    putU32(count, static_cast<uint32_t>(std::min<uint64_t>(rows, 0x7FFFFFFF)));
    {
        OwnWrite own(*this);
        if (!pwriteFull(fd_, write.data(), write.size(), rowsEnd) ||
            ::ftruncate(fd_, static_cast<off_t>(rowsEnd + write.size())) != 0 ||
            !pwriteFull(fd_, count, 4, 4)) {
            const int err = errno;
            throw WriteFailed(writeFailedMessage(path_, err), err);
        }
    }
    countAtOpen_ = static_cast<uint32_t>(rows);
    return rowsChanged;
}

bool DbfFile::productionIndexFlag() const {
    uint8_t b = 0;
    return preadFull(fd_, &b, 1, 28) == 1 && b != 0;
}

void DbfFile::setProductionIndexFlag(bool on) {
    if (!writable_) return; // a writer's to mend: a reader goes on without the index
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
    if (recno == 0 || (recno > knownRows_ && recno > rowCount())) return false;
    uint64_t offset = headerLength_ + uint64_t(recno - 1) * rowLength_;
    return preadFull(fd_, row, rowLength_, offset) == rowLength_;
}

uint32_t DbfFile::readRows(uint32_t firstRecno, uint32_t count, char* buffer) const {
    if (firstRecno == 0 || count == 0) return 0;
    const uint32_t rows = rowCount();
    if (firstRecno > rows) return 0;
    count = std::min(count, rows - firstRecno + 1);
    uint64_t offset = headerLength_ + uint64_t(firstRecno - 1) * rowLength_;
    ssize_t got = preadFull(fd_, buffer, size_t(count) * rowLength_, offset);
    return got <= 0 ? 0 : static_cast<uint32_t>(got / rowLength_);
}

void DbfFile::checkWritable() const {
    if (!writable_) throw morvane::Error(kReadOnlyDataset);
}

void DbfFile::writeAll(const void* data, size_t size, uint64_t offset, const char* message) {
    checkWritable();
    OwnWrite own(*this);
    if (!pwriteFull(fd_, data, size, offset)) {
        const int err = errno;
        throw WriteFailed(
            std::string_view(message) == kWriteFailed ? writeFailedMessage(path_, err) : message, err);
    }
}

void DbfFile::writeRow(uint32_t recno, const char* row) {
    writeAll(row, rowLength_, headerLength_ + uint64_t(recno - 1) * rowLength_, kWriteFailed);
}

void DbfFile::writeDeletionFlag(uint32_t recno, char flag) {
    writeAll(&flag, 1, headerLength_ + uint64_t(recno - 1) * rowLength_, kWriteFailed);
}

uint32_t DbfFile::appendRow(const char* row, const std::function<void(uint32_t)>& whileLocked) {
    checkWritable();
    lockBytesRetrying(fd_, kHeaderLockOffset, 1, LockKind::Exclusive);
    struct Unlock {
        int fd;
        ~Unlock() { unlockBytes(fd, kHeaderLockOffset, 1); }
    } unlock{fd_};

    const FileStamp old = stamp();
    const uint64_t oldSize = old.size;
    const uint32_t firstRecno = rowsOf(old) + 1;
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
    int err = 0; // taken at once: the end of the own write may set errno again
    {
        OwnWrite own(*this);
        written = pwriteFull(fd_, bytes.data(), bytes.size(), firstNewOffset);
        // The length just seen under the header lock covers the header, so the mapped bytes exist.
        if (written && headMap_ && oldSize >= 8)
            std::memcpy(headMap_ + 1, head, 7);
        else if (written)
            written = pwriteFull(fd_, head, 7, 1);
        err = errno;
    }
    if (!written) {
        undo();
        throw WriteFailed(writeFailedMessage(path_, err), err);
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
    checkWritable();
    return tryLockBytes(fd_, kHeaderLockOffset - recno, 1, LockKind::Exclusive);
}

void DbfFile::unlockRow(uint32_t recno) {
    unlockBytes(fd_, kHeaderLockOffset - recno, 1);
}

bool DbfFile::tryExclusive() {
    checkWritable();
    return tryLockBytes(fd_, kPresenceOffset, 1, LockKind::Exclusive);
}

void DbfFile::endExclusive() {
    tryLockBytes(fd_, kPresenceOffset, 1, LockKind::Shared);
}

} // namespace morvane::data
