#include "data/Dataset.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/FieldLookup.h"
#include "data/FieldText.h"
#include "data/LanguageDriver.h"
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

DbfFieldDef fileFieldOf(const FieldDef& def) {
    DbfFieldDef f;
    f.name = def.name;
    switch (def.type) {
    case FieldType::String:
        f.type = 'C';
        f.length = static_cast<uint8_t>(std::clamp(def.size, 1, 254));
        break;
    case FieldType::Float:
        f.type = 'N';
        f.length = static_cast<uint8_t>(def.size > 0 ? def.size : 18);
        f.decimals = static_cast<uint8_t>(def.precision > 0 ? def.precision : 8);
        break;
    case FieldType::SmallInt:
        f.type = 'N';
        f.length = static_cast<uint8_t>(def.size > 0 ? def.size : 4);
        break;
    case FieldType::Integer:
        f.type = 'N';
        f.length = static_cast<uint8_t>(def.size > 0 ? def.size : 9);
        break;
    case FieldType::LargeInt:
        f.type = 'N';
        f.length = static_cast<uint8_t>(def.size > 0 ? def.size : 18);
        break;
    case FieldType::Date:
        f.type = 'D';
        f.length = 8;
        break;
    }
    return f;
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

Dataset::Dataset(std::string componentName)
    : name_(std::move(componentName)), creationDriver_(kDefaultLanguageDriver) {}

Dataset::~Dataset() {
    closeQuietly();
}

void Dataset::fail(const std::string& message) const {
    throw morvane::Error(name_ + ": " + message);
}

void Dataset::checkActive() const {
    if (!active()) fail("Cannot perform this operation on a closed dataset");
}

void Dataset::checkWritable() const {
    if (readOnly_) fail("Cannot modify a read-only dataset");
}

// ---------------------------------------------------------------- settings

void Dataset::setFilePath(const std::string& folder) {
    if (active()) fail("Cannot perform this operation on an open dataset");
    filePath_ = folder;
}

void Dataset::setTableName(const std::string& tableName) {
    if (active()) fail("Cannot perform this operation on an open dataset");
    tableName_ = tableName;
}

std::string Dataset::fileName() const {
    if (filePath_.empty() || filePath_.back() == '/') return filePath_ + tableName_;
    return filePath_ + "/" + tableName_;
}

std::string Dataset::indexFileName() const {
    std::string path = fileName();
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".mdx";
}

void Dataset::addField(const FieldDef& def) {
    if (active()) fail("Cannot perform this operation on an open dataset");
    if (fieldsFromFile_) {
        fields_.clear();
        fieldsFromFile_ = false;
    }
    fieldDefs_.push_back(def);
    fields_.push_back(std::unique_ptr<Field>(new Field(this, def, static_cast<int>(fields_.size()))));
}

void Dataset::addIndex(const IndexDef& def) {
    indexDefs_.push_back(def);
}

uint8_t Dataset::languageDriver() const {
    return file_ ? file_->languageDriver() : creationDriver_;
}

Field& Dataset::field(int index) {
    if (index < 0 || index >= fieldCount()) fail("List index out of bounds (" + std::to_string(index) + ")");
    return *fields_[static_cast<size_t>(index)];
}

Field* Dataset::findField(std::string_view name) {
    for (auto& f : fields_)
        if (sameName(f->fieldName(), name)) return f.get();
    return nullptr;
}

Field& Dataset::fieldByName(std::string_view name) {
    Field* f = findField(name);
    if (!f) fail("Field '" + std::string(name) + "' not found");
    return *f;
}

// ---------------------------------------------------------------- views

void Dataset::notify(DatasetEvent event) {
    if (disableCount_ > 0) return;
    auto copy = listeners_;
    for (auto& [id, listener] : copy)
        listener(event);
}

void Dataset::setState(DatasetState state) {
    if (state_ == state) return;
    state_ = state;
    notify(DatasetEvent::StateChanged);
}

void Dataset::disableControls() {
    ++disableCount_;
}

void Dataset::enableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0) notify(DatasetEvent::DataChanged);
}

