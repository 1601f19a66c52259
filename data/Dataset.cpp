#include "data/DatasetCore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ByteLock.h"
#include "data/FieldLookup.h"
#include "data/FieldText.h"
#include "data/LanguageDriver.h"
#include "data/OrderWalker.h"
#include "data/TagMaintenance.h"
#include "lib/CodePage.h"
#include "lib/Errors.h"

namespace morvane::data {
namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The kind of field object a file field reads as, by its type letter, length and decimals.
std::string fileKindName(const DbfFieldDef& f, std::optional<FieldType>& kind) {
    kind.reset();
    switch (f.type) {
    case 'C':
        kind = FieldType::String;
        break;
    case 'N':
    case 'F':
        kind = f.decimals > 0  ? FieldType::Float
               : f.length <= 4 ? FieldType::SmallInt
               : f.length <= 9 ? FieldType::Integer
                               : FieldType::LargeInt;
        break;
    case 'D':
        kind = FieldType::Date;
        break;
    case 'L':
        return "Boolean";
    case 'M':
        return "Memo";
    default:
        return "Unknown";
    }
    return fieldTypeName(*kind);
}

bool fits(FieldType object, FieldType file) {
    auto small = [](FieldType t) { return t == FieldType::SmallInt || t == FieldType::Integer; };
    return object == file || (small(object) && small(file));
}

} // namespace

bool fieldTypeFits(FieldType objectType, const DbfFieldDef& fileField) {
    std::optional<FieldType> kind;
    fileKindName(fileField, kind);
    return kind && fits(objectType, *kind);
}

DbfFieldDef fileFieldOf(const FieldDef& def) {
    DbfFieldDef f;
    f.name = def.name;
    switch (def.type) {
    case FieldType::String:
        f.type = 'C';
        f.length = static_cast<uint16_t>(std::clamp(def.size, 1, 254));
        break;
    case FieldType::Float:
        f.type = 'N';
        f.length = static_cast<uint16_t>(def.size > 0 ? def.size : 18);
        f.decimals = static_cast<uint8_t>(def.precision > 0 ? def.precision : 8);
        break;
    case FieldType::SmallInt:
        f.type = 'N';
        f.length = static_cast<uint16_t>(def.size > 0 ? def.size : 4);
        break;
    case FieldType::Integer:
        f.type = 'N';
        f.length = static_cast<uint16_t>(def.size > 0 ? def.size : 9);
        break;
    case FieldType::LargeInt:
        f.type = 'N';
        f.length = static_cast<uint16_t>(def.size > 0 ? def.size : 18);
        break;
    case FieldType::Date:
        f.type = 'D';
        f.length = 8;
        break;
    }
    return f;
}

DatasetCore::DatasetCore(Dataset& owner, std::string componentName)
    : owner_(owner), name_(std::move(componentName)), creationDriver_(kDefaultLanguageDriver) {}

DatasetCore::~DatasetCore() {
    closeQuietly();
}

void DatasetCore::fail(const std::string& message) const {
    throw morvane::Error(name_ + ": " + message);
}

void DatasetCore::checkActive() const {
    if (!active()) fail("Cannot perform this operation on a closed dataset");
}

void DatasetCore::checkWritable() const {
    if (readOnly_ && !readOnlyBecause().empty()) fail("o registro só pode ser lido: " + readOnlyBecause());
    if (readOnly_) fail("Cannot modify a read-only dataset");
}

// ---------------------------------------------------------------- settings

void DatasetCore::setFilePath(const std::string& folder) {
    if (active()) fail("Cannot perform this operation on an open dataset");
    filePath_ = folder;
}

void DatasetCore::setTableName(const std::string& tableName) {
    if (active()) fail("Cannot perform this operation on an open dataset");
    tableName_ = tableName;
}

int DatasetCore::fileDescriptor() const {
    return file_ ? file_->fd() : -1;
}

std::string DatasetCore::fileName() const {
    if (filePath_.empty() || filePath_.back() == '/') return filePath_ + tableName_;
    return filePath_ + "/" + tableName_;
}

std::string DatasetCore::indexFileName() const {
    return productionIndexPath(fileName());
}

std::string DatasetCore::indexStem() const {
    return tableName_.substr(0, tableName_.find_last_of('.'));
}

void DatasetCore::addField(const FieldDef& def) {
    if (active()) fail("Cannot perform this operation on an open dataset");
    if (fieldsFromFile_) {
        fields_.clear();
        fieldsFromFile_ = false;
    }
    fieldDefs_.push_back(def);
    fields_.push_back(
        std::unique_ptr<Field>(new Field(&owner_, this, def, static_cast<int>(fields_.size()))));
}

void DatasetCore::addIndex(const IndexDef& def) {
    indexDefs_.push_back(def);
}

uint8_t DatasetCore::languageDriver() const {
    return file_ ? file_->languageDriver() : creationDriver_;
}

Field& DatasetCore::field(int index) {
    if (index < 0 || index >= fieldCount()) fail("List index out of bounds (" + std::to_string(index) + ")");
    return *fields_[static_cast<size_t>(index)];
}

Field* DatasetCore::findField(std::string_view name) {
    for (auto& f : fields_)
        if (sameName(f->fieldName(), name)) return f.get();
    return nullptr;
}

Field& DatasetCore::fieldByName(std::string_view name) {
    Field* f = findField(name);
    if (!f) fail("Field '" + std::string(name) + "' not found");
    return *f;
}

// ---------------------------------------------------------------- views

std::string_view DatasetCore::currentRow() const {
    if (recno_ == 0 && state_ != DatasetState::Insert) return {};
    return row_;
}

char* DatasetCore::editBuffer() {
    checkActive();
    checkWritable();
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        fail("Dataset not in edit or insert mode");
    modified_ = true;
    return row_.data();
}

void DatasetCore::notify(DatasetEvent event) {
    notify(DatasetNotice{event, event == DatasetEvent::DataChanged ? 0 : recNo(), RowChange::None});
}

void DatasetCore::notify(const DatasetNotice& notice) {
    if (disableCount_ > 0) return;
    auto copy = listeners_;
    for (auto& [id, listener] : copy)
        listener(notice);
}

