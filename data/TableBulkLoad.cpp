#include "data/TableBulkLoad.h"

#include "data/FieldText.h"
#include "data/LanguageDriver.h"
#include "lib/CodePage.h"
#include "lib/Errors.h"

namespace morvane::data {

std::unique_ptr<TableBulkLoad> TableBulkLoad::tryStart(const Dataset& dataset, std::size_t rows,
                                                       std::string lookupField) {
    auto table = DbfFile::open(dataset.fileName());
    // Building the tags costs a pass over the index's entries: worth it when the new rows are not a
    // small part of the table.
    if (rows * 64 < table->rowCount() || !table->tryExclusive()) return nullptr;
    return std::unique_ptr<TableBulkLoad>(
        new TableBulkLoad(dataset, std::move(table), std::move(lookupField)));
}

TableBulkLoad::TableBulkLoad(const Dataset& dataset, std::unique_ptr<DbfFile> table, std::string lookupField)
    : indexFile_(dataset.indexFileName()), lookupFile_(dataset.lookupFileName(lookupField)),
      lookupField_(std::move(lookupField)), table_(std::move(table)), exclusive_(true) {
    for (const FieldDef& f : dataset.fieldDefs()) {
        const int inFile = table_->findField(f.name);
        if (inFile < 0) throw morvane::Error("Field '" + f.name + "' not found");
        fileField_.push_back(std::size_t(inFile));
    }
    codePage_ = codePageOfLanguageDriver(table_->languageDriver());
    row_.assign(table_->rowLength(), ' ');
}

TableBulkLoad::~TableBulkLoad() {
    end(); // a load neither committed nor rolled back is rolled back, quietly
}

void TableBulkLoad::begin() {
    index_ = MdxFile::open(indexFile_, false);
    // The band's look-up file takes the new rows too: the next look-up of one band reads a page of it.
    if (const int field = table_->findField(lookupField_);
        field >= 0 && table_->fields()[std::size_t(field)].type == 'C')
        lookup_.emplace(lookupFile_, *table_, field, false);
    append_ = std::make_unique<BulkAppend>(*table_, index_.get(), lookup_ ? &*lookup_ : nullptr);
}

char* TableBulkLoad::at(int field) {
    return &row_[def(field).offset];
}

void TableBulkLoad::setText(int field, std::string_view text) {
    if (text.empty()) return;
    toCodePage(codePage_, text, bytes_);
    putText(at(field), def(field).length, bytes_);
}

void TableBulkLoad::setFloat(int field, double value) {
    putFloat(at(field), def(field).length, def(field).decimals, value);
}

bool TableBulkLoad::setDecimalText(int field, std::string_view text) {
    return putDecimal(at(field), def(field).length, def(field).decimals, text);
}

void TableBulkLoad::setDate(int field, std::chrono::year_month_day date) {
    putDate(at(field), date);
}

void TableBulkLoad::add() {
    append_->add(row_.data());
    row_.assign(table_->rowLength(), ' ');
}

uint32_t TableBulkLoad::commit() {
    return append_->commit();
}

void TableBulkLoad::rollback() {
    if (append_) append_->rollback();
}

void TableBulkLoad::end() {
    if (!exclusive_) return;
    // The index and the look-up file are let go before the table: nobody finds them still ours.
    append_.reset();
    lookup_.reset();
    index_.reset();
    exclusive_ = false;
    table_->endExclusive();
}

} // namespace morvane::data
