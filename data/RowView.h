#pragma once
// The bytes of one row of an open table, read on their own. Field objects read values from it as
// they read the current row, so a view of a large table can show any row without moving the dataset
// (and without disturbing a row being edited). A view keeps one of these and reads row after row
// into it, reusing the buffer.
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::data {

class TableReader;

class RowView {
public:
    RowView() = default;

    uint32_t recNo() const { return recno_; } // 0 when nothing was read
    bool empty() const { return bytes_.empty(); }
    bool deleted() const { return !bytes_.empty() && bytes_[0] == '*'; }
    std::string_view bytes() const { return bytes_; } // the whole row, deletion flag first
    bool readFrom(const TableReader& reader) const { return source_ == &reader && !bytes_.empty(); }

private:
    friend class TableReader;
    const TableReader* source_ = nullptr; // the field objects of another dataset read it as null
    uint32_t recno_ = 0;
    std::string bytes_;
};

} // namespace morvane::data