void DatasetCore::setState(DatasetState state) {
    if (state_ == state) return;
    state_ = state;
    notify(DatasetEvent::StateChanged);
}

void DatasetCore::disableControls() {
    ++disableCount_;
}

void DatasetCore::enableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0) notify(DatasetEvent::DataChanged);
}

int DatasetCore::subscribe(std::function<void(DatasetEvent)> listener) {
    return subscribe([listener = std::move(listener)](const DatasetNotice& n) { listener(n.kind); });
}

int DatasetCore::subscribe(std::function<void(const DatasetNotice&)> listener) {
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void DatasetCore::unsubscribe(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// ---------------------------------------------------------------- opening

// Opening:
// 1. the file is FilePath + TableName; when missing it is created (with its production index and
//    tags when the table has index definitions); a failed creation leaves no file behind;
// 2. the file is opened for shared use and checked (DbfFile::open), and field objects are bound by
//    name before the opening writes anything (a corrected row count): a file without our fields is
//    left as it was;
// 3. a missing index file or tag is created and built from all rows (with the table to ourselves);
//    an index some writer left unfinished is rebuilt from the rows;
// 4. the order named by IndexName is chosen and the first row made current.
void DatasetCore::open() {
    if (active()) return;
    const std::string path = fileName();
    if (!fileExists(path)) {
        if (fieldDefs_.empty() || openMode_ == OpenMode::ReadOnly) // nothing to create it from, or a reader
            throw morvane::Error(cannotOpenMessage(path, ENOENT));
        createFiles();
    }
    try {
        file_ = DbfFile::open(path, openMode_, [this](const DbfFile& file) { bindFields(file); });
        const uint8_t driver = file_->languageDriver();
        codePage_ = codePageOfLanguageDriver(driver);
        readOnly_ = !file_->writable() || codePage_ == 0 || !morvane::isSupported(codePage_);
        if (codePage_ == 0 || !morvane::isSupported(codePage_))
            codePage_ = kSystemAnsiCodePage; // read as system text, change nothing
        maintenance_.checkIndexFile(indexFileName(), openMode_);
        maintenance_.openIndex(indexFileName(), indexStem(), indexDefs_);
        maintenance_.mendEnd();
        for (const std::string& name : lookupFileFields_) {
            const int field = file_->findField(name);
            if (field >= 0 && file_->fields()[size_t(field)].type == 'C')
                lookupFiles_[field] =
                    std::make_unique<LookupFile>(lookupFileName(name), *file_, field, readOnly_);
        }
    } catch (...) {
        closeQuietly();
        throw;
    }
    state_ = DatasetState::Browse;
    watcher_.opened();
    applyIndexName();
    first();
    notify(DatasetEvent::Opened);
    notify(DatasetEvent::StateChanged);
}

void DatasetCore::keepLookupFile(const std::string& fieldName) {
    if (active()) fail("Cannot perform this operation on an open dataset");
    lookupFileFields_.push_back(fieldName);
}

std::string DatasetCore::lookupFileName(std::string_view fieldName) const {
    std::string name = filePath_ + tableName_.substr(0, tableName_.find_last_of('.')) + ".";
    for (const char c : fieldName)
        name += char(std::toupper(static_cast<unsigned char>(c)));
    return name + ".lookup";
}

bool DatasetCore::lookupFileCurrent(std::string_view fieldName) {
    checkActive();
    const int field = file_->findField(std::string(fieldName));
    auto it = lookupFiles_.find(field);
    return it != lookupFiles_.end() && it->second->current();
}

std::vector<std::unique_ptr<LookupFile::WriteSection>> DatasetCore::lookupFileWrites() {
    std::vector<std::unique_ptr<LookupFile::WriteSection>> sections;
    for (auto& [field, file] : lookupFiles_)
        sections.push_back(std::make_unique<LookupFile::WriteSection>(*file));
    return sections;
}

void DatasetCore::setOpenMode(OpenMode mode) {
    if (active()) fail("Cannot perform this operation on an open dataset");
    openMode_ = mode;
}

void DatasetCore::createFiles() {
    const std::string path = fileName();
    std::vector<DbfFieldDef> defs;
    for (const auto& d : fieldDefs_)
        defs.push_back(fileFieldOf(d));
    // The new file stays held exclusively until its index exists, so a program opening it meanwhile
    // waits instead of building the index a second time.
    auto created = DbfFile::create(path, defs, creationDriver_);
    if (!created || indexDefs_.empty()) return; // someone else created it a moment ago, or it has no index
    const std::string mdxPath = indexFileName();
    try {
        ::unlink(mdxPath.c_str()); // an index without its table belongs to no rows of ours
        MdxFile::create(mdxPath, indexStem(), creationDriver_, indexDefs_);
        created->setProductionIndexFlag(true);
    } catch (...) {
        ::unlink(mdxPath.c_str());
        ::unlink(path.c_str());
        throw;
    }
}

void DatasetCore::bindFields(const DbfFile& file) {
    if (fields_.empty() || fieldsFromFile_) {
        fields_.clear();
        fieldsFromFile_ = true;
        for (const auto& f : file.fields()) {
            std::optional<FieldType> kind;
            fileKindName(f, kind);
            FieldDef def{f.name, kind.value_or(FieldType::String), f.length, f.decimals};
            fields_.push_back(
                std::unique_ptr<Field>(new Field(&owner_, this, def, static_cast<int>(fields_.size()))));
        }
    }
    for (auto& f : fields_) {
        int index = file.findField(f->fieldName());
        if (index < 0) fail("Field '" + f->fieldName() + "' not found");
        const DbfFieldDef& fileField = file.fields()[static_cast<size_t>(index)];
        if (!fieldsFromFile_ && !fieldTypeFits(f->type(), fileField)) {
            std::optional<FieldType> kind;
            fail("Type mismatch for field '" + f->fieldName() + "', expecting: " + fieldTypeName(f->type()) +
                 " actual: " + fileKindName(fileField, kind));
        }
        f->fileField_ = index;
    }
}

void DatasetCore::rebuildIndexes() {
    checkBrowseMode();
    checkWritable();
    if (!mdx_) return;
    maintenance_.writeIndexFromRows(indexFileName(), indexDefs_);
    order_.reset(); // it walks the old file
    try {
        maintenance_.reopenIndex(indexFileName(), indexStem(), indexDefs_);
    } catch (...) {
        close(); // no order without its index
        throw;
    }
    applyIndexName();
    notify(DatasetEvent::DataChanged);
}

std::vector<std::string> DatasetCore::verifyIndexes() {
    checkActive();
    return maintenance_.verify();
}

void DatasetCore::close() {
    if (!active()) return;
    closeQuietly();
    notify(DatasetEvent::StateChanged);
    notify(DatasetEvent::Closed);
}

void DatasetCore::closeQuietly() {
    order_.reset();
    watcher_.closing();
    lookups_.clear();
    scannedOnce_.clear();
    lookupFiles_.clear();
    witness_.reset();
    mdx_.reset();
    file_.reset(); // closing the descriptor releases every lock of this table
    keys_.clear();
    tagOfIndexKey_.clear();
    if (fieldsFromFile_) fields_.clear();
    for (auto& f : fields_)
        f->fileField_ = -1;
    state_ = DatasetState::Inactive;
    indexName_ = askedIndexName_; // what the next opening will try
    readOnly_ = false;
    rowLocked_ = false;
    modified_ = false;
    clearPosition();
}

void DatasetCore::clearPosition() {
    recno_ = 0;
    eof_ = bof_ = true;
    row_.clear();
}

// ---------------------------------------------------------------- orders

void DatasetCore::setIndexName(const std::string& name) {
    indexName_ = askedIndexName_ = name;
    if (!active()) return;
    applyIndexName();
    if (state_ != DatasetState::Browse) return;
    // The views place themselves in the new order as they hear of it, each with a few steps around
    // the current row: under one read section they read the index's header once between them.
    const MdxFile::ReadGuard reading = readingOrder();
    notify(DatasetEvent::DataChanged);
}

// An opening whose index gives no such order (a reader's of a lagging index) walks row numbers, but
// the name asked for stays for the next opening: otherwise one such opening would leave the table in
// row order for good, however sound the index is when opened again.
void DatasetCore::applyIndexName() {
    std::string tagName;
    order_ = reader_.walkerOf(askedIndexName_, &tagName);
    indexName_ = tagName;
    detachOrder();
}

bool DatasetCore::isLive(uint32_t recno, char* row) {
    return recno != 0 && file_->readRow(recno, row) && row[0] != '*';
}

// Moves the order's position to the next (previous) live row and makes it current. The order is
// placed on the current row only when a step needs it: recording a cheque (Locate, Edit or Insert,
// Post) then costs no index reads for positioning.
bool DatasetCore::stepOrder(bool forward) {
    std::string row(file_->rowLength(), ' ');
    const std::string_view current = row_.size() == row.size() ? std::string_view(row_) : std::string_view();
    bool more =
        orderStale_ || !order_->valid() ? order_->stepFrom(recno_, current, forward) : order_->step(forward);
    for (; more; more = order_->step(forward))
        if (isLive(order_->recno(), row.data())) {
            recno_ = order_->recno();
            row_ = std::move(row);
            orderStale_ = false;
            return true;
        }
    orderStale_ = true; // off the end: back to the current row at the next step
    return false;
}

bool DatasetCore::firstInOrder(bool fromEnd) {
    std::string row(file_->rowLength(), ' ');
    for (bool ok = order_->toEnd(fromEnd); ok; ok = order_->step(!fromEnd))
        if (isLive(order_->recno(), row.data())) {
            recno_ = order_->recno();
            row_ = std::move(row);
            orderStale_ = false;
            return true;
        }
    orderStale_ = true;
    return false;
}

// ---------------------------------------------------------------- moving

void DatasetCore::checkBrowseMode() {
    checkActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        if (modified_)
            post();
        else
            cancel();
    }
}

// First and Last set the flag of their own end, as a walk from either end expects.
void DatasetCore::moveToEnd(bool last) {
    checkBrowseMode();
    if (firstInOrder(last)) {
        eof_ = last;
        bof_ = !last;
    } else {
        clearPosition();
    }
    notify(DatasetEvent::RecordChanged);
}

void DatasetCore::first() {
    moveToEnd(false);
}
void DatasetCore::last() {
    moveToEnd(true);
}

bool DatasetCore::step(bool forward) {
    checkBrowseMode();
    if (recno_ != 0 && stepOrder(forward)) {
        eof_ = bof_ = false;
        notify(DatasetEvent::RecordChanged);
        return true;
    }
    (forward ? eof_ : bof_) = true;
    return false;
}

bool DatasetCore::next() {
    return step(true);
}
bool DatasetCore::prior() {
    return step(false);
}

int DatasetCore::moveBy(int rows) {
    checkBrowseMode();
    int moved = 0;
    {
        // one notification for the whole move
        ++disableCount_;
        struct Restore {
            int& count;
            ~Restore() { --count; }
        } restore{disableCount_};
        while (moved != rows && recno_ != 0 && stepOrder(rows > 0))
            moved += rows > 0 ? 1 : -1;
    }
    if (moved != rows)
        (rows > 0 ? eof_ : bof_) = true;
    else if (moved != 0)
        eof_ = bof_ = false;
    if (moved != 0) notify(DatasetEvent::RecordChanged);
    return moved;
}

bool DatasetCore::moveToRecNo(uint32_t recno) {
    checkBrowseMode();
    std::string row(file_->rowLength(), ' ');
    if (!isLive(recno, row.data())) return false;
    recno_ = recno;
    row_ = std::move(row);
    detachOrder();
    eof_ = bof_ = false;
    notify(DatasetEvent::RecordChanged);
    return true;
}

// Every row a walk can visit, in any order, is a live row of the file: the file's row count is an
// upper bound for each order, known without reading the index (counting a tag's keys would read all
// of its leaves).
uint32_t DatasetCore::recordCount() {
    checkActive();
    return file_->rowCount();
}

bool DatasetCore::isEmpty() {
    checkActive();
    return recno_ == 0 && state_ != DatasetState::Insert;
}

std::vector<uint32_t> DatasetCore::recNosAfter(uint32_t recno, size_t count) {
    return recNosFrom(recno, count, true);
}

std::vector<uint32_t> DatasetCore::recNosBefore(uint32_t recno, size_t count) {
    return recNosFrom(recno, count, false);
}

std::vector<uint32_t> DatasetCore::entriesAfter(uint32_t recno, size_t count) {
    return recNosFrom(recno, count, true, false);
}

std::vector<uint32_t> DatasetCore::entriesBefore(uint32_t recno, size_t count) {
    return recNosFrom(recno, count, false, false);
}

MdxFile::ReadGuard DatasetCore::readingOrder() {
    // Outside a read section every step of a cursor looks at the index's change counter (one request
    // to a share each) and every leaf it enters reads the header again.
    if (mdx_ && !indexName_.empty()) return mdx_->lockForRead();
    return {};
}

void DatasetCore::takeEntries(OrderWalker& walker, bool ok, size_t count, bool forward, bool liveOnly,
                              std::vector<uint32_t>& out) {
    std::string row(file_->rowLength(), ' ');
    for (; ok && out.size() < count; ok = walker.step(forward))
        if (!liveOnly || isLive(walker.recno(), row.data())) out.push_back(walker.recno());
}

// Steps a walker of its own, so the current row and the order's position stay where they are.
std::vector<uint32_t> DatasetCore::recNosFrom(uint32_t recno, size_t count, bool forward, bool liveOnly) {
    checkActive();
    std::vector<uint32_t> out;
    std::string row(file_->rowLength(), ' ');
    const MdxFile::ReadGuard reading = readingOrder();
    std::unique_ptr<OrderWalker> walker = order_->fresh();
    bool ok;
    if (recno == 0)
        ok = walker->toEnd(!forward);
    else if (recno == recno_ && state_ == DatasetState::Browse && row_.size() == row.size())
        ok = walker->stepFrom(recno, row_, forward); // from the current row's place, as next() steps
    else
        ok = walker->stepFrom(
            recno, file_->readRow(recno, row.data()) ? std::string_view(row) : std::string_view(), forward);
    takeEntries(*walker, ok, count, forward, liveOnly, out);
    return out;
}

Dataset::EntriesAround DatasetCore::entriesAround(uint32_t recno, size_t before, size_t after) {
    checkActive();
    EntriesAround out;
    std::string row(file_->rowLength(), ' ');
    if (recno == 0 || !file_->readRow(recno, row.data())) return out;
    out.live = row[0] != '*';
    takeAround(recno, row, before, after, out);
    return out;
}

Dataset::EntriesAround DatasetCore::entriesAroundCurrent(size_t before, size_t after) {
    checkActive();
    EntriesAround out;
    if (recno_ == 0 || state_ != DatasetState::Browse || row_.size() != file_->rowLength()) return out;
    out.live = true; // a current row is never a deleted one
    takeAround(recno_, row_, before, after, out);
    return out;
}

void DatasetCore::takeAround(uint32_t recno, std::string_view row, size_t before, size_t after,
                             EntriesAround& out) {
    const MdxFile::ReadGuard reading = readingOrder();
    // Two walkers from the same place: the second descent finds its blocks in the index's cache.
    for (const bool forward : {false, true}) {
        std::unique_ptr<OrderWalker> walker = order_->fresh();
        const bool ok = walker->stepFrom(recno, row, forward);
        takeEntries(*walker, ok, forward ? after : before, forward, false, forward ? out.after : out.before);
    }
}

std::vector<uint32_t> DatasetCore::liveRecNos() {
    checkActive();
    return reader_.liveRecNosOf(*order_);
}

std::vector<std::string> DatasetCore::rowTexts(uint32_t recno) {
    RowView row;
    if (!readRow(recno, row)) return {};
    std::vector<std::string> texts;
    texts.reserve(fields_.size());
    for (auto& f : fields_)
        texts.push_back(f->asString(row));
    return texts;
}

// ---------------------------------------------------------------- locate

bool DatasetCore::locate(std::string_view fieldName, std::string_view value) {
    return locate(fieldName, std::vector<std::string>{std::string(value)});
}

bool DatasetCore::locate(std::string_view fieldName, const std::vector<std::string>& values) {
    if (!active()) return false;
    checkBrowseMode();
    std::string row;
    const uint32_t hit = find(fieldName, values, row);
    if (hit == 0) return false;
    recno_ = hit;
    row_ = std::move(row);
    detachOrder();
    eof_ = bof_ = false;
    notify(DatasetEvent::RecordChanged);
    return true;
}

uint32_t DatasetCore::lookUp(std::string_view fieldName, std::string_view value) {
    return lookUp(fieldName, std::vector<std::string>{std::string(value)});
}

uint32_t DatasetCore::lookUp(std::string_view fieldName, const std::vector<std::string>& values) {
    if (!active()) return 0;
    std::string row;
    return find(fieldName, values, row);
}

uint32_t DatasetCore::find(std::string_view fieldName, const std::vector<std::string>& values,
                           std::string& hitRow) {
    Field& f = fieldByName(fieldName);
    const DbfFieldDef& def = file_->fields()[static_cast<size_t>(f.fileField_)];
    // Rows found for each value, in the order the values were given.
    std::vector<std::vector<uint32_t>> found(values.size());
    std::vector<std::vector<std::string>> rows(values.size());
    if (f.type() == FieldType::String) {
        std::vector<std::string> stored(values.size());
        std::vector<size_t> wanted; // the values some stored text can read back as
        for (size_t i = 0; i < values.size(); ++i) {
            // No stored text reads back as a character the code page lacks, as more than the field
            // holds, or as a text ending in blanks.
            if (!morvane::toCodePage(codePage_, values[i], stored[i])) continue;
            if (stored[i].size() > def.length || trimStored(stored[i]).size() != stored[i].size()) continue;
            wanted.push_back(i);
        }
        if (wanted.empty()) return 0;
        std::string row(file_->rowLength(), ' ');
        auto acceptCandidates = [&](size_t i, const std::vector<uint32_t>& candidates) {
            for (uint32_t r : candidates)
                if (isLive(r, row.data()) &&
                    trimStored(std::string_view(row).substr(def.offset, def.length)) == stored[i]) {
                    found[i].push_back(r);
                    rows[i].push_back(row);
                }
        };
        // A look-up file the table keeps answers with a page or two; when it cannot (missing, or
        // someone that does not keep it wrote to the table), the pass over the rows below builds it
        // again for the next time.
        std::optional<LookupFile::Rebuild> rebuild;
        if (auto kept = lookupFiles_.find(f.fileField_); kept != lookupFiles_.end()) {
            std::vector<std::string_view> texts;
            for (const size_t i : wanted)
                texts.push_back(stored[i]);
            if (std::optional<std::vector<LookupFile::Candidate>> hits = kept->second->candidates(texts)) {
                // The rows as the file's check read them: not read twice.
                for (const size_t i : wanted)
                    for (const LookupFile::Candidate& c : *hits)
                        if (c.row[0] != '*' &&
                            trimStored(std::string_view(c.row).substr(def.offset, def.length)) == stored[i]) {
                            found[i].push_back(c.recno);
                            rows[i].push_back(c.row);
                        }
                return firstFound(found, rows, hitRow);
            }
            rebuild.emplace(*kept->second);
            if (!rebuild->active()) rebuild.reset();
        }
        // The first look-up of a field reads the rows once and keeps nothing: a program that looks
        // up one band (gravar of one cheque) needs no table of every row's hash. From the second on,
        // the field's lookup keeps one, kept up to date with our own writes.
        auto it = lookups_.find(f.fileField_);
        if (rebuild || (it == lookups_.end() && !scannedOnce_.count(f.fileField_))) {
            scannedOnce_.insert(f.fileField_);
            const uint32_t count = file_->rowCount();
            const size_t rowLength = file_->rowLength();
            // A rebuild keeps 8 bytes a row besides: smaller chunks keep one gravar's peak low.
            const uint32_t perChunk =
                uint32_t(std::max<size_t>(1, (rebuild ? 1u << 18 : 1u << 20) / rowLength));
            std::vector<char> chunk(size_t(perChunk) * rowLength);
            for (uint32_t first = 1; first <= count;) {
                const uint32_t got =
                    file_->readRows(first, std::min(perChunk, count - first + 1), chunk.data());
                if (got == 0) break;
                for (uint32_t n = 0; n < got; ++n) {
                    const char* r = &chunk[size_t(n) * rowLength];
                    if (rebuild) rebuild->add(first + n, r);
                    if (r[0] == '*') continue;
                    const std::string_view text = trimStored(std::string_view(r + def.offset, def.length));
                    for (const size_t i : wanted)
                        if (text == stored[i]) {
                            found[i].push_back(first + n);
                            rows[i].emplace_back(r, rowLength);
                        }
                }
                first += got;
            }
            if (rebuild) rebuild->finish();
        } else {
            auto& lookup = lookups_[f.fileField_];
            if (!lookup) {
                file_->trackForeignChanges();
                lookup = std::make_unique<FieldLookup>(*file_, f.fileField_);
            }
            for (const size_t i : wanted)
                acceptCandidates(i, lookup->candidates(stored[i]));
        }
    } else {
        // Numbers and dates compare by their text: read every row.
        std::string row(file_->rowLength(), ' ');
        const uint32_t count = file_->rowCount();
        for (uint32_t r = 1; r <= count; ++r)
            if (isLive(r, row.data()))
                for (size_t i = 0; i < values.size(); ++i)
                    if (f.textOf(row) == values[i]) {
                        found[i].push_back(r);
                        rows[i].push_back(row);
                    }
    }
    return firstFound(found, rows, hitRow);
}

uint32_t DatasetCore::firstFound(std::vector<std::vector<uint32_t>>& found,
                                 std::vector<std::vector<std::string>>& rows, std::string& hitRow) {
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i].empty()) continue;
        const uint32_t hit = order_->firstOf(found[i], rows[i]);
        hitRow = std::move(rows[i][static_cast<size_t>(std::find(found[i].begin(), found[i].end(), hit) -
                                                       found[i].begin())]);
        return hit;
    }
    return 0;
}

