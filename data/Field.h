#pragma once
// A field object of a dataset: bound by name to one field of the open table file, it reads and
// assigns the value of the dataset's current row, and reads the value of any other row read into a
// RowView. Text crosses here: callers speak UTF-8, the row holds the table's code page. It reaches
// its dataset's rows only through FieldHost.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/RowView.h"

namespace morvane::data {

class Dataset;
class DatasetCore;
class TableReader;
struct DbfFieldDef;

enum class FieldType { String, SmallInt, Integer, LargeInt, Float, Date };

// "String", "SmallInt", "Integer", "LargeInt", "Float", "Date".
const char* fieldTypeName(FieldType type);

// A field object's definition; for a table that does not exist yet it also gives the file's field:
// String -> C of `size`; Float -> N of `size` (18 when 0) with `precision` decimals (8 when 0);
// SmallInt -> N 4 (or `size`), Integer -> N 9, LargeInt -> N 18; Date -> D 8.
struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;
    int precision = 0;
};

// What a field object reads and assigns through, given by its dataset.
class FieldHost {
public:
    // The open table's layout, code page and rows (a RowView it filled is one of ours).
    virtual const TableReader& rows() const = 0;
    // The bytes of the current row (the edit buffer while editing or inserting); empty when there is
    // no current row.
    virtual std::string_view currentRow() const = 0;
    // The bytes of the row being edited or inserted, which then counts as modified. Fails on a
    // closed or read-only table, and when no row is being edited or inserted.
    virtual char* editBuffer() = 0;
    // A field of the row being edited or inserted was assigned.
    virtual void fieldChanged() = 0;

protected:
    ~FieldHost() = default;
};

class Field {
public:
    const std::string& fieldName() const { return def_.name; }
    // What the clerk calls the field (a page's column title); our own messages name it so.
    const std::string& displayLabel() const { return label_.empty() ? def_.name : label_; }
    void setDisplayLabel(std::string label) { label_ = std::move(label); }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    int index() const { return index_; }
    Dataset& dataset() const { return *dataset_; }

    // True when the current row holds no value (all blanks), or there is no current row.
    bool isNull() const;
    // String: the text without trailing blanks. Float: plainNumberText() (no exponent); integers: digits;
    // Date: dd/mm/yyyy. Empty when null.
    std::string asString() const;
    double asFloat() const;    // 0 when null
    int64_t asInteger() const; // 0 when null
    std::optional<std::chrono::year_month_day> asDate() const;

    // The same of a row read with this field's Dataset::readRow (null for an empty view or one another
    // dataset read). The current row, its state and the edit buffer are not touched.
    bool isNull(const RowView& row) const;
    std::string asString(const RowView& row) const;
    // A number field's value as the digits the file keeps ("99999999999999999", which a double would
    // round to 1e17), as plain text; asString() when the stored text is no plain decimal.
    std::string asDecimalText(const RowView& row) const;
    // Where this field's bytes lie in a row of the open table (the deletion flag is byte 0), as the
    // file keeps them: the table's code page, trailing blanks and zero bytes to be ignored. Length 0
    // while the dataset is closed. For bulk readers that turn a row's bytes into text themselves.
    struct Place {
        size_t offset = 0, length = 0;
    };
    Place place() const;
    double asFloat(const RowView& row) const;
    int64_t asInteger(const RowView& row) const;
    std::optional<std::chrono::year_month_day> asDate(const RowView& row) const;

    // Assignments need the dataset in Edit or Insert state. Text to a string field is cut at the
    // field object's width (the file's when narrower) and must fit the table's code page; text to a
    // number or date field is parsed (empty text clears the field).
    void setAsString(std::string_view utf8);
    void setAsFloat(double value);
    // A plain decimal into a number field digit for digit (see decimalToStore); false, and the field
    // untouched, when it is no plain decimal or its digits do not fit.
    bool setAsDecimalText(std::string_view decimal);
    void setAsInteger(int64_t value);
    void setAsDate(std::optional<std::chrono::year_month_day> date);
    void clear();

private:
    friend class DatasetCore; // makes its field objects and binds them to the file's fields
    Field(Dataset* dataset, FieldHost* host, FieldDef def, int index);
    std::string_view bytesOf(const RowView& row) const;    // empty when another dataset read it
    std::string_view storedIn(std::string_view row) const; // this field's bytes, trailing blanks removed
    bool nullIn(std::string_view row) const;
    std::string textOf(std::string_view row) const;
    double floatOf(std::string_view row) const;
    int64_t integerOf(std::string_view row) const;
    std::optional<std::chrono::year_month_day> dateOf(std::string_view row) const;
    char* writable();                     // this field's bytes in the edit buffer (FieldHost::editBuffer)
    const DbfFieldDef& fileField() const; // while open
    void checkIntegerRange(double value) const;
    void storeInteger(int64_t value);

    Dataset* dataset_;
    FieldHost* host_;
    const TableReader* rows_; // the host's, kept for the bulk reads of RowViews
    FieldDef def_;
    std::string label_;
    int index_;
    int fileField_ = -1; // the file's field this object is bound to while the dataset is open
};

} // namespace morvane::data
