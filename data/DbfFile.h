#pragma once
// A dBase IV table file (.dbf) at byte level: header, field descriptors, rows, and the byte locks that
// let several programs share the file.
//
// The number of rows is always taken from the file's length, never kept: rows another program appends
// show at the next access. Nothing of the rows is cached here.
//
// What is a row: a whole row after the header. Bytes after the last whole row are not one (a partial
// row, an end-of-file byte), nor is a trailing run of rows that hold nothing but zero bytes (a file
// grown without its rows being written: a sparse or zero-filled end, the first byte possibly the old
// end-of-file byte). Such an end is damage; readers pass over it, and only a writer mends it
// (mendEnd()).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "data/WriteFailure.h"

namespace morvane::data {

struct DbfFieldDef {
    std::string name; // upper case, at most 10 characters
    char type = 'C';  // 'C' character, 'N' numeric, 'D' date (others are read and kept, never written)
    // Character fields of other tools may be longer than 255: their decimal count byte holds the high
    // byte of the length then.
    uint16_t length = 0;
    uint8_t decimals = 0;
    uint32_t offset = 0; // within a row; filled in by the file
};

// What the file looked like after the last look: a different stamp means someone wrote to it.
struct FileStamp {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file's attributes as stat() or fstat() gave them (also a look made by path, from
// another thread, to compare with an open table's own).
FileStamp stampOf(const struct ::stat& st);

// The header of a table file as its bytes say it, read without opening the table for use: no locks
// taken, nothing corrected. For checking a file that may be damaged.
struct DbfHeaderReport {
    int error = 0;         // errno when the file could not be opened; nothing below is filled in then
    bool complete = false; // the file holds the 32 bytes of the main header
    uint8_t version = 0;
    uint32_t headerRowCount = 0;
    uint16_t headerLength = 0;
    uint16_t rowLength = 0;
    bool productionIndexFlag = false;
    uint8_t languageDriver = 0;
    uint64_t fileLength = 0;
    // Only when lengthsPossible(): the whole rows after the header; of those, the trailing run of rows
    // of zero bytes, which are no rows of the table (rowsInFile - zeroRows are, as DbfFile::rowCount()
    // counts them); and the bytes that follow the last whole row, besides a lone end-of-file byte or
    // zero bytes after zero rows.
    uint64_t rowsInFile = 0;
    uint64_t zeroRows = 0;
    uint64_t extraBytes = 0;
    std::vector<DbfFieldDef> fields; // empty when the descriptors do not fit the header and the row
    std::string headerProblem;       // why opening refuses the header; empty when it does not
    std::string indexPath;           // where the table's production index lives

    bool isDbaseIV() const; // complete, and the version this system writes (no memo)
    bool lengthsPossible() const;
};

// The table's production index: the same name with the extension ".mdx".
std::string productionIndexPath(const std::string& tablePath);

// How a table file is opened.
enum class OpenMode {
    ReadWrite, // to change rows; fails ("Cannot open file ...") when the file cannot be written
    ReadOnly,  // to read: nothing is ever written, not even a corrected row count
    // Read-write when the system allows writing the file, read-only when it refuses it (a read-only
    // medium, no write permission); writable() tells which.
    ReadWriteIfAllowed,
};

// Opens an existing file for reading (and writing when `write`), refusing anything but a regular file
// before a byte is read: a FIFO, a device or a folder would block or mislead the reader. Returns the
// descriptor, or -1 with errno set (EISDIR for a folder, ENODEV for any other kind of file; the
// message of cannotOpenMessage() tells those apart from the system's own).
int openRegularFile(const std::string& path, bool write);

class DbfFile {
public:
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    // Writes a new, empty table: header, descriptors, 0x0D and 0x1A. Returns it open and held
    // exclusively (other openings wait) until the object is released; nullptr (and nothing touched)
    // when the file exists already. Throws morvane::Error "Cannot open file ..." when it cannot be
    // written; nothing is left behind then.
    static std::unique_ptr<DbfFile> create(const std::string& path, const std::vector<DbfFieldDef>& fields,
                                           uint8_t languageDriver);

    // What the caller must find in the header (its fields, their types) before the opening may write
    // anything: throwing refuses the opening, and the file is left as it was.
    using HeaderCheck = std::function<void(const DbfFile&)>;
    // Opens for shared use and checks the header (see the .cpp for the messages), then `accept`. Opened
    // for writing, it then corrects a header row count that differs from the rows the file holds;
    // read-only, it writes nothing.
    static std::unique_ptr<DbfFile> open(const std::string& path, OpenMode mode = OpenMode::ReadWrite,
                                         const HeaderCheck& accept = {});
    // The header and the end of the file as the bytes say them; never blocks on a file that is not
    // regular (that is an error, ENODEV).
    static DbfHeaderReport inspect(const std::string& path);
    // The header alone: the fields and the header's facts, without looking at the end of the file
    // (rowsInFile, zeroRows and extraBytes stay 0): for a check of what the table is, before opening.
    static DbfHeaderReport inspectHeader(const std::string& path);

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    uint8_t version() const { return version_; }
    uint16_t headerLength() const { return headerLength_; }
    uint16_t rowLength() const { return rowLength_; }
    uint8_t languageDriver() const { return languageDriver_; }
    const std::vector<DbfFieldDef>& fields() const { return fields_; }
    int findField(const std::string& name) const; // case-insensitive; -1 when absent

    bool productionIndexFlag() const;
    void setProductionIndexFlag(bool on); // nothing on a file opened read-only

    bool writable() const { return writable_; }

