#pragma once
// Many rows appended to a dataset's table in one go, with the table to ourselves: the rows made field
// by field as the dataset's fields describe them, written in large blocks, every tag of the production
// index and the band's look-up file made once at the end from what the rows carried (BulkAppend.h says
// how, and what a failure leaves). Only worth it when the new rows are not a small part of the table:
// a few rows joining many go through the dataset, keeping each tag as they go.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/BulkAppend.h"
#include "data/Dataset.h"
#include "data/DbfFile.h"
#include "data/LookupFile.h"
#include "data/mdx/MdxFile.h"

namespace morvane::data {

class TableBulkLoad {
public:
    // The table of `dataset` (closed, its folder and name set), taken for a load of `rows` rows when
    // they are at least a 64th of the table's and no other program has it open; none otherwise.
    // `lookupField`: the field whose look-up file the rows go into as well, when it has one.
    static std::unique_ptr<TableBulkLoad> tryStart(const Dataset& dataset, std::size_t rows,
                                                   std::string lookupField);
    ~TableBulkLoad();
    TableBulkLoad(const TableBulkLoad&) = delete;
    TableBulkLoad& operator=(const TableBulkLoad&) = delete;

    // The index's write section is taken and the rows may come.
    void begin();

    // One row, field by field (`field`: the dataset's field number); then add(). Fields not set stay
    // blank. A text is converted to the table's code page.
    void setText(int field, std::string_view text);
    void setFloat(int field, double value);
    // False when the digits do not fit the field.
    bool setDecimalText(int field, std::string_view text);
    void setDate(int field, std::chrono::year_month_day date);
    void add();

    uint32_t commit();
    void rollback();
    // The table given back to the others (after commit or rollback).
    void end();

private:
    TableBulkLoad(const Dataset& dataset, std::unique_ptr<DbfFile> table, std::string lookupField);
    char* at(int field);
    const DbfFieldDef& def(int field) const { return table_->fields()[fileField_[std::size_t(field)]]; }

    std::string indexFile_, lookupFile_, lookupField_;
    std::unique_ptr<DbfFile> table_;
    std::unique_ptr<MdxFile> index_;
    std::optional<LookupFile> lookup_;
    std::unique_ptr<BulkAppend> append_;
    std::vector<std::size_t> fileField_; // the table file's field of each of the dataset's
    int codePage_ = 0;
    std::string row_, bytes_;
    bool exclusive_ = false;
};

} // namespace morvane::data