// ---------------------------------------------------------------- changing

bool DatasetCore::readCurrent(uint32_t recno) {
    std::string row(file_->rowLength(), ' ');
    if (!file_->readRow(recno, row.data())) return false;
    row_ = std::move(row);
    return true;
}

void DatasetCore::edit() {
    checkActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return;
    checkWritable();
    if (recno_ == 0) {
        insert();
        return;
    }
    if (!file_->tryLockRow(recno_)) throw morvane::Error(kRecordLocked);
    rowLocked_ = true;
    if (!readCurrent(recno_)) {
        file_->unlockRow(recno_);
        rowLocked_ = false;
        throw morvane::Error(kRecordLocked);
    }
    originalRow_ = row_;
    modified_ = false;
    setState(DatasetState::Edit);
    notify(DatasetEvent::RecordChanged);
}

void DatasetCore::insert() {
    checkBrowseMode();
    checkWritable();
    recnoBeforeInsert_ = recno_;
    row_.assign(file_->rowLength(), ' ');
    modified_ = false;
    setState(DatasetState::Insert);
    notify(DatasetEvent::RecordChanged);
}

void DatasetCore::cancel() {
    checkActive();
    if (state_ == DatasetState::Edit) {
        if (rowLocked_) file_->unlockRow(recno_);
        rowLocked_ = false;
        if (!readCurrent(recno_)) row_ = originalRow_;
    } else if (state_ == DatasetState::Insert) {
        recno_ = recnoBeforeInsert_;
        if (recno_ == 0 || !readCurrent(recno_))
            clearPosition();
        else
            detachOrder();
    } else {
        return;
    }
    modified_ = false;
    setState(DatasetState::Browse);
    notify(DatasetEvent::RecordChanged);
}