int Dataset::subscribe(std::function<void(DatasetEvent)> listener) {
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void Dataset::unsubscribe(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// ---------------------------------------------------------------- opening

// Opening:
// 1. the file is FilePath + TableName; when missing it is created (with its production index and
//    tags when the table has index definitions); a failed creation leaves no file behind;
// 2. the file is opened for shared use and checked (DbfFile::open);
// 3. field objects are bound by name;
// 4. a missing index file or tag is created and built from all rows (with the table to ourselves);
//    an index some writer left unfinished is rebuilt from the rows;
// 5. the order named by IndexName is chosen and the first row made current.
void Dataset::open() {
    if (active()) return;
    const std::string path = fileName();
    if (!fileExists(path)) {
        if (fieldDefs_.empty()) // nothing to create it from
            throw morvane::Error(cannotOpenMessage(path, ENOENT));
        createFiles();
    }
    try {
        file_ = DbfFile::open(path);
        const uint8_t driver = file_->languageDriver();
        codePage_ = codePageOfLanguageDriver(driver);
        readOnly_ = codePage_ == 0 || !morvane::isSupported(codePage_);
        if (codePage_ == 0 || !morvane::isSupported(codePage_))
            codePage_ = kSystemAnsiCodePage; // read as system text, change nothing
        bindFields();
        openIndex();
    } catch (...) {
        closeQuietly();
        throw;
    }
    state_ = DatasetState::Browse;
    applyIndexName();
    first();
    notify(DatasetEvent::Opened);
    notify(DatasetEvent::StateChanged);
}

void Dataset::createFiles() {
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
        std::string stem = tableName_.substr(0, tableName_.find_last_of('.'));
        MdxFile::create(mdxPath, stem, creationDriver_, indexDefs_);
        created->setProductionIndexFlag(true);
    } catch (...) {
        ::unlink(mdxPath.c_str());
        ::unlink(path.c_str());
        throw;
    }
}

void Dataset::bindFields() {
    if (fields_.empty() || fieldsFromFile_) {
        fields_.clear();
        fieldsFromFile_ = true;
        for (const auto& f : file_->fields()) {
            std::optional<FieldType> kind;
            fileKindName(f, kind);
            FieldDef def{f.name, kind.value_or(FieldType::String), f.length, f.decimals};
            fields_.push_back(std::unique_ptr<Field>(new Field(this, def, static_cast<int>(fields_.size()))));
        }
    }
    for (auto& f : fields_) {
        int index = file_->findField(f->fieldName());
        if (index < 0) fail("Field '" + f->fieldName() + "' not found");
        const DbfFieldDef& fileField = file_->fields()[static_cast<size_t>(index)];
        std::optional<FieldType> kind;
        std::string kindName = fileKindName(fileField, kind);
        if (!fieldsFromFile_ && (!kind || !fits(f->type(), *kind)))
            fail("Type mismatch for field '" + f->fieldName() + "', expecting: " + fieldTypeName(f->type()) +
                 " actual: " + kindName);
        f->fileField_ = index;
    }
}

void Dataset::openIndex() {
    const std::string mdxPath = indexFileName();
    bool exists = fileExists(mdxPath);
    if (file_->productionIndexFlag() && !exists)
        file_->setProductionIndexFlag(false); // the index is built again below
    if (!exists && indexDefs_.empty()) return;
    if (exists) {
        try {
            mdx_ = MdxFile::open(mdxPath, readOnly_);
        } catch (const MdxError&) {
            mdx_.reset(); // damaged: made again from the rows below
        }
    }
    std::vector<IndexDef> missing;
    for (const auto& def : indexDefs_)
        if (!mdx_ || mdx_->findTag(def.name) < 0) missing.push_back(def);
    // A table we may not change gets no new index: it opens with the tags it has (or none).
    if (!readOnly_ && (!missing.empty() || (!mdx_ && !indexDefs_.empty()))) {
        if (!file_->tryExclusive()) throw morvane::Error(kExclusiveRequired);
        bool created = false;
        try {
            std::vector<int> build;
            if (!mdx_) {
                ::unlink(mdxPath.c_str());
                std::string stem = tableName_.substr(0, tableName_.find_last_of('.'));
                mdx_ = MdxFile::create(mdxPath, stem, file_->languageDriver(), indexDefs_);
                created = true;
                for (size_t i = 0; i < indexDefs_.size(); ++i)
                    build.push_back(static_cast<int>(i));
            } else {
                for (const auto& def : missing)
                    build.push_back(mdx_->addTag(def));
            }
            keys_.clear();
            tagOfIndexKey_.clear();
            for (int tag : build) {
                const TagDef& def = mdx_->tags()[static_cast<size_t>(tag)];
                auto key = IndexKey::compile(def.expression, file_->fields(), def.keyLength);
                if (!key) throw morvane::Error("Expressão de índice inválida: " + def.expression);
                keys_.push_back(*key);
                tagOfIndexKey_.push_back(tag);
            }
            buildTags(build);
            if (!file_->productionIndexFlag()) file_->setProductionIndexFlag(true);
        } catch (...) {
            mdx_.reset();
            if (created) ::unlink(mdxPath.c_str());
            file_->endExclusive();
            throw;
        }
        file_->endExclusive();
    }
    if (!mdx_) return;
    // Every tag of the file is kept up to date on writes; one we cannot compute makes the table
    // read-only rather than leave that tag wrong.
    keys_.clear();
    tagOfIndexKey_.clear();
    for (size_t tag = 0; tag < mdx_->tags().size(); ++tag) {
        const TagDef& def = mdx_->tags()[tag];
        auto key = IndexKey::compile(def.expression, file_->fields(), def.keyLength);
        if (!key) {
            readOnly_ = true;
            continue;
        }
        keys_.push_back(*key);
        tagOfIndexKey_.push_back(static_cast<int>(tag));
    }
    if (mdx_->wasInterrupted() && !readOnly_) {
        auto guard = mdx_->lockForWrite();
        rebuildAllTags();
    }
}

// Reads the rows in large sequential chunks, one pass per tag, so only one tag's keys are in memory.
void Dataset::buildTags(const std::vector<int>& tags) {
    const uint32_t rows = file_->rowCount();
    const size_t rowLength = file_->rowLength();
    const uint32_t perChunk = static_cast<uint32_t>(std::max<size_t>(1, (4u << 20) / rowLength));
    std::vector<char> buffer(size_t(perChunk) * rowLength);
    for (int tag : tags) {
        auto it = std::find(tagOfIndexKey_.begin(), tagOfIndexKey_.end(), tag);
        if (it == tagOfIndexKey_.end()) continue;
        const IndexKey& key = keys_[static_cast<size_t>(it - tagOfIndexKey_.begin())];
        std::vector<KeyEntry> entries;
        entries.reserve(rows);
        for (uint32_t first = 1; first <= rows;) {
            uint32_t got = file_->readRows(first, std::min(perChunk, rows - first + 1), buffer.data());
            if (got == 0) break;
            for (uint32_t i = 0; i < got; ++i)
                entries.push_back({key.of(&buffer[size_t(i) * rowLength]), first + i});
            first += got;
        }
        try {
            mdx_->rebuildTag(tag, std::move(entries));
        } catch (const std::exception&) {
            throw morvane::Error(kIndexWriteFailed);
        }
    }
}

void Dataset::rebuildAllTags() {
    buildTags(tagOfIndexKey_);
    mdx_->clearInterrupted();
}

void Dataset::rebuildIndexes() {
    checkBrowseMode();
    checkWritable();
    if (!mdx_) return;
    if (!file_->tryExclusive()) throw morvane::Error(kExclusiveRequired);
    struct Shared {
        DbfFile& file;
        ~Shared() { file.endExclusive(); }
    } shared{*file_};
    {
        MdxFile::WriteGuard guard = mdx_->lockForWrite();
        rebuildAllTags();
    }
    orderStale_ = true;
    notify(DatasetEvent::DataChanged);
}

std::vector<std::string> Dataset::verifyIndexes() {
    checkActive();
    std::vector<std::string> problems;
    if (!mdx_) return problems;
    const uint32_t rows = file_->rowCount();
    for (size_t tag = 0; tag < mdx_->tags().size(); ++tag) {
        const std::string& name = mdx_->tags()[tag].name;
        for (const auto& line : mdx_->verify(static_cast<int>(tag)))
            problems.push_back(name + ": " + line);
        const uint64_t keys = mdx_->keyCount(static_cast<int>(tag));
        if (keys != rows)
            problems.push_back(name + ": " + std::to_string(keys) + " chaves para " + std::to_string(rows) +
                               " linhas");
    }
    return problems;
}

void Dataset::close() {
    if (!active()) return;
    closeQuietly();
    notify(DatasetEvent::StateChanged);
    notify(DatasetEvent::Closed);
}

void Dataset::closeQuietly() {
    cursor_.reset();
    lookups_.clear();
    mdx_.reset();
    file_.reset(); // closing the descriptor releases every lock of this table
    keys_.clear();
    tagOfIndexKey_.clear();
    if (fieldsFromFile_) fields_.clear();
    for (auto& f : fields_)
        f->fileField_ = -1;
    orderTag_ = -1;
    state_ = DatasetState::Inactive;
    readOnly_ = false;
    rowLocked_ = false;
    modified_ = false;
    clearPosition();
}

void Dataset::clearPosition() {
    recno_ = 0;
    eof_ = bof_ = true;
    row_.clear();
}

// ---------------------------------------------------------------- orders

void Dataset::setIndexName(const std::string& name) {
    indexName_ = name;
    if (!active()) return;
    applyIndexName();
    if (state_ == DatasetState::Browse) notify(DatasetEvent::DataChanged);
}

void Dataset::applyIndexName() {
    int tag = -1;
    if (mdx_ && !indexName_.empty()) {
        tag = mdx_->findTag(indexName_);
        if (tag >= 0 && std::find(tagOfIndexKey_.begin(), tagOfIndexKey_.end(), tag) == tagOfIndexKey_.end())
            tag = -1;
    }
    orderTag_ = tag;
    if (tag < 0) {
        indexName_.clear();
        cursor_.reset();
    } else {
        indexName_ = mdx_->tags()[static_cast<size_t>(tag)].name;
        cursor_ = std::make_unique<MdxFile::Cursor>(mdx_->cursor(tag));
    }
    if (recno_ != 0 && state_ == DatasetState::Browse) positionOrder(recno_);
}

const IndexKey* Dataset::orderKey() const {
    auto it = std::find(tagOfIndexKey_.begin(), tagOfIndexKey_.end(), orderTag_);
    return it == tagOfIndexKey_.end() ? nullptr : &keys_[static_cast<size_t>(it - tagOfIndexKey_.begin())];
}

// The order's cursor is placed on the current row only when a step needs it: recording a cheque
// (Locate, Edit or Insert, Post) then costs no index reads for positioning.
bool Dataset::positionOrder(uint32_t recno) {
    (void)recno;
    orderStale_ = true;
    return true;
}

// Places the cursor on the current row's entry. `exact` tells whether it found the entry itself;
// otherwise (another program changed the row's key) it stands on the first entry after that key.
bool Dataset::placeCursor(bool& exact) {
    exact = false;
    if (recno_ == 0 || row_.size() != file_->rowLength()) return false;
    const std::string key = orderKey()->of(row_.data());
    orderStale_ = false;
    if (cursor_->seek(key, recno_)) {
        exact = true;
        return true;
    }
    return cursor_->seekKey(key);
}

bool Dataset::isLive(uint32_t recno, char* row) {
    return recno != 0 && file_->readRow(recno, row) && row[0] != '*';
}

// Moves the order's position to the next (previous) live row and makes it current.
bool Dataset::stepOrder(bool forward) {
    std::string row(file_->rowLength(), ' ');
    if (orderTag_ < 0) {
        const uint32_t rows = file_->rowCount();
        int64_t r = recno_;
        for (;;) {
            r += forward ? 1 : -1;
            if (r < 1 || r > rows) return false;
            if (isLive(static_cast<uint32_t>(r), row.data())) break;
        }
        recno_ = static_cast<uint32_t>(r);
        row_ = std::move(row);
        return true;
    }
    bool more;
    bool exact = true;
    if (orderStale_ || !cursor_->valid()) {
        const bool placed = placeCursor(exact);
        if (exact)
            more = forward ? cursor_->next() : cursor_->prior();
        else if (placed) // on the first entry after the row's key
            more = forward ? true : cursor_->prior();
        else // no entry at or after the row's key
            more = forward ? false : cursor_->last();
    } else {
        more = forward ? cursor_->next() : cursor_->prior();
    }
    for (; more; more = forward ? cursor_->next() : cursor_->prior())
        if (isLive(cursor_->recno(), row.data())) {
            recno_ = cursor_->recno();
            row_ = std::move(row);
            orderStale_ = false;
            return true;
        }
    orderStale_ = true; // off the end: back to the current row at the next step
    return false;
}

bool Dataset::firstInOrder(bool fromEnd) {
    std::string row(file_->rowLength(), ' ');
    if (orderTag_ < 0) {
        const uint32_t rows = file_->rowCount();
        for (uint32_t i = 0; i < rows; ++i) {
            uint32_t r = fromEnd ? rows - i : i + 1;
            if (isLive(r, row.data())) {
                recno_ = r;
                row_ = std::move(row);
                return true;
            }
        }
        return false;
    }
    for (bool ok = fromEnd ? cursor_->last() : cursor_->first(); ok;
         ok = fromEnd ? cursor_->prior() : cursor_->next())
        if (isLive(cursor_->recno(), row.data())) {
            recno_ = cursor_->recno();
            row_ = std::move(row);
            orderStale_ = false;
            return true;
        }
    orderStale_ = true;
    return false;
}

// ---------------------------------------------------------------- moving

void Dataset::checkBrowseMode() {
    checkActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        if (modified_)
            post();
        else
            cancel();
    }
}

