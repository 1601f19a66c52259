#pragma once
// A table as the window, the grids and the command line see it: field objects over the rows of one
// .dbf file, walked in row-number order or in the order of one tag of its production index (.mdx),
// with row editing, appending and deleting, shared with other programs through byte locks.
//
// Every operation runs on the caller's thread; the object is not thread-safe.
//
// A handle: the files, the keys and the state behind it (DatasetCore.h) stay out of this header, so
// that what includes it does not compile again when the engine's own files change.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/ChangeWatcher.h"
#include "data/DbfFile.h"
#include "data/Field.h"
#include "data/RowView.h"
#include "data/TableReader.h"
#include "data/TurnWitness.h"
#include "data/mdx/MdxTypes.h"

namespace morvane::data {

class DatasetCore;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// What a bound view hears about. RecordChanged: another row became current. DataChanged: rows were
// written, deleted, reordered or read again. StateChanged: state() changed. FieldChanged: a field of
// the row being edited or inserted was assigned.
enum class DatasetEvent { Opened, Closed, RecordChanged, DataChanged, StateChanged, FieldChanged };

// What happened to the row a DataChanged notice names. None: the notice names no row; anything may
// have changed (rows read again, order changed, tags rebuilt), so a view reads again what it shows.
enum class RowChange { None, Written, Appended, Deleted };

// An event with the row it concerns. recno: for DataChanged the row written, appended or deleted (0
// with RowChange::None); for the other kinds the current row after the event (0 when there is none,
// or while a new row is being inserted).
struct DatasetNotice {
    DatasetEvent kind = DatasetEvent::DataChanged;
    uint32_t recno = 0;
    RowChange change = RowChange::None;
};

using IndexDef = TagDef;

// Messages the dataset raises (those marked "prefixed" are preceded by the component name and ": "),
// besides those of its index's upkeep (TagMaintenance.h).
inline constexpr const char* kRecordLocked = "Record locked.";

// The file field a field object's definition gives a table created from it.
DbfFieldDef fileFieldOf(const FieldDef& def);
// Whether a field object of that type can be bound to the file field (the opening's check, for a
// caller that judges a file before opening it).
bool fieldTypeFits(FieldType objectType, const DbfFieldDef& fileField);

class Dataset final {
public:
    explicit Dataset(std::string componentName);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const std::string& name() const;

    // ---- settings (the folder and table name only while closed)
    void setFilePath(const std::string& folder); // refused with an Error while open
    const std::string& filePath() const;
    void setTableName(const std::string& tableName); // refused with an Error while open
    const std::string& tableName() const;
    std::string fileName() const;      // filePath + tableName
    std::string indexFileName() const; // the table's file name with the extension ".mdx"
    // Field objects; with none defined, opening makes one per field of the file.
    void addField(const FieldDef& def);
    const std::vector<FieldDef>& fieldDefs() const;
    void addIndex(const IndexDef& def);
    const std::vector<IndexDef>& indexDefs() const;
    // Keeps a look-up of that character field in a file beside the table (LookupFile.h), named after
    // the table and the field: "Cheques.CMC7.lookup" for field CMC7 of Cheques.dbf. Locate and lookUp
    // of the field then read a page of it instead of every row, in every program that opens the table
    // with this setting. Made by the first look-up that finds it missing; never part of the table.
    void keepLookupFile(const std::string& fieldName); // refused with an Error while open
    std::string lookupFileName(std::string_view fieldName) const;
    // While open: whether the field's look-up file answers for the table as it is now.
    bool lookupFileCurrent(std::string_view fieldName);
    void setLanguageDriverForCreation(uint8_t id);

    // Order: the tag of that name (case ignored) or row-number order, which empties indexName().
    // While closed the name waits for the next opening; an opening whose index gives no such order
    // walks row numbers, and the next opening tries the name again. The current row stays current.
    void setIndexName(const std::string& name);
    // While open: whether a tag of that name (case ignored) gives an order (TableReader::hasOrder).
    bool hasOrder(std::string_view tagName) const;
    const std::string& indexName() const;
    // While open: whether setIndexName(name) would leave the order as it is.
    bool ordersBy(std::string_view name) const;