void DatasetCore::afterOwnWrite(const FileStamp& before, uint32_t recno, const char* row) {
    for (auto& [field, lookup] : lookups_)
        lookup->ownWrite(before, recno, row);
    watcher_.ownWrite(before);
}

void DatasetCore::insertKeys(uint32_t recno, const std::string& row) {
    if (!mdx_ || keys_.empty()) return;
    MdxFile::WriteGuard guard = maintenance_.lockForWrite();
    size_t done = 0;
    try {
        for (; done < keys_.size(); ++done)
            mdx_->insertKey(tagOfIndexKey_[done], keys_[done].of(row.data()), recno);
    } catch (const std::exception& e) {
        for (size_t i = 0; i < done; ++i) {
            try {
                mdx_->removeKey(tagOfIndexKey_[i], keys_[i].of(row.data()), recno);
            } catch (const std::exception&) {
            }
        }
        throw morvane::Error(indexChangeFailedMessage(indexFileName(), e));
    }
}

// The index's write section is taken before the row is written, so that a program killed between
// the row and its keys leaves the index marked unfinished (and rebuilt from the rows by the next
// user) instead of silently missing keys.
void DatasetCore::post() {
    checkActive();
    std::optional<WriterTurn> turn;
    if (beforePost_ && (state_ == DatasetState::Edit || state_ == DatasetState::Insert)) {
        if (beforePostInTurn_) turn.emplace(writerTurn());
        beforePost_(owner_);
    }
    DatasetNotice written;
    if (state_ == DatasetState::Edit) {
        checkWritable();
        // Only the tags whose key changed: an unchanged key keeps its place among equal keys.
        std::vector<size_t> changed;
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i].of(originalRow_.data()) != keys_[i].of(row_.data())) changed.push_back(i);
        auto lookupWrites = lookupFileWrites();
        std::optional<MdxFile::WriteGuard> guard;
        if (!changed.empty()) guard.emplace(maintenance_.lockForWrite());
        const FileStamp before = needsWriteStamp() ? file_->stamp() : FileStamp{};
        checkWitness();
        file_->writeRow(recno_, row_.data());
        size_t done = 0;
        try {
            for (; done < changed.size(); ++done) {
                const size_t i = changed[done];
                // The entry may stand under another key than the row had: a program that does not keep
                // the index changed the row before we read it. Left there, it would list the row twice.
                mdx_->removeRowEntry(tagOfIndexKey_[i], keys_[i].of(originalRow_.data()), recno_);
                mdx_->insertKey(tagOfIndexKey_[i], keys_[i].of(row_.data()), recno_);
            }
        } catch (const std::exception& e) {
            // Put the row and the keys back as they were, as far as the disk lets us.
            try {
                file_->writeRow(recno_, originalRow_.data());
                for (size_t k = 0; k <= done && k < changed.size(); ++k) {
                    const size_t i = changed[k];
                    mdx_->removeKey(tagOfIndexKey_[i], keys_[i].of(row_.data()), recno_);
                    if (!cursorHasEntry(tagOfIndexKey_[i], keys_[i].of(originalRow_.data()), recno_))
                        mdx_->insertKey(tagOfIndexKey_[i], keys_[i].of(originalRow_.data()), recno_);
                }
            } catch (const std::exception&) {
            }
            afterOwnWrite(before, recno_, originalRow_.data());
            throw morvane::Error(indexChangeFailedMessage(indexFileName(), e));
        }
        guard.reset();
        for (auto& w : lookupWrites)
            w->written(recno_, row_.data(), originalRow_.data());
        lookupWrites.clear();
        afterOwnWrite(before, recno_, row_.data());
        file_->unlockRow(recno_);
        rowLocked_ = false;
        originalRow_ = row_;
        detachOrder();
        written = {DatasetEvent::DataChanged, recno_, RowChange::Written};
    } else if (state_ == DatasetState::Insert) {
        checkWritable();
        auto lookupWrites = lookupFileWrites();
        std::optional<MdxFile::WriteGuard> guard;
        if (mdx_ && !keys_.empty()) guard.emplace(maintenance_.lockForWrite());
        const FileStamp before = needsWriteStamp() ? file_->stamp() : FileStamp{};
        const std::string row = row_;
        // The last look before the row's bytes go out. On a folder whose locks stay on each machine,
        // another machine's append that began before this point has written its witness by now and is
        // found here, before anything of ours could land on the row number it is writing; one that
        // begins after it would have to write its witness, look the band up and reach its own append
        // within the few requests between here and our count being written, and is found after our
        // writes by WriterTurn::confirm() anyway (the recording is then not reported done).
        checkWitness();
        uint32_t recno = file_->appendRow(row.data(), [&](uint32_t r) { insertKeys(r, row); });
        // The index saw every row before ours and now ours: the next opening need not count keys.
        if (guard && mdx_->rowsSeen() == recno - 1) mdx_->setRowsSeen(recno);
        guard.reset();
        for (auto& w : lookupWrites)
            w->written(recno, row.data(), nullptr);
        lookupWrites.clear();
        afterOwnWrite(before, recno, row.data());
        recno_ = recno;
        detachOrder();
        eof_ = bof_ = false;
        written = {DatasetEvent::DataChanged, recno_, RowChange::Appended};
    } else {
        return;
    }
    modified_ = false;
    setState(DatasetState::Browse);
    notify(written);
    notify(DatasetEvent::RecordChanged);
}

