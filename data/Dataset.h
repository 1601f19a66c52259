#pragma once
// A table as the window, the grids and the command line see it: field objects over the rows of one
// .dbf file, walked in row-number order or in the order of one tag of its production index (.mdx),
// with row editing, appending and deleting, shared with other programs through byte locks.
//
// Every operation runs on the caller's thread; the object is not thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DbfFile.h"
#include "data/Field.h"
#include "data/IndexKey.h"
#include "data/mdx/MdxFile.h"

namespace morvane::data {

class FieldLookup;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// What a bound view hears about. RecordChanged: another row became current. DataChanged: rows were
// written, deleted, reordered or read again. StateChanged: state() changed. FieldChanged: a field of
// the row being edited or inserted was assigned.
enum class DatasetEvent { Opened, Closed, RecordChanged, DataChanged, StateChanged, FieldChanged };

using IndexDef = TagDef;

// Messages the dataset raises (those marked "prefixed" are preceded by the component name and ": ").
inline constexpr const char* kRecordLocked = "Record locked.";
inline constexpr const char* kExclusiveRequired = "Exclusive access is required for this operation.";
inline constexpr const char* kIndexWriteFailed =
    "Error while writing occurred; indexes probably corrupted. (Disk full?)";

class Dataset {
public:
    explicit Dataset(std::string componentName);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const std::string& name() const { return name_; }

    // ---- settings (the folder and table name only while closed)
    void setFilePath(const std::string& folder); // refused with an Error while open
    const std::string& filePath() const { return filePath_; }
    void setTableName(const std::string& tableName); // refused with an Error while open
    const std::string& tableName() const { return tableName_; }
    std::string fileName() const;      // filePath + tableName
    std::string indexFileName() const; // the table's file name with the extension ".mdx"
    // Field objects; with none defined, opening makes one per field of the file.
    void addField(const FieldDef& def);
    const std::vector<FieldDef>& fieldDefs() const { return fieldDefs_; }
    void addIndex(const IndexDef& def);
    const std::vector<IndexDef>& indexDefs() const { return indexDefs_; }
    void setLanguageDriverForCreation(uint8_t id) { creationDriver_ = id; }

    // Order: the tag of that name (case ignored) or row-number order, which empties indexName().
    // While closed the name waits for the next opening. The current row stays current.
    void setIndexName(const std::string& name);
    const std::string& indexName() const { return indexName_; }

    // ---- opening
    void open();  // creates the files when missing; see Dataset.cpp for the steps
    void close(); // drops a pending change and its row lock
    bool active() const { return file_ != nullptr; }
    void setActive(bool on) { on ? open() : close(); }
    bool readOnly() const { return readOnly_; }
    int codePage() const { return codePage_; }
    uint8_t languageDriver() const;

    // ---- moving (a pending change is posted when changed, dropped when not, before moving)
    void first();
    void last();
    bool next();                      // false (and eof()) at the end
    bool prior();                     // false (and bof()) at the start
    int moveBy(int rows);             // steps; returns how many rows it moved (negative backwards)
    bool moveToRecNo(uint32_t recno); // false (nothing moved) for a deleted or absent row
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    uint32_t recNo() const { return state_ == DatasetState::Insert ? 0 : recno_; }
    // Every row of the file, deleted ones included: never fewer than the rows a walk visits in any
    // order.
    uint32_t recordCount();
    bool isEmpty();

    // Row numbers of up to `count` visible rows in the current order, after (before) `recno`
    // (0: from the first (last) row), without moving the current row. For views that show a window of
    // a large table.
    std::vector<uint32_t> recNosAfter(uint32_t recno, size_t count);
    std::vector<uint32_t> recNosBefore(uint32_t recno, size_t count);
    // The field texts (as Field::asString) of any row, without moving; empty when absent.
    std::vector<std::string> rowTexts(uint32_t recno);
    bool isDeleted(uint32_t recno);

    // ---- finding: the first live row in the current order whose field text equals `value` exactly.
    // False on a closed table; when not found the current row stays.
    bool locate(std::string_view fieldName, std::string_view value);