// First and Last set the flag of their own end, as a walk from either end expects.
void Dataset::moveToEnd(bool last) {
    checkBrowseMode();
    if (firstInOrder(last)) {
        eof_ = last;
        bof_ = !last;
    } else {
        clearPosition();
    }
    notify(DatasetEvent::RecordChanged);
}

void Dataset::first() {
    moveToEnd(false);
}
void Dataset::last() {
    moveToEnd(true);
}

bool Dataset::step(bool forward) {
    checkBrowseMode();
    if (recno_ != 0 && stepOrder(forward)) {
        eof_ = bof_ = false;
        notify(DatasetEvent::RecordChanged);
        return true;
    }
    (forward ? eof_ : bof_) = true;
    return false;
}

bool Dataset::next() {
    return step(true);
}
bool Dataset::prior() {
    return step(false);
}

int Dataset::moveBy(int rows) {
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

bool Dataset::moveToRecNo(uint32_t recno) {
    checkBrowseMode();
    std::string row(file_->rowLength(), ' ');
    if (!isLive(recno, row.data())) return false;
    recno_ = recno;
    row_ = std::move(row);
    positionOrder(recno);
    eof_ = bof_ = false;
    notify(DatasetEvent::RecordChanged);
    return true;
}

// Every row a walk can visit, in any order, is a live row of the file: the file's row count is an
// upper bound for each order, known without reading the index (counting a tag's keys would read all
// of its leaves).
uint32_t Dataset::recordCount() {
    checkActive();
    return file_->rowCount();
}

bool Dataset::isEmpty() {
    checkActive();
    return recno_ == 0 && state_ != DatasetState::Insert;
}

std::vector<uint32_t> Dataset::recNosAfter(uint32_t recno, size_t count) {
    return recNosFrom(recno, count, true);
}

std::vector<uint32_t> Dataset::recNosBefore(uint32_t recno, size_t count) {
    return recNosFrom(recno, count, false);
}

// Walks a cursor of its own, so the current row and the order's cursor stay where they are.
std::vector<uint32_t> Dataset::recNosFrom(uint32_t recno, size_t count, bool forward) {
    checkActive();
    std::vector<uint32_t> out;
    std::string row(file_->rowLength(), ' ');
    if (orderTag_ < 0) {
        const int64_t rows = file_->rowCount();
        int64_t r = recno == 0 ? (forward ? 1 : rows) : int64_t(recno) + (forward ? 1 : -1);
        for (; r >= 1 && r <= rows && out.size() < count; r += forward ? 1 : -1)
            if (isLive(static_cast<uint32_t>(r), row.data())) out.push_back(static_cast<uint32_t>(r));
        return out;
    }
    MdxFile::Cursor c = mdx_->cursor(orderTag_);
    auto step = [&] { return forward ? c.next() : c.prior(); };
    bool ok;
    if (recno == 0)
        ok = forward ? c.first() : c.last();
    else
        ok = file_->readRow(recno, row.data()) && c.seek(orderKey()->of(row.data()), recno) && step();
    for (; ok && out.size() < count; ok = step())
        if (isLive(c.recno(), row.data())) out.push_back(c.recno());
    return out;
}

std::vector<std::string> Dataset::rowTexts(uint32_t recno) {
    checkActive();
    std::string row(file_->rowLength(), ' ');
    if (!file_->readRow(recno, row.data())) return {};
    // Read through the field objects with the row swapped in for a moment.
    std::swap(row, row_);
    const uint32_t saved = recno_;
    recno_ = recno;
    const DatasetState savedState = state_;
    state_ = DatasetState::Browse;
    std::vector<std::string> texts;
    for (auto& f : fields_)
        texts.push_back(f->asString());
    state_ = savedState;
    recno_ = saved;
    std::swap(row, row_);
    return texts;
}

bool Dataset::isDeleted(uint32_t recno) {
    checkActive();
    std::string row(file_->rowLength(), ' ');
    return file_->readRow(recno, row.data()) && row[0] == '*';
}

// ---------------------------------------------------------------- locate

bool Dataset::locate(std::string_view fieldName, std::string_view value) {
    if (!active()) return false;
    checkBrowseMode();
    Field& f = fieldByName(fieldName);
    const DbfFieldDef& def = file_->fields()[static_cast<size_t>(f.fileField_)];
    std::string stored;
    std::vector<uint32_t> found;
    std::vector<std::string> rows;
    if (f.type() == FieldType::String) {
        if (!morvane::toCodePage(codePage_, value, stored))
            return false; // no stored text can read back as a character the code page lacks
        if (stored.size() > def.length || trimStored(stored).size() != stored.size())
            return false; // longer than the field, or ending in blanks: never read back like that
        auto& lookup = lookups_[f.fileField_];
        if (!lookup) {
            file_->trackForeignChanges();
            lookup = std::make_unique<FieldLookup>(*file_, f.fileField_);
        }
        std::string row(file_->rowLength(), ' ');
        for (uint32_t r : lookup->candidates(stored))
            if (isLive(r, row.data()) &&
                trimStored(std::string_view(row).substr(def.offset, def.length)) == stored) {
                found.push_back(r);
                rows.push_back(row);
            }
    } else {
        // Numbers and dates compare by their text: read every row.
        std::string row(file_->rowLength(), ' ');
        const uint32_t count = file_->rowCount();
        std::string savedRow = row_;
        const uint32_t savedRecno = recno_;
        for (uint32_t r = 1; r <= count; ++r) {
            if (!isLive(r, row.data())) continue;
            row_ = row;
            recno_ = r;
            if (f.asString() == value) {
                found.push_back(r);
                rows.push_back(row);
            }
        }
        row_ = std::move(savedRow);
        recno_ = savedRecno;
    }
    if (found.empty()) return false;
    uint32_t hit = firstInCurrentOrder(found, rows);
    recno_ = hit;
    row_ = rows[static_cast<size_t>(std::find(found.begin(), found.end(), hit) - found.begin())];
    positionOrder(hit);
    eof_ = bof_ = false;
    notify(DatasetEvent::RecordChanged);
    return true;
}

// Of rows known to match, the one a walk in the current order reaches first: in a tag's order the
// smallest key, and among equal keys the one placed first in the tag (found by walking that run).
uint32_t Dataset::firstInCurrentOrder(const std::vector<uint32_t>& candidates,
                                      const std::vector<std::string>& rows) {
    if (orderTag_ < 0 || candidates.size() == 1)
        return *std::min_element(candidates.begin(), candidates.end());
    const IndexKey* key = orderKey();
    std::vector<std::string> keys;
    for (const auto& row : rows)
        keys.push_back(key->of(row.data()));
    const std::string smallest = *std::min_element(keys.begin(), keys.end());
    std::vector<uint32_t> ties;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == smallest) ties.push_back(candidates[i]);
    if (ties.size() == 1) return ties[0];
    MdxFile::Cursor c = mdx_->cursor(orderTag_);
    for (bool ok = c.seekKey(smallest); ok && c.key() == smallest; ok = c.next())
        if (std::find(ties.begin(), ties.end(), c.recno()) != ties.end()) return c.recno();
    return *std::min_element(ties.begin(), ties.end());
}