bool DatasetCore::cursorHasEntry(int tag, const std::string& key, uint32_t recno) {
    MdxFile::Cursor c = mdx_->cursor(tag);
    return c.seek(key, recno);
}

void DatasetCore::deleteRecord() {
    checkActive();
    checkWritable();
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (recno_ == 0) fail("Cannot perform this operation on an empty dataset");
    if (!rowLocked_ && !file_->tryLockRow(recno_)) throw morvane::Error(kRecordLocked);
    rowLocked_ = false;
    struct Unlock {
        DbfFile& file;
        uint32_t recno;
        ~Unlock() { file.unlockRow(recno); }
    } unlock{*file_, recno_};
    readCurrent(recno_);
    auto lookupWrites = lookupFileWrites();
    const FileStamp before = file_->stamp();
    file_->writeDeletionFlag(recno_, '*');
    row_[0] = '*';
    for (auto& w : lookupWrites)
        w->written(recno_, row_.data(), row_.data()); // a deleted row needs no entry; its look-ups check
    lookupWrites.clear();
    afterOwnWrite(before, recno_, row_.data());
    modified_ = false;
    state_ = DatasetState::Browse;
    const uint32_t deleted = recno_;
    if (!stepOrder(true) && !stepOrder(false))
        clearPosition();
    else
        eof_ = bof_ = false;
    notify(DatasetEvent::StateChanged);
    notify(DatasetNotice{DatasetEvent::DataChanged, deleted, RowChange::Deleted});
    notify(DatasetEvent::RecordChanged);
}