    // ---- opening
    void open();  // creates the files when missing; see Dataset.cpp for the steps
    void close(); // drops a pending change and its row lock
    bool active() const;
    // The open table file's descriptor, for a look at it from another thread (fstat); -1 when closed.
    int fileDescriptor() const;
    void setActive(bool on);
    // How the next opening opens the files (refused with an Error while open). ReadWrite (the
    // default): created when missing, and an opening that cannot write fails with "Cannot open file".
    // ReadOnly: for readers; a missing table is an error, nothing is ever written (no corrected count,
    // no index built or mended) and every change fails with "Cannot modify a read-only dataset".
    // ReadWriteIfAllowed: as ReadWrite, but a table (or its index) the system lets us only read
    // (read-only medium, no write permission) opens read-only instead of failing.
    void setOpenMode(OpenMode mode);
    OpenMode openMode() const;
    // While open: no row can be changed. Opened read-only (by the mode, or because the system refused
    // writing), a code page the system cannot convert, or a tag whose key this system cannot compute.
    // False while closed.
    bool readOnly() const;
    int codePage() const;
    uint8_t languageDriver() const;

    // ---- moving (a pending change is posted when changed, dropped when not, before moving)
    void first();
    void last();
    bool next();                      // false (and eof()) at the end
    bool prior();                     // false (and bof()) at the start
    int moveBy(int rows);             // steps; returns how many rows it moved (negative backwards)
    bool moveToRecNo(uint32_t recno); // false (nothing moved) for a deleted or absent row
    bool eof() const;
    bool bof() const;
    uint32_t recNo() const;
    // Every row of the file, deleted ones included: never fewer than the rows a walk visits in any
    // order.
    uint32_t recordCount();
    bool isEmpty();

    // Row numbers of up to `count` visible rows in the current order, after (before) `recno`
    // (0: from the first (last) row), without moving the current row. For views that show a window of
    // a large table.
    std::vector<uint32_t> recNosAfter(uint32_t recno, size_t count);
    std::vector<uint32_t> recNosBefore(uint32_t recno, size_t count);
    // The same from the order alone, deleted rows included: no row is read but `recno`'s own (for
    // its key). For a view that drops a deleted row when it reads it, rather than reading every row
    // of a window it may never show.
    std::vector<uint32_t> entriesAfter(uint32_t recno, size_t count);
    std::vector<uint32_t> entriesBefore(uint32_t recno, size_t count);
    // Both at once around a row of the file, as a view placing itself on a row asks for them: the row
    // is read once (for its key and its deletion flag) and the index's header once for both walks, so
    // on a share the pair costs one look at the index instead of one per direction and per step.
    struct EntriesAround {
        bool live = false;            // the row is in the file and not deleted
        std::vector<uint32_t> before; // nearest first, as entriesBefore gives them
        std::vector<uint32_t> after;  // as entriesAfter gives them
    };
    EntriesAround entriesAround(uint32_t recno, size_t before, size_t after);
    // The same around the current row as the dataset holds it (no row read): for a view that knows
    // nobody wrote since it last looked. Nothing while there is no current row or it is being edited.
    EntriesAround entriesAroundCurrent(size_t before, size_t after);
    // The field texts (as Field::asString) of any row, without moving; empty when absent.
    std::vector<std::string> rowTexts(uint32_t recno);
    // The row numbers of every live row in the current order, as a walk from first() with next()
    // would visit them now (TableReader::liveRecNos); the current row and the order's position stay.
    std::vector<uint32_t> liveRecNos();

    // The index blocks this opening keeps from its last look at its index (for another opening's
    // TableReader::orderEntries); none without an index.
    IndexBlocks indexBlocksRead() const;

    // ---- bulk reading: the rows of the open table without moving (see TableReader)
    const TableReader& reader() const;
    // Forwards of the reader's reads, for callers that still read through the dataset.
    bool isDeleted(uint32_t recno);
    bool readRow(uint32_t recno, RowView& row);
    std::vector<uint32_t> liveRecNos(std::string_view orderName);
    std::vector<uint32_t> orderEntries(std::string_view orderName);
    void walkFromKey(std::string_view tagName, std::string_view fromKey,
                     const std::function<bool(std::string_view key, const RowView& row)>& visit);
    void walkKeyRange(std::string_view tagName, std::string_view fromKey, std::string_view toKey,
                      const std::function<bool(std::string_view key, const RowView& row)>& visit);
    void walkRows(std::string_view orderName, const std::function<bool(const RowView& row)>& visit);
    void walkRecNos(const std::vector<uint32_t>& recnos,
                    const std::function<bool(const RowView& row)>& visit);