    // The rows the file holds now: (file length - header length) / row length, rounded down, less a
    // trailing run of rows of zero bytes.
    uint32_t rowCount() const;
    uint32_t headerRowCount() const;
    // The header's count as the opening found it, before any correction (as mendEnd() left it after).
    uint32_t headerRowCountAtOpen() const { return countAtOpen_; }
    FileStamp stamp() const;

    // True when the end of the file is damaged (see the top of this file) or the header counted rows
    // the file no longer holds at the opening. Reads a few bytes; changes nothing.
    bool endNeedsMending() const;
    // For a writer, under the header lock: a trailing run of zero rows, and zero bytes or a misplaced
    // end-of-file byte after the last whole row, are cut off; a partial last row is completed with
    // blanks and kept as a deleted row (its bytes are not thrown away, nor shown); the end-of-file byte
    // and the row count are written again. Returns true when the rows a production index was built on
    // may differ from the rows now (a row was completed, or the header counted more rows than the
    // file holds): the caller builds the tags again. Anything else after the rows is left alone.
    bool mendEnd();

    // Reads row `recno` (1-based) into `row` (rowLength bytes). False when the file holds no such row.
    bool readRow(uint32_t recno, char* row) const;
    // Reads up to `count` rows from `firstRecno` (never past rowCount()); returns the number read.
    uint32_t readRows(uint32_t firstRecno, uint32_t count, char* buffer) const;
    // Changes a row in place. A refused write throws WriteFailed (writeFailedMessage); on a file opened
    // read-only every write throws "Cannot modify a read-only dataset".
    void writeRow(uint32_t recno, const char* row);
    void writeDeletionFlag(uint32_t recno, char flag);

    // Appends a row under the header lock: the header is read again, the row written after the last
    // row (over a partial row or zero rows that follow it) followed by 0x1A, the header's count and date
    // rewritten. `whileLocked` then runs with the new row number, still under the header lock; if it throws,
    // the row is taken off again (file length and count restored) and the exception goes on. A new row number
    // some other program holds locked is passed over.
    uint32_t appendRow(const char* row, const std::function<void(uint32_t)>& whileLocked = {});

    // Row lock: one byte at 0xEFFFFFFE - recno, taken without waiting.
    bool tryLockRow(uint32_t recno);
    void unlockRow(uint32_t recno);
    bool rowLockedElsewhere(uint32_t recno);

    // Every open table holds a shared lock on one byte no other lock uses; exclusive access is that
    // byte held exclusively. A table that is being rebuilt elsewhere is waited for a few seconds.
    bool tryExclusive();
    void endExclusive();

    // Writes the whole header block again from memory (count from the file length).
    void rewriteHeader();

    // How many times writes by other openings of the file (other programs on this machine) were seen
    // so far. File times may be too coarse to tell a change by another program from our own write a
    // moment before; the kernel's change notices are not. 0 forever where notices are unavailable.
    // Counting starts with trackForeignChanges() (a caller that keeps something derived from the rows);
    // until then our own writes cost no extra calls.
    void trackForeignChanges();
    uint64_t foreignChanges();

private:
    static DbfHeaderReport inspectFile(const std::string& path, bool withEnd);
    friend class BulkAppend; // writes rows in large blocks and cuts them off again
    DbfFile() = default;
    void readHeader(); // checks; throws
    // `countRead`: the header's row count as the caller has just read it.
    void correctRowCount(uint32_t countRead);
    void checkWritable() const;
    // The rows of a file of that stamp (length and times): whole rows less trailing zero rows. The
    // answer for the last stamp seen is kept, so only a changed file is looked at again.
    uint32_t rowsOf(const FileStamp& stamp) const;
    void writeAll(const void* data, size_t size, uint64_t offset, const char* message);
    void watch();
    void mapHead();
    bool noticesPending(); // reads and drops the change notices that arrived
    // Our own writes happen inside one of these: notices before it are counted as foreign, those it
    // causes are dropped.
    struct OwnWrite {
        explicit OwnWrite(DbfFile& file);
        ~OwnWrite();
        DbfFile& file;
    };

    std::string path_;
    int fd_ = -1;
    int watchFd_ = -1;
    static constexpr size_t kHeadMapLength = 32;
    uint8_t* headMap_ = nullptr; // the first bytes of the file, shared with the page cache
    uint64_t foreignChanges_ = 0;
    bool tracking_ = false;
    uint8_t version_ = 0;
    uint16_t headerLength_ = 0;
    uint16_t rowLength_ = 0;
    uint8_t languageDriver_ = 0;
    bool writable_ = false;
    uint32_t countAtOpen_ = 0;
    uint32_t countRead_ = 0; // the header's row count as readHeader read it
    // The first byte of the first row, when readHeader's read reached it; of the last row holding
    // data as rowsOf last found it.
    std::optional<char> firstFlag_;
    mutable std::optional<char> lastFlag_;
    std::vector<DbfFieldDef> fields_;
    // rowsOf() of the last stamp it was asked about; rows up to knownRows_ need no look at the end.
    mutable FileStamp rowsStamp_;
    mutable uint32_t rowsOfStamp_ = 0;
    mutable bool rowsKnown_ = false;
    mutable uint32_t knownRows_ = 0;
};

// Messages of the file layer.
inline constexpr const char* kInvalidDbf = "Invalid DBF file.";
inline constexpr const char* kReadOnlyDataset = "Cannot modify a read-only dataset";

// "Cannot open file "<path>". <system text>"
std::string cannotOpenMessage(const std::string& path, int err);
// A header whose facts do not add up: names the table and the fact.
std::string damagedHeaderMessage(const std::string& path, const std::string& problem);

} // namespace morvane::data