bool DatasetCore::recallRecord(uint32_t recno) {
    checkActive();
    checkWritable();
    checkBrowseMode();
    if (recno == 0 || recno > file_->rowCount()) return false;
    if (!file_->tryLockRow(recno)) throw morvane::Error(kRecordLocked);
    struct Unlock {
        DbfFile& file;
        uint32_t recno;
        ~Unlock() { file.unlockRow(recno); }
    } unlock{*file_, recno};
    std::string deleted(file_->rowLength(), ' ');
    if (!file_->readRow(recno, deleted.data()) || deleted[0] != '*') return false;
    std::string live = deleted;
    live[0] = ' ';
    auto lookupWrites = lookupFileWrites();
    const FileStamp before = file_->stamp();
    file_->writeDeletionFlag(recno, ' ');
    for (auto& w : lookupWrites)
        w->written(recno, live.data(), deleted.data());
    lookupWrites.clear();
    afterOwnWrite(before, recno, live.data());
    detachOrder();
    notify(DatasetNotice{DatasetEvent::DataChanged, recno, RowChange::Written});
    return true;
}

void DatasetCore::refresh() {
    checkBrowseMode();
    if (recno_ != 0) {
        std::string row(file_->rowLength(), ' ');
        if (isLive(recno_, row.data())) {
            row_ = std::move(row);
            detachOrder();
        } else if (!stepOrder(true) && !stepOrder(false)) {
            clearPosition();
        }
    } else if (firstInOrder(false)) {
        eof_ = false;
        bof_ = true;
    }
    notify(DatasetEvent::DataChanged);
}