// ---------------------------------------------------------------- changing

bool Dataset::readCurrent(uint32_t recno) {
    std::string row(file_->rowLength(), ' ');
    if (!file_->readRow(recno, row.data())) return false;
    row_ = std::move(row);
    return true;
}

void Dataset::edit() {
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

void Dataset::insert() {
    checkBrowseMode();
    checkWritable();
    recnoBeforeInsert_ = recno_;
    row_.assign(file_->rowLength(), ' ');
    modified_ = false;
    setState(DatasetState::Insert);
    notify(DatasetEvent::RecordChanged);
}

void Dataset::cancel() {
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
            positionOrder(recno_);
    } else {
        return;
    }
    modified_ = false;
    setState(DatasetState::Browse);
    notify(DatasetEvent::RecordChanged);
}

MdxFile::WriteGuard Dataset::lockIndexForWrite() {
    MdxFile::WriteGuard guard = mdx_->lockForWrite();
    if (mdx_->wasInterrupted()) rebuildAllTags(); // a writer died in the middle: the tags may be wrong
    return guard;
}

void Dataset::afterOwnWrite(const FileStamp& before, uint32_t recno, const char* row) {
    for (auto& [field, lookup] : lookups_)
        lookup->ownWrite(before, recno, row);
}

void Dataset::insertKeys(uint32_t recno, const std::string& row) {
    if (!mdx_ || keys_.empty()) return;
    MdxFile::WriteGuard guard = lockIndexForWrite();
    size_t done = 0;
    try {
        for (; done < keys_.size(); ++done)
            mdx_->insertKey(tagOfIndexKey_[done], keys_[done].of(row.data()), recno);
    } catch (const std::exception&) {
        for (size_t i = 0; i < done; ++i) {
            try {
                mdx_->removeKey(tagOfIndexKey_[i], keys_[i].of(row.data()), recno);
            } catch (const std::exception&) {
            }
        }
        throw morvane::Error(kIndexWriteFailed);
    }
}