    // ---- changing
    void edit();
    void insert();
    void append() { insert(); }
    void post();
    void cancel();
    void deleteRecord();
    void refresh(); // reads the current row again and tells the views
    DatasetState state() const { return state_; }
    bool modified() const { return modified_; }

    // ---- index maintenance (for the command line)
    // Builds every tag again from all rows; needs the table to itself ("Exclusive access is required
    // for this operation." otherwise).
    void rebuildIndexes();
    // Problems found in the tags, one line each, prefixed with the tag's name (a structural check and
    // a key count equal to the row count); empty when all is sound or the table has no index.
    std::vector<std::string> verifyIndexes();

    // ---- field objects (those given by addField live as long as the dataset, across openings)
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int index);
    Field& fieldByName(std::string_view name); // "Field '%s' not found" (prefixed)
    Field* findField(std::string_view name);

    // ---- bound views
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }
    int subscribe(std::function<void(DatasetEvent)> listener);
    void unsubscribe(int id);

private:
    friend class Field;
    struct Order;
    [[noreturn]] void fail(const std::string& message) const; // prefixed with the name
    void checkActive() const;
    void checkWritable() const;
    void notify(DatasetEvent event);
    void setState(DatasetState state);

    void createFiles();
    void openIndex();
    void buildTags(const std::vector<int>& tags);
    void rebuildAllTags();
    void bindFields();
    void applyIndexName();
    void closeQuietly();

    void checkBrowseMode(); // posts a changed row, cancels an unchanged one
    void moveToEnd(bool last);
    std::vector<uint32_t> recNosFrom(uint32_t recno, size_t count, bool forward);
    bool step(bool forward);
    bool readCurrent(uint32_t recno);
    bool isLive(uint32_t recno, char* row);
    bool positionOrder(uint32_t recno); // the order's cursor must find that row at the next step
    bool placeCursor(bool& exact);
    bool stepOrder(bool forward); // to the next live row of the order
    bool firstInOrder(bool fromEnd);
    const IndexKey* orderKey() const;
    void clearPosition();
    uint32_t firstInCurrentOrder(const std::vector<uint32_t>& candidates,
                                 const std::vector<std::string>& rows);
    void afterOwnWrite(const FileStamp& before, uint32_t recno, const char* row);
    MdxFile::WriteGuard lockIndexForWrite();
    void insertKeys(uint32_t recno, const std::string& row);
    bool cursorHasEntry(int tag, const std::string& key, uint32_t recno);

    std::string name_;
    std::string filePath_;
    std::string tableName_;
    std::vector<FieldDef> fieldDefs_;
    std::vector<IndexDef> indexDefs_;
    std::string indexName_;
    uint8_t creationDriver_;

    std::unique_ptr<DbfFile> file_;
    std::unique_ptr<MdxFile> mdx_;
    std::vector<std::unique_ptr<Field>> fields_;
    bool fieldsFromFile_ = false;    // no field definitions: one object per file field, made at opening
    std::vector<int> tagOfIndexKey_; // mdx tag number of keys_[i]
    std::vector<IndexKey> keys_;     // one per tag of the index file this table maintains
    int orderTag_ = -1;              // mdx tag of the current order, -1 for row numbers
    std::unique_ptr<MdxFile::Cursor> cursor_;
    bool orderStale_ = true; // cursor_ not yet on the current row
    bool readOnly_ = false;
    int codePage_ = 0;

    DatasetState state_ = DatasetState::Inactive;
    uint32_t recno_ = 0; // current row; 0 when none
    uint32_t recnoBeforeInsert_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    bool rowLocked_ = false;
    std::string row_;         // current row bytes (the edit buffer while editing or inserting)
    std::string originalRow_; // the row as read when the edit started

    std::map<int, std::unique_ptr<FieldLookup>> lookups_; // by file field

    int disableCount_ = 0;
    int nextListenerId_ = 1;
    std::vector<std::pair<int, std::function<void(DatasetEvent)>>> listeners_;
};

} // namespace morvane::data