// Past the row locks (which count down from the header lock) and the presence byte, where no other
// kind of lock of this table can fall.
constexpr uint64_t kWriterTurnOffset = 0xF0000000ull;

Dataset::WriterTurn DatasetCore::writerTurn() {
    checkActive();
    if (turnHeld_) return WriterTurn(nullptr, -1);
    lockBytesRetrying(file_->fd(), kWriterTurnOffset, 1, LockKind::Exclusive);
    turnHeld_ = true;
    WriterTurn turn(this, file_->fd());
    if (!witness_) witness_ = std::make_unique<TurnWitness>(witnessFileName());
    witness_->claim(); // a failure lets the turn go with `turn`
    return turn;
}

std::string DatasetCore::witnessFileName() const {
    return filePath_ + indexStem() + ".lock-witness";
}

void Dataset::WriterTurn::confirm() {
    if (core_ && core_->witness_) core_->witness_->check();
}

Dataset::WriterTurn::~WriterTurn() {
    if (core_ && core_->witness_) core_->witness_->release();
    if (fd_ >= 0) unlockBytes(fd_, kWriterTurnOffset, 1);
    if (core_) core_->turnHeld_ = false;
}

// ---- the handle: each member hands the call on (DatasetCore.h holds what they do)

Dataset::Dataset(std::string componentName)
    : core_(std::make_unique<DatasetCore>(*this, std::move(componentName))) {}

Dataset::~Dataset() = default;

const std::string& Dataset::name() const {
    return core_->name();
}

void Dataset::setFilePath(const std::string& folder) {
    core_->setFilePath(folder);
}

const std::string& Dataset::filePath() const {
    return core_->filePath();
}

void Dataset::setTableName(const std::string& tableName) {
    core_->setTableName(tableName);
}

const std::string& Dataset::tableName() const {
    return core_->tableName();
}

std::string Dataset::fileName() const {
    return core_->fileName();
}

std::string Dataset::indexFileName() const {
    return core_->indexFileName();
}

void Dataset::addField(const FieldDef& def) {
    core_->addField(def);
}

const std::vector<FieldDef>& Dataset::fieldDefs() const {
    return core_->fieldDefs();
}

void Dataset::addIndex(const IndexDef& def) {
    core_->addIndex(def);
}

const std::vector<IndexDef>& Dataset::indexDefs() const {
    return core_->indexDefs();
}

void Dataset::keepLookupFile(const std::string& fieldName) {
    core_->keepLookupFile(fieldName);
}

std::string Dataset::lookupFileName(std::string_view fieldName) const {
    return core_->lookupFileName(fieldName);
}

bool Dataset::lookupFileCurrent(std::string_view fieldName) {
    return core_->lookupFileCurrent(fieldName);
}

void Dataset::setLanguageDriverForCreation(uint8_t id) {
    core_->setLanguageDriverForCreation(id);
}

void Dataset::setIndexName(const std::string& name) {
    core_->setIndexName(name);
}

bool Dataset::hasOrder(std::string_view tagName) const {
    return core_->hasOrder(tagName);
}

const std::string& Dataset::indexName() const {
    return core_->indexName();
}

bool Dataset::ordersBy(std::string_view name) const {
    return core_->ordersBy(name);
}

void Dataset::open() {
    core_->open();
}

void Dataset::close() {
    core_->close();
}

bool Dataset::active() const {
    return core_->active();
}

int Dataset::fileDescriptor() const {
    return core_->fileDescriptor();
}

void Dataset::setActive(bool on) {
    core_->setActive(on);
}

void Dataset::setOpenMode(OpenMode mode) {
    core_->setOpenMode(mode);
}

OpenMode Dataset::openMode() const {
    return core_->openMode();
}

bool Dataset::readOnly() const {
    return core_->readOnly();
}

int Dataset::codePage() const {
    return core_->codePage();
}

uint8_t Dataset::languageDriver() const {
    return core_->languageDriver();
}

void Dataset::first() {
    core_->first();
}

void Dataset::last() {
    core_->last();
}

bool Dataset::next() {
    return core_->next();
}

bool Dataset::prior() {
    return core_->prior();
}

int Dataset::moveBy(int rows) {
    return core_->moveBy(rows);
}

bool Dataset::moveToRecNo(uint32_t recno) {
    return core_->moveToRecNo(recno);
}

bool Dataset::eof() const {
    return core_->eof();
}

bool Dataset::bof() const {
    return core_->bof();
}

