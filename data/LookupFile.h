#pragma once
// A field's look-up kept in a file beside the table, so that a program that looks up one value once
// (recording one cheque) reads a page or two of it instead of every row of the table: on a network
// share a whole register costs seconds and megabytes, a page costs one round trip.
//
// The file holds an open-addressing table of (hash of the field's stored text, row number) and the
// table file's stamp (size, times, inode) as it was when the look-up last covered every row. It is
// believed only while the table file still has that size and those times (the inode number is kept
// but not compared: machines on a share may see the file under different numbers; a stamp recorded
// later than the one this machine sees is waited for, as its share client may show it a moment late):
// - our own writes take the file's lock before writing the row and, when the file was current before
//   the write, add the row and record the table's new stamp before letting go; any other copy of this
//   program does the same, so its writes keep the file current too;
// - a program that does not know the file (another dBase tool) changes the table's stamp and not the
//   file's: the next look-up finds them different and reads the rows again, rebuilding the file;
// - a writer that dies half way leaves the old stamp, which no longer matches: rebuilt the same way.
// Hits are candidates only: the caller reads each row and compares its text, so a stale entry (a row
// changed since, or deleted) or a colliding hash never gives a wrong row. A row whose text changed
// keeps its old entry until the next rebuild; the new text gets an entry of its own.
// The blind spot left: a program that does not know the file writing a row in place between our own
// write and our look at the table's stamp, on a file system whose times are too coarse to show it.
//
// The hash is computed here (64-bit FNV-1a) and stored with a version, so that every build of the
// program agrees on where a text lives.
//
// A file that says "not there" wrongly would have the caller append a second row for a band it holds,
// so what the file says is checked before it is believed: the header and every page of slots carry
// a checksum (a page's is salted with its number, so a page copied to another place does not pass);
// the header records the hashes of the first and the last row's texts, read back and compared, so a
// file made for another table that happens to have this one's stamp (a copied folder) is not taken
// for this table's; and every candidate row read must hold a text of the slot's hash, so a slot a
// faulty writer pointed at another row makes the file count as damaged instead of hiding the row.
// A file that fails any of these, of another version, or that is not a regular file (a link is never
// followed) counts as absent: the rows are read and the file is made again (never through a link).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DbfFile.h"

namespace morvane::data {

class LookupFile {
public:
    // For the field `fieldIndex` of the open table; `path` the look-up file, which need not exist.
    // Read-only: the file is used when current, never created, mended or written.
    LookupFile(std::string path, DbfFile& table, int fieldIndex, bool readOnly);
    ~LookupFile();
    LookupFile(const LookupFile&) = delete;
    LookupFile& operator=(const LookupFile&) = delete;

    const std::string& path() const { return path_; }

    // The rows (ascending, with their bytes as read) that may hold one of the stored texts (trailing
    // blanks removed), or nothing when the file cannot answer: missing, unreadable, damaged, made for
    // another layout or table, or not current. The caller then reads the rows, and may hand them to
    // a Rebuild.
    struct Candidate {
        uint32_t recno = 0;
        std::string row;
    };
    std::optional<std::vector<Candidate>> candidates(const std::vector<std::string_view>& stored);

    // What the file is worth, read through to the last slot and against every row (for a checker):
    // one pass over the table. `detail` is the first bad page, or the first row wrongly entered.
    enum class Health {
        Sound,
        Missing,
        NotRegular,
        OtherVersion,
        Stale,
        DamagedHeader,
        DamagedPage,
        OtherTable,
        WrongEntry,
        MissingEntry
    };
    struct Check {
        Health health = Health::Sound;
        uint64_t detail = 0;
    };
    Check check();

    // Whether there is a file to use (a regular one).
    bool present() { return openFile(false); }

    // Makes the file again from every row (one pass), whatever it held; false when it cannot be
    // written (not a regular file, a read-only opening, the table changing meanwhile).
    bool rebuildFromRows();

    // Enters the rows another program appended since the file was last current, having read those
    // rows alone, when that is all that changed as far as the file can tell: it was current for the
    // table at its old length, the table grew by whole rows and nothing else, and its first row and
    // the last row the file covered still hold the texts it recorded. False when it cannot.
    // A band such a program changed in place in the same session is not seen, and a recording of it
    // would then add a second row: recording does not call this, it reads every row after any write
    // of another program (a register where nothing but appends come from elsewhere may).
    bool catchUpAppended();