    // ---- a writer's turn: an exclusive lock that only cooperating writers of this table ask for (other
    // copies of this program), taken waiting, so a look-up and the write that depends on it run as one
    // step against them. Row, header and index locks are taken inside a turn, never a turn inside them.
    //
    // A folder whose locks do not reach the other machines would grant the turn on every machine at
    // once: the turn leaves a witness beside the table (TurnWitness.h), which every row written while
    // it is held checks just before writing, and confirm() checks after the writes. Either throws
    // LocksNotShared, the first one before anything of the row is written.
    class WriterTurn {
    public:
        WriterTurn(WriterTurn&& other) noexcept : core_(other.core_), fd_(other.fd_) {
            other.core_ = nullptr;
            other.fd_ = -1;
        }
        WriterTurn(const WriterTurn&) = delete;
        WriterTurn& operator=(const WriterTurn&) = delete;
        WriterTurn& operator=(WriterTurn&&) = delete;
        ~WriterTurn();
        // Before the writes are reported done: nobody else had the turn since it was taken (one read).
        void confirm();

    private:
        friend class DatasetCore;
        WriterTurn(DatasetCore* core, int fd) : core_(core), fd_(fd) {}
        DatasetCore* core_;
        int fd_;
    };
    // The table must be open. Asked again while this opening holds it, the turn it already holds
    // (letting the inner one go lets nothing go).
    [[nodiscard]] WriterTurn writerTurn();
    // The witness file of the writers' turn: the table's name with the extension ".lock-witness".
    std::string witnessFileName() const;

    // ---- finding: the first live row in the current order whose field text equals `value` exactly.
    // False on a closed table; when not found the current row stays.
    bool locate(std::string_view fieldName, std::string_view value);
    // The row locate() would make current, without moving and without posting or dropping a pending
    // change: for a look that must not disturb a row being edited. 0 when none, or on a closed table.
    uint32_t lookUp(std::string_view fieldName, std::string_view value);
    // The same for the first of several texts, in the order given, that some live row holds: one
    // pass over the rows however many texts there are (the forms one value may be stored in).
    bool locate(std::string_view fieldName, const std::vector<std::string>& values);
    uint32_t lookUp(std::string_view fieldName, const std::vector<std::string>& values);

    // ---- changing
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    // Takes back the deletion of row `recno` (its keys stayed in the index, as a deleted row's do):
    // false, with nothing written, when the row is not there or not deleted. The current row stays.
    bool recallRecord(uint32_t recno);
    void refresh(); // reads the current row again and tells the views
    DatasetState state() const;
    bool modified() const;

    // ---- index maintenance (for the command line)
    // Builds every tag again from all rows; needs the table to itself ("Exclusive access is required
    // for this operation." otherwise).
    void rebuildIndexes();
    // Problems found in the tags, one line each, prefixed with the tag's name (the tree sound, its keys
    // ascending, every row present once with the key its values give); empty when all is sound or the
    // table has no index.
    std::vector<std::string> verifyIndexes();
    // Why the last opening built the tags again from the rows: another program had written rows
    // without keeping the index, or a tree was damaged; empty when it did not. The command line says
    // so on its error output, the window goes on silently.
    const std::string& tagsRebuiltOnOpen() const;
    // Rows another program appended whose keys the opening added, sparing the build (then
    // tagsRebuiltOnOpen() says what a build would have said); 0 otherwise.
    uint32_t tagsCaughtUpOnOpen() const;
    // Why the opening made the table read-only because of its index (a tag of another program whose
    // key this system cannot compute); empty otherwise. Changes of rows then fail with it.
    const std::string& readOnlyBecause() const;
    // The field descriptors of the open file (TableReader::fileFields).
    const std::vector<DbfFieldDef>& fileFields() const;

    // ---- field objects (those given by addField live as long as the dataset, across openings)
    int fieldCount() const;
    Field& field(int index);
    Field& fieldByName(std::string_view name); // "Field '%s' not found" (prefixed)
    Field* findField(std::string_view name);

    // ---- bound views
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;
    int subscribe(std::function<void(DatasetEvent)> listener);
    int subscribe(std::function<void(const DatasetNotice&)> listener);
    // Runs before a changed or new row is written (post, or moving off the row); an exception from
    // it keeps the row in editing and reaches the caller. The table's owner checks its rows here.
    // `inWritersTurn`: the check and the write it judges run in one writer's turn (taken here unless
    // this opening holds one already), so what the check found in other rows still holds when the row
    // is written whatever other copies record meanwhile.
    void setBeforePost(std::function<void(Dataset&)> check, bool inWritersTurn = false);
    void unsubscribe(int id);

    // ---- changes by other programs (and other openings of the same files in this one): see
    // ChangeWatcher.
    ChangeWatcher& watcher();
    ChangeStamp changeStamp();
    bool changedSince(const ChangeStamp& stamp);
    bool fileAnswers() const;

private:
    std::unique_ptr<DatasetCore> core_;
};

} // namespace morvane::data
