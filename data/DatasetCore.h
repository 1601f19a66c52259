#pragma once
// What a Dataset (Dataset.h) holds and does: the open files, the field objects, the current row and
// its pending change, the order, the look-ups and the bound views. The handle keeps it out of sight,
// so that the layers above the engine compile against Dataset.h alone and a change to the index's
// header does not rebuild them. Each public member does what the handle's member of that name
// promises.
//
// Internal to the dataset layer.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/ChangeWatcher.h"
#include "data/DbfFile.h"
#include "data/Field.h"
#include "data/IndexKey.h"
#include "data/LookupFile.h"
#include "data/OpenTable.h"
#include "data/RowView.h"
#include "data/TableReader.h"
#include "data/TagMaintenance.h"
#include "data/TurnWitness.h"
#include "data/mdx/MdxFile.h"

#include "data/Dataset.h"

namespace morvane::data {

class FieldLookup;
class OrderWalker;

class DatasetCore final : private FieldHost {
public:
    using EntriesAround = Dataset::EntriesAround;
    using WriterTurn = Dataset::WriterTurn;
    DatasetCore(Dataset& owner, std::string componentName);
    ~DatasetCore();
    DatasetCore(const DatasetCore&) = delete;
    DatasetCore& operator=(const DatasetCore&) = delete;
    const std::string& name() const { return name_; }
    void setFilePath(const std::string& folder); // refused with an Error while open
    const std::string& filePath() const { return filePath_; }
    void setTableName(const std::string& tableName); // refused with an Error while open
    const std::string& tableName() const { return tableName_; }
    std::string fileName() const;      // filePath + tableName
    std::string indexFileName() const; // the table's file name with the extension ".mdx"
    void addField(const FieldDef& def);
    const std::vector<FieldDef>& fieldDefs() const { return fieldDefs_; }
    void addIndex(const IndexDef& def);
    const std::vector<IndexDef>& indexDefs() const { return indexDefs_; }
    void keepLookupFile(const std::string& fieldName); // refused with an Error while open
    std::string lookupFileName(std::string_view fieldName) const;
    bool lookupFileCurrent(std::string_view fieldName);
    void setLanguageDriverForCreation(uint8_t id) { creationDriver_ = id; }
    void setIndexName(const std::string& name);
    bool hasOrder(std::string_view tagName) const { return reader_.hasOrder(tagName); }
    const std::string& indexName() const { return indexName_; }
    bool ordersBy(std::string_view name) const { return active() && reader_.orderNameOf(name) == indexName_; }
    void open();  // creates the files when missing; see Dataset.cpp for the steps
    void close(); // drops a pending change and its row lock
    bool active() const { return file_ != nullptr; }
    int fileDescriptor() const;
    void setActive(bool on) { on ? open() : close(); }
    void setOpenMode(OpenMode mode);
    OpenMode openMode() const { return openMode_; }
    bool readOnly() const { return readOnly_; }
    int codePage() const { return codePage_; }
    uint8_t languageDriver() const;
    void first();
    void last();
    bool next();                      // false (and eof()) at the end
    bool prior();                     // false (and bof()) at the start
    int moveBy(int rows);             // steps; returns how many rows it moved (negative backwards)
    bool moveToRecNo(uint32_t recno); // false (nothing moved) for a deleted or absent row
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    uint32_t recNo() const { return state_ == DatasetState::Insert ? 0 : recno_; }
    uint32_t recordCount();
    bool isEmpty();
    std::vector<uint32_t> recNosAfter(uint32_t recno, size_t count);
    std::vector<uint32_t> recNosBefore(uint32_t recno, size_t count);
    std::vector<uint32_t> entriesAfter(uint32_t recno, size_t count);
    std::vector<uint32_t> entriesBefore(uint32_t recno, size_t count);
    EntriesAround entriesAround(uint32_t recno, size_t before, size_t after);
    EntriesAround entriesAroundCurrent(size_t before, size_t after);
    std::vector<std::string> rowTexts(uint32_t recno);
    std::vector<uint32_t> liveRecNos();
    IndexBlocks indexBlocksRead() const { return mdx_ ? mdx_->blocksRead() : IndexBlocks{}; }
    const TableReader& reader() const { return reader_; }
    bool isDeleted(uint32_t recno) { return reader_.isDeleted(recno); }
    bool readRow(uint32_t recno, RowView& row) { return reader_.readRow(recno, row); }
    std::vector<uint32_t> liveRecNos(std::string_view orderName) { return reader_.liveRecNos(orderName); }
    std::vector<uint32_t> orderEntries(std::string_view orderName) { return reader_.orderEntries(orderName); }
    void walkFromKey(std::string_view tagName, std::string_view fromKey,
                     const std::function<bool(std::string_view key, const RowView& row)>& visit) {
        reader_.walkFromKey(tagName, fromKey, visit);
    }
    void walkKeyRange(std::string_view tagName, std::string_view fromKey, std::string_view toKey,
                      const std::function<bool(std::string_view key, const RowView& row)>& visit) {
        reader_.walkKeyRange(tagName, fromKey, toKey, visit);
    }
    void walkRows(std::string_view orderName, const std::function<bool(const RowView& row)>& visit) {
        reader_.walkRows(orderName, visit);
    }
    void walkRecNos(const std::vector<uint32_t>& recnos,
                    const std::function<bool(const RowView& row)>& visit) {
        reader_.walkRecNos(recnos, visit);
    }
    [[nodiscard]] WriterTurn writerTurn();
    std::string witnessFileName() const;
    bool locate(std::string_view fieldName, std::string_view value);
    uint32_t lookUp(std::string_view fieldName, std::string_view value);
    bool locate(std::string_view fieldName, const std::vector<std::string>& values);
    uint32_t lookUp(std::string_view fieldName, const std::vector<std::string>& values);
    void edit();
    void insert();
    void append() { insert(); }
    void post();
    void cancel();
    void deleteRecord();
    bool recallRecord(uint32_t recno);
    void refresh(); // reads the current row again and tells the views
    DatasetState state() const { return state_; }
    bool modified() const { return modified_; }
    void rebuildIndexes();
    std::vector<std::string> verifyIndexes();
    const std::string& tagsRebuiltOnOpen() const { return maintenance_.rebuiltOnOpen(); }
    uint32_t tagsCaughtUpOnOpen() const { return maintenance_.caughtUpOnOpen(); }
    const std::string& readOnlyBecause() const { return maintenance_.readOnlyBecause(); }
    const std::vector<DbfFieldDef>& fileFields() const { return reader_.fileFields(); }
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int index);
    Field& fieldByName(std::string_view name); // "Field '%s' not found" (prefixed)
    Field* findField(std::string_view name);
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }
    int subscribe(std::function<void(DatasetEvent)> listener);
    int subscribe(std::function<void(const DatasetNotice&)> listener);
    void setBeforePost(std::function<void(Dataset&)> check, bool inWritersTurn = false) {
        beforePost_ = std::move(check);
        beforePostInTurn_ = inWritersTurn;
    }
    void unsubscribe(int id);
    ChangeWatcher& watcher() { return watcher_; }
    ChangeStamp changeStamp() { return watcher_.changeStamp(); }
    bool changedSince(const ChangeStamp& stamp) { return watcher_.changedSince(stamp); }
    bool fileAnswers() const { return watcher_.fileAnswers(); }