    // Told once per file, the first time a look-up file is found not to be a regular file (a link,
    // say): it is then neither read nor written, and recording reads the rows.
    static void setNotRegularHandler(std::function<void(const std::string& path)> handler);

    // A rebuild from rows the caller reads in one pass: active() false when the file cannot be
    // written (nothing will be), add() each row read, finish() takes the file's lock and writes the
    // file when the table did not change during the pass.
    class Rebuild {
    public:
        explicit Rebuild(LookupFile& file);
        ~Rebuild();
        Rebuild(const Rebuild&) = delete;
        Rebuild& operator=(const Rebuild&) = delete;
        bool active() const { return active_; }
        void add(uint32_t recno, const char* row);
        void addHash(uint32_t recno, uint64_t hash); // hashOfRow of that row, had without the row
        bool finish();                               // true when the file was written

    private:
        LookupFile& file_;
        bool active_ = false;
        FileStamp before_;
        uint32_t rows_ = 0;
        std::vector<uint64_t> hashes_; // of rows 1, 2, ...
    };

    // One write of ours to the table: constructed before the row is written (takes the file's lock and
    // notes whether the file is current), told the row after (written()), and the file records the
    // table's new stamp when it goes out of scope. A section without written() (the write failed)
    // records nothing, which leaves the file no longer current. Failures of the look-up file itself
    // are swallowed: the row is what matters, and a file that did not take the change is rebuilt. The
    // one exception: its lock not had within the bound (LockWaitTimeout, from the constructor), and
    // then the row is not written either.
    class WriteSection {
    public:
        explicit WriteSection(LookupFile& file);
        ~WriteSection();
        WriteSection(const WriteSection&) = delete;
        WriteSection& operator=(const WriteSection&) = delete;
        // `row` as written at `recno`; `before` the row's previous bytes (nullptr for a new row).
        void written(uint32_t recno, const char* row, const char* before);
        // One of many new rows (a bulk load), each told in turn.
        void appended(uint32_t recno, const char* row);
        // The rows told were not written after all (taken back): nothing is recorded.
        void abandon();
        // Records what was told (once; the destructor does it otherwise). True when the file is current
        // afterwards.
        bool finish();

    private:
        void noteRow(uint32_t recno, uint64_t hash);

        LookupFile& file_;
        bool locked_ = false;
        bool current_ = false;
        bool written_ = false;
        bool finished_ = false;
        bool kept_ = false;
        std::vector<std::pair<uint64_t, uint32_t>> entries_;
        std::optional<std::pair<uint64_t, uint32_t>> gone_; // the row's entry under its old text
        std::optional<uint64_t> firstHash_;                 // row 1's, when it was written
        uint32_t lastRecno_ = 0;                            // the highest row written, and its hash
        uint64_t lastHash_ = 0;
    };

    // Whether the file answers for the table as it is now (candidates() would use it).
    bool current();

    // The hash under which a stored text (trailing blanks removed) is filed, and a row's.
    static uint64_t hashOf(std::string_view stored);
    uint64_t hashOfRow(const char* row) const;

private:
    struct Header;
    class Pages;
    bool openFile(bool create);
    bool lock(bool exclusive, bool untilHad = false); // false: not had in time, or no locks here
    void unlock();
    std::optional<Header> readHeader(bool* otherVersion = nullptr);
    bool currentHeader(Header& header); // the file answers for the table as it is now
    bool boundToTable(const Header& header);
    std::optional<uint64_t> hashOfRowAt(uint32_t recno);
    bool insertEntry(Header& header, Pages& pages, uint64_t hash, uint32_t recno);
    bool retireEntry(const Header& header, Pages& pages, uint64_t hash, uint32_t recno);
    void writeHeader(Header& header);

    std::string path_;
    std::string name_;
    int dirFd_ = -1; // the folder the table was opened in
    DbfFile& table_;
    DbfFieldDef field_;
    bool readOnly_;
    int fd_ = -1;
    bool missing_ = false; // looked for and not found (a reader does not look again)
    bool notRegular_ = false;
    std::optional<std::chrono::steady_clock::time_point> refusedAt_; // a lock not had in time
    std::vector<char> boundHeader_;    // the last header whose first and last rows were read and matched
    std::unique_ptr<Pages> lastPages_; // the pages the last look-up read, under the header it read
    std::string lastPagesHeader_;
};

} // namespace morvane::data