uint32_t Dataset::recNo() const {
    return core_->recNo();
}

uint32_t Dataset::recordCount() {
    return core_->recordCount();
}

bool Dataset::isEmpty() {
    return core_->isEmpty();
}

std::vector<uint32_t> Dataset::recNosAfter(uint32_t recno, size_t count) {
    return core_->recNosAfter(recno, count);
}

std::vector<uint32_t> Dataset::recNosBefore(uint32_t recno, size_t count) {
    return core_->recNosBefore(recno, count);
}

std::vector<uint32_t> Dataset::entriesAfter(uint32_t recno, size_t count) {
    return core_->entriesAfter(recno, count);
}

std::vector<uint32_t> Dataset::entriesBefore(uint32_t recno, size_t count) {
    return core_->entriesBefore(recno, count);
}

Dataset::EntriesAround Dataset::entriesAround(uint32_t recno, size_t before, size_t after) {
    return core_->entriesAround(recno, before, after);
}

Dataset::EntriesAround Dataset::entriesAroundCurrent(size_t before, size_t after) {
    return core_->entriesAroundCurrent(before, after);
}

std::vector<std::string> Dataset::rowTexts(uint32_t recno) {
    return core_->rowTexts(recno);
}

std::vector<uint32_t> Dataset::liveRecNos() {
    return core_->liveRecNos();
}

IndexBlocks Dataset::indexBlocksRead() const {
    return core_->indexBlocksRead();
}

const TableReader& Dataset::reader() const {
    return core_->reader();
}

bool Dataset::isDeleted(uint32_t recno) {
    return core_->isDeleted(recno);
}

bool Dataset::readRow(uint32_t recno, RowView& row) {
    return core_->readRow(recno, row);
}

std::vector<uint32_t> Dataset::liveRecNos(std::string_view orderName) {
    return core_->liveRecNos(orderName);
}

std::vector<uint32_t> Dataset::orderEntries(std::string_view orderName) {
    return core_->orderEntries(orderName);
}

void Dataset::walkFromKey(std::string_view tagName, std::string_view fromKey,
                          const std::function<bool(std::string_view key, const RowView& row)>& visit) {
    core_->walkFromKey(tagName, fromKey, visit);
}

void Dataset::walkKeyRange(std::string_view tagName, std::string_view fromKey, std::string_view toKey,
                           const std::function<bool(std::string_view key, const RowView& row)>& visit) {
    core_->walkKeyRange(tagName, fromKey, toKey, visit);
}

void Dataset::walkRows(std::string_view orderName, const std::function<bool(const RowView& row)>& visit) {
    core_->walkRows(orderName, visit);
}

void Dataset::walkRecNos(const std::vector<uint32_t>& recnos,
                         const std::function<bool(const RowView& row)>& visit) {
    core_->walkRecNos(recnos, visit);
}

Dataset::WriterTurn Dataset::writerTurn() {
    return core_->writerTurn();
}

std::string Dataset::witnessFileName() const {
    return core_->witnessFileName();
}

bool Dataset::locate(std::string_view fieldName, std::string_view value) {
    return core_->locate(fieldName, value);
}

uint32_t Dataset::lookUp(std::string_view fieldName, std::string_view value) {
    return core_->lookUp(fieldName, value);
}

bool Dataset::locate(std::string_view fieldName, const std::vector<std::string>& values) {
    return core_->locate(fieldName, values);
}

uint32_t Dataset::lookUp(std::string_view fieldName, const std::vector<std::string>& values) {
    return core_->lookUp(fieldName, values);
}

void Dataset::edit() {
    core_->edit();
}

void Dataset::insert() {
    core_->insert();
}

void Dataset::append() {
    core_->append();
}

void Dataset::post() {
    core_->post();
}

void Dataset::cancel() {
    core_->cancel();
}

void Dataset::deleteRecord() {
    core_->deleteRecord();
}

bool Dataset::recallRecord(uint32_t recno) {
    return core_->recallRecord(recno);
}

void Dataset::refresh() {
    core_->refresh();
}

DatasetState Dataset::state() const {
    return core_->state();
}

bool Dataset::modified() const {
    return core_->modified();
}

void Dataset::rebuildIndexes() {
    core_->rebuildIndexes();
}

std::vector<std::string> Dataset::verifyIndexes() {
    return core_->verifyIndexes();
}

const std::string& Dataset::tagsRebuiltOnOpen() const {
    return core_->tagsRebuiltOnOpen();
}

uint32_t Dataset::tagsCaughtUpOnOpen() const {
    return core_->tagsCaughtUpOnOpen();
}

const std::string& Dataset::readOnlyBecause() const {
    return core_->readOnlyBecause();
}

const std::vector<DbfFieldDef>& Dataset::fileFields() const {
    return core_->fileFields();
}

int Dataset::fieldCount() const {
    return core_->fieldCount();
}

Field& Dataset::field(int index) {
    return core_->field(index);
}

Field& Dataset::fieldByName(std::string_view name) {
    return core_->fieldByName(name);
}

Field* Dataset::findField(std::string_view name) {
    return core_->findField(name);
}

void Dataset::disableControls() {
    core_->disableControls();
}

void Dataset::enableControls() {
    core_->enableControls();
}

bool Dataset::controlsDisabled() const {
    return core_->controlsDisabled();
}

int Dataset::subscribe(std::function<void(DatasetEvent)> listener) {
    return core_->subscribe(std::move(listener));
}

int Dataset::subscribe(std::function<void(const DatasetNotice&)> listener) {
    return core_->subscribe(std::move(listener));
}

void Dataset::setBeforePost(std::function<void(Dataset&)> check, bool inWritersTurn) {
    core_->setBeforePost(std::move(check), inWritersTurn);
}

void Dataset::unsubscribe(int id) {
    core_->unsubscribe(id);
}

ChangeWatcher& Dataset::watcher() {
    return core_->watcher();
}

ChangeStamp Dataset::changeStamp() {
    return core_->changeStamp();
}

bool Dataset::changedSince(const ChangeStamp& stamp) {
    return core_->changedSince(stamp);
}

bool Dataset::fileAnswers() const {
    return core_->fileAnswers();
}

} // namespace morvane::data