// The index's write section is taken before the row is written, so that a program killed between
// the row and its keys leaves the index marked unfinished (and rebuilt from the rows by the next
// user) instead of silently missing keys.
void Dataset::post() {
    checkActive();
    if (state_ == DatasetState::Edit) {
        checkWritable();
        // Only the tags whose key changed: an unchanged key keeps its place among equal keys.
        std::vector<size_t> changed;
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i].of(originalRow_.data()) != keys_[i].of(row_.data())) changed.push_back(i);
        std::optional<MdxFile::WriteGuard> guard;
        if (!changed.empty()) guard.emplace(lockIndexForWrite());
        const FileStamp before = lookups_.empty() ? FileStamp{} : file_->stamp();
        file_->writeRow(recno_, row_.data());
        size_t done = 0;
        try {
            for (; done < changed.size(); ++done) {
                const size_t i = changed[done];
                mdx_->removeKey(tagOfIndexKey_[i], keys_[i].of(originalRow_.data()), recno_);
                mdx_->insertKey(tagOfIndexKey_[i], keys_[i].of(row_.data()), recno_);
            }
        } catch (const std::exception&) {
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
            throw morvane::Error(kIndexWriteFailed);
        }
        guard.reset();
        afterOwnWrite(before, recno_, row_.data());
        file_->unlockRow(recno_);
        rowLocked_ = false;
        originalRow_ = row_;
        positionOrder(recno_);
    } else if (state_ == DatasetState::Insert) {
        checkWritable();
        std::optional<MdxFile::WriteGuard> guard;
        if (mdx_ && !keys_.empty()) guard.emplace(lockIndexForWrite());
        const FileStamp before = lookups_.empty() ? FileStamp{} : file_->stamp();
        const std::string row = row_;
        uint32_t recno = file_->appendRow(row.data(), [&](uint32_t r) { insertKeys(r, row); });
        guard.reset();
        afterOwnWrite(before, recno, row.data());
        recno_ = recno;
        positionOrder(recno_);
        eof_ = bof_ = false;
    } else {
        return;
    }
    modified_ = false;
    setState(DatasetState::Browse);
    notify(DatasetEvent::DataChanged);
    notify(DatasetEvent::RecordChanged);
}

bool Dataset::cursorHasEntry(int tag, const std::string& key, uint32_t recno) {
    MdxFile::Cursor c = mdx_->cursor(tag);
    return c.seek(key, recno);
}

void Dataset::deleteRecord() {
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
    const FileStamp before = file_->stamp();
    file_->writeDeletionFlag(recno_, '*');
    row_[0] = '*';
    afterOwnWrite(before, recno_, row_.data());
    modified_ = false;
    state_ = DatasetState::Browse;
    if (!stepOrder(true) && !stepOrder(false))
        clearPosition();
    else
        eof_ = bof_ = false;
    notify(DatasetEvent::StateChanged);
    notify(DatasetEvent::DataChanged);
    notify(DatasetEvent::RecordChanged);
}

void Dataset::refresh() {
    checkBrowseMode();
    if (recno_ != 0) {
        std::string row(file_->rowLength(), ' ');
        if (isLive(recno_, row.data())) {
            row_ = std::move(row);
            positionOrder(recno_);
        } else if (!stepOrder(true) && !stepOrder(false)) {
            clearPosition();
        }
    } else if (firstInOrder(false)) {
        eof_ = false;
        bof_ = true;
    }
    notify(DatasetEvent::DataChanged);
}

} // namespace morvane::data
