#include "data/BulkAppend.h"

#include <unistd.h>

#include "data/TagMaintenance.h"

namespace morvane::data {
namespace {

// Bytes of rows per write call.
constexpr size_t kBlockBytes = 8u << 20;
constexpr char kEndOfFile = 0x1A;

} // namespace

BulkAppend::BulkAppend(DbfFile& table, MdxFile* index, LookupFile* lookup)
    : table_(table), index_(index), lookup_(lookup) {
    if (index_) section_ = index_->lockForWrite();
    if (lookup_) lookupSection_ = std::make_unique<LookupFile::WriteSection>(*lookup_);
    firstRecno_ = table_.rowCount() + 1;
    start_ = table_.headerLength() + uint64_t(table_.rowCount()) * table_.rowLength();
    next_ = start_;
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
    if (lookupSection_) lookupSection_->appended(firstRecno_ + added_, row);
    ++added_;
    if (block_.size() >= kBlockBytes) writeBlock();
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
    if (index_) buildAllTagsFromRows(table_, *index_);
    section_.release();
    // The look-up file takes the new rows, or is made again from all of them (a pass the tags just
    // made too); either way the first look-up after the load reads a page, not the table.
    if (lookupSection_) {
        const bool kept = lookupSection_->finish();
        lookupSection_.reset();
        if (!kept && lookup_->present()) lookup_->rebuildFromRows(); // none: the first look-up makes it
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
