#pragma once
// A field object of a dataset: bound by name to one field of the open table file, it reads and
// assigns the value of the dataset's current row. Text crosses here: callers speak UTF-8, the row
// holds the table's code page.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::data {

class Dataset;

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

class Field {
public:
    const std::string& fieldName() const { return def_.name; }
    const std::string& displayLabel() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    int index() const { return index_; }
    Dataset& dataset() const { return *dataset_; }

    // True when the current row holds no value (all blanks), or there is no current row.
    bool isNull() const;
    // String: the text without trailing blanks. Float: shortest text with "."; integers: digits;
    // Date: dd/mm/yyyy. Empty when null.
    std::string asString() const;
    double asFloat() const;    // 0 when null
    int64_t asInteger() const; // 0 when null
    std::optional<std::chrono::year_month_day> asDate() const;

    // Assignments need the dataset in Edit or Insert state. Text to a string field is cut at the
    // field object's width (the file's when narrower) and must fit the table's code page; text to a
    // number or date field is parsed (empty text clears the field).
    void setAsString(std::string_view utf8);
    void setAsFloat(double value);
    void setAsInteger(int64_t value);
    void setAsDate(std::optional<std::chrono::year_month_day> date);
    void clear();

private:
    friend class Dataset;
    Field(Dataset* dataset, FieldDef def, int index)
        : dataset_(dataset), def_(std::move(def)), index_(index) {}
    std::string_view stored() const; // bytes of the current row, trailing blanks removed
    char* writable();                // checks state; bytes of the edit buffer
    void checkIntegerRange(double value) const;
    void storeInteger(int64_t value);

    Dataset* dataset_;
    FieldDef def_;
    int index_;
    int fileField_ = -1; // the file's field this object is bound to while the dataset is open
};

} // namespace morvane::data
