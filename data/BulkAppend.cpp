#include "data/BulkAppend.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unistd.h>
#include <utility>

#include "data/TagMaintenance.h"

namespace morvane::data {
namespace {

// Bytes of rows per write call.
constexpr size_t kBlockBytes = 8u << 20;
constexpr char kEndOfFile = 0x1A;

// The new keys in key order, equal keys in row order: where a build from every row puts them.
std::vector<uint32_t> keyOrder(const KeyColumn& column) {
    std::vector<uint32_t> order(column.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return column.keyAt(a) < column.keyAt(b); });
    return order;
}

// The tag's entries with the new keys among them, each after the entries of an equal key (as
// inserting them one by one would place them), in key order; nullopt when the tag does not hold
// exactly `rows` entries, or cannot be read.
std::optional<KeyColumn> mergedWithTag(MdxFile& index, int tag, const KeyColumn& added, uint32_t rows) {
    const std::vector<uint32_t> order = keyOrder(added);
    KeyColumn merged(added.keyLength);
    merged.reserve(size_t(rows) + added.size());
    size_t next = 0;
    bool tooMany = false;
    try {
        index.forEachEntry(tag, [&](std::string_view key, uint32_t recno) {
            if (tooMany) return;
            for (; next < order.size() && added.keyAt(order[next]) < key; ++next)
                merged.add(added.keyAt(order[next]), added.recnos[order[next]]);
            tooMany = merged.size() - next >= rows;
            merged.add(key, recno);
        });
    } catch (const MdxError&) {
        return std::nullopt;
    }
    if (tooMany) return std::nullopt;
    if (merged.size() - next != rows) return std::nullopt;
    for (; next < order.size(); ++next)
        merged.add(added.keyAt(order[next]), added.recnos[order[next]]);
    return merged;
}

} // namespace

BulkAppend::BulkAppend(DbfFile& table, MdxFile* index, LookupFile* lookup)
    : table_(table), index_(index), lookup_(lookup) {
    if (index_) section_ = index_->lockForWrite();
    firstRecno_ = table_.rowCount() + 1;
    // Into a table without rows a look-up file there is made again from the new rows' bands alone
    // (none is made: the first recording does that); into one with rows they are entered in the file
    // as it stands.
    if (lookup_ && firstRecno_ > 1) lookupSection_ = std::make_unique<LookupFile::WriteSection>(*lookup_);
    keepBands_ = lookup_ && firstRecno_ == 1 && lookup_->present();
    start_ = table_.headerLength() + uint64_t(table_.rowCount()) * table_.rowLength();
    next_ = start_;
    if (index_) {
        keysKept_ = true;
        for (size_t tag = 0; tag < index_->tags().size() && keysKept_; ++tag) {
            const TagDef& def = index_->tags()[tag];
            const auto key = IndexKey::compile(def.expression, table_.fields(), def.keyLength);
            keysKept_ = key.has_value();
            if (!key) break;
            tags_.push_back(int(tag));
            keys_.push_back(*key);
            columns_.emplace_back(size_t(key->length()));
        }
        if (!keysKept_) {
            tags_.clear();
            keys_.clear();
            columns_.clear();
        }
    }
}

BulkAppend::~BulkAppend() {
    try {
        rollback();
    } catch (...) {
        // The next opening takes the count from the file length.
    }
}

void BulkAppend::writeBlock() {
    try {
        table_.writeAll(block_.data(), block_.size(), next_, kWriteFailed);
    } catch (...) {
        rollback();
        throw;
    }
    next_ += block_.size();
    block_.clear();
}

void BulkAppend::add(const char* row) {
    if (state_ != State::Open) throw morvane::Error("Rows added after the load was over");
    if (block_.empty()) block_.reserve(kBlockBytes + table_.rowLength() + 1);
    block_.append(row, table_.rowLength());
    const uint32_t recno = firstRecno_ + added_;
    if (lookupSection_) lookupSection_->appended(recno, row);
    if (keepBands_) bands_.push_back(lookup_->hashOfRow(row));
    for (size_t i = 0; i < keys_.size(); ++i)
        columns_[i].add(keys_[i].of(row), recno);
    ++added_;
    if (block_.size() >= kBlockBytes) writeBlock();
}

// Every tag made from the keys kept, when the tags are known to hold the old rows exactly (the
// index's record of the rows it saw, no writer dead inside it): false when they are not, and the
// caller builds every tag from the rows (whatever tags were made here by then included).
bool BulkAppend::tagsFromKeys() {
    const uint32_t before = firstRecno_ - 1;
    if (!keysKept_ || index_->wasInterrupted()) return false;
    if (before > 0 && index_->rowsSeen() != before) return false;
    // One tag at a time, its new keys let go once merged: a million rows into a million hold the
    // merged entries of one tag besides the new keys of the others.
    for (size_t i = 0; i < tags_.size(); ++i) {
        if (before > 0) {
            std::optional<KeyColumn> merged = mergedWithTag(*index_, tags_[i], columns_[i], before);
            if (!merged) return false;
            columns_[i] = std::move(*merged);
        }
        index_->rebuildTag(tags_[i], columns_[i]);
        columns_[i] = KeyColumn(columns_[i].keyLength);
    }
    index_->setRowsSeen(before + added_);
    return true;
}

// The look-up file of a table that had no rows, made from the bands kept: nothing is read.
void BulkAppend::lookupFromBands() {
    LookupFile::Rebuild rebuild(*lookup_);
    for (uint32_t i = 0; i < bands_.size(); ++i)
        rebuild.addHash(firstRecno_ + i, bands_[i]);
    bands_.clear();
    bands_.shrink_to_fit();
    rebuild.finish(); // not written: the first look-up makes it from the rows
}

uint32_t BulkAppend::commit() {
    if (state_ != State::Open) throw morvane::Error("Rows added after the load was over");
    block_.push_back(kEndOfFile);
    writeBlock();
    try {
        table_.rewriteHeader();
    } catch (...) {
        rollback();
        throw;
    }
    state_ = State::Committed;
    if (index_ && !tagsFromKeys()) buildAllTagsFromRows(table_, *index_);
    keys_.clear();
    columns_.clear();
    section_.release();
    // The look-up file takes the new rows, or is made again from all of them; either way the first
    // look-up after the load reads a page, not the table.
    if (lookupSection_) {
        const bool kept = lookupSection_->finish();
        lookupSection_.reset();
        if (!kept && lookup_->present()) lookup_->rebuildFromRows(); // none: the first look-up makes it
    } else if (keepBands_) {
        lookupFromBands();
    }
    return added_;
}

void BulkAppend::rollback() {
    if (state_ != State::Open) return;
    state_ = State::RolledBack;
    block_.clear();
    if (lookupSection_) lookupSection_->abandon(); // the rows go: nothing to enter
    {
        DbfFile::OwnWrite own(table_);
        // The old end-of-file byte sat where the first new row starts.
        if (::ftruncate(table_.fd_, static_cast<off_t>(start_)) == 0)
            (void)!::pwrite(table_.fd_, &kEndOfFile, 1, static_cast<off_t>(start_));
    }
    table_.rewriteHeader();
}

} // namespace morvane::data