private:
    friend class Dataset::WriterTurn; // lets the turn go
    // FieldHost: what the field objects read and assign through.
    const TableReader& rows() const override { return reader_; }
    std::string_view currentRow() const override;
    char* editBuffer() override;
    void fieldChanged() override { notify(DatasetEvent::FieldChanged); }

    [[noreturn]] void fail(const std::string& message) const; // prefixed with the name
    void checkActive() const;
    void checkWritable() const;
    void notify(DatasetEvent event); // about the current row
    void notify(const DatasetNotice& notice);
    void setState(DatasetState state);

    std::string indexStem() const; // the name of the table without its extension
    void createFiles();
    void bindFields(const DbfFile& file); // before the opening writes anything
    void applyIndexName();
    void closeQuietly();

    void checkBrowseMode(); // posts a changed row, cancels an unchanged one
    void moveToEnd(bool last);
    std::vector<uint32_t> recNosFrom(uint32_t recno, size_t count, bool forward, bool liveOnly = true);
    // Steps `walker` (already on its first entry when `ok`) for up to `count` entries.
    void takeEntries(OrderWalker& walker, bool ok, size_t count, bool forward, bool liveOnly,
                     std::vector<uint32_t>& out);
    // Held while a window of entries is walked: one read of the index's header for every step.
    MdxFile::ReadGuard readingOrder();
    void takeAround(uint32_t recno, std::string_view row, size_t before, size_t after, EntriesAround& out);
    bool step(bool forward);
    bool readCurrent(uint32_t recno);
    bool isLive(uint32_t recno, char* row);
    uint32_t find(std::string_view fieldName, const std::vector<std::string>& values,
                  std::string& hitRow); // 0: none
    // The first value's first row in the current order, of the rows found for each value.
    uint32_t firstFound(std::vector<std::vector<uint32_t>>& found,
                        std::vector<std::vector<std::string>>& rows, std::string& hitRow);
    // The current row changed other than by a step: the order finds it again (from its key) at the
    // next step, which costs nothing until a step is made.
    void detachOrder() { orderStale_ = true; }
    bool stepOrder(bool forward); // to the next live row of the order
    bool firstInOrder(bool fromEnd);
    void clearPosition();
    // Taken before a row is written and kept until after: each kept look-up file takes our write.
    std::vector<std::unique_ptr<LookupFile::WriteSection>> lookupFileWrites();
    // While a writer's turn is held: throws LocksNotShared when someone else had the turn meanwhile.
    void checkWitness() {
        if (witness_) witness_->check();
    }
    bool needsWriteStamp() const { return !lookups_.empty() || watcher_.watching(); }
    void afterOwnWrite(const FileStamp& before, uint32_t recno, const char* row);
    void insertKeys(uint32_t recno, const std::string& row);
    bool cursorHasEntry(int tag, const std::string& key, uint32_t recno);

    Dataset& owner_; // what the field objects and the check before posting are handed
    std::string name_;
    std::string filePath_;
    std::string tableName_;
    std::vector<FieldDef> fieldDefs_;
    std::vector<IndexDef> indexDefs_;
    std::string indexName_;      // the order in force: the tag's name as the index spells it, or empty
    std::string askedIndexName_; // the order setIndexName asked for, tried again by every opening
    uint8_t creationDriver_;

    std::unique_ptr<DbfFile> file_;
    std::unique_ptr<MdxFile> mdx_;
    std::vector<std::unique_ptr<Field>> fields_;
    bool fieldsFromFile_ = false;        // no field definitions: one object per file field, made at opening
    std::vector<int> tagOfIndexKey_;     // mdx tag number of keys_[i]
    std::vector<IndexKey> keys_;         // one per tag of the index file this table maintains
    std::unique_ptr<OrderWalker> order_; // the current order
    bool orderStale_ = true;             // order_ not yet on the current row
    bool readOnly_ = false;
    OpenMode openMode_ = OpenMode::ReadWrite;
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
    std::set<int> scannedOnce_;                           // fields looked up once without a lookup
    std::vector<std::string> lookupFileFields_;
    std::map<int, std::unique_ptr<LookupFile>> lookupFiles_; // by file field, while open
    std::unique_ptr<TurnWitness> witness_;                   // from the first turn, while open

    int disableCount_ = 0;
    int nextListenerId_ = 1;
    std::vector<std::pair<int, std::function<void(const DatasetNotice&)>>> listeners_;
    std::function<void(Dataset&)> beforePost_;
    bool beforePostInTurn_ = false;
    bool turnHeld_ = false; // a WriterTurn of this opening is alive: a second one is the same turn

    OpenTable table_{file_, mdx_, keys_, tagOfIndexKey_, readOnly_, codePage_};
    TableReader reader_{name_, table_};
    ChangeWatcher watcher_{table_};
    TagMaintenance maintenance_{table_};
};

} // namespace morvane::data
