#pragma once
// A dBase IV table file (.dbf) at byte level: header, field descriptors, rows, and the byte locks that
// let several programs share the file.
//
// The number of rows is always taken from the file's length, never kept: rows another program appends
// show at the next access. Nothing of the rows is cached here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane::data {

struct DbfFieldDef {
    std::string name; // upper case, at most 10 characters
    char type = 'C';  // 'C' character, 'N' numeric, 'D' date (others are read and kept, never written)
    uint8_t length = 0;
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

    // Opens for shared reading and writing and checks the header (see the .cpp for the messages).
    // Corrects a header row count that differs from the file length.
    static std::unique_ptr<DbfFile> open(const std::string& path);

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    uint8_t version() const { return version_; }
    uint16_t headerLength() const { return headerLength_; }
    uint16_t rowLength() const { return rowLength_; }
    uint8_t languageDriver() const { return languageDriver_; }
    const std::vector<DbfFieldDef>& fields() const { return fields_; }
    int findField(const std::string& name) const; // case-insensitive; -1 when absent

    bool productionIndexFlag() const;
    void setProductionIndexFlag(bool on);

    uint32_t rowCount() const; // (file length - header length) / row length, rounded down
    uint32_t headerRowCount() const;
    FileStamp stamp() const;

    // Reads row `recno` (1-based) into `row` (rowLength bytes). False when the file holds no such row.
    bool readRow(uint32_t recno, char* row) const;
    // Reads up to `count` whole rows from `firstRecno`; returns the number read.
    uint32_t readRows(uint32_t firstRecno, uint32_t count, char* buffer) const;
    // Changes a row in place. Throws "Error while writing occurred. (Disk full?)".
    void writeRow(uint32_t recno, const char* row);
    void writeDeletionFlag(uint32_t recno, char flag);

    // Appends a row under the header lock: the header is read again, the row written after the last
    // one followed by 0x1A, the header's count and date rewritten. `whileLocked` then runs with the new
    // row number, still under the header lock; if it throws, the row is taken off again (file length
    // and count restored) and the exception goes on. A new row number some other program holds
    // locked is passed over.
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
    DbfFile() = default;
    void readHeader(); // checks; throws
    void correctRowCount();
    uint32_t rowsInLength(uint64_t fileSize) const;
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
    std::vector<DbfFieldDef> fields_;
};

// Messages of the file layer.
inline constexpr const char* kWriteFailed = "Error while writing occurred. (Disk full?)";
inline constexpr const char* kInvalidDbf = "Invalid DBF file.";

// "Cannot open file "<path>". <system text>"
std::string cannotOpenMessage(const std::string& path, int err);

} // namespace morvane::data
