#pragma once
// Keys of the index tags, computed from the stored bytes of a row (never from converted text), for
// the expression forms this system's tags use:
//   DTOS(date field)            "yyyymmdd"; a blank date gives "18991230"
//   STR(numeric field, len, dec) fixed notation right-aligned in len; blank gives 0; cut at len
//   FIELD1+FIELD2+...            the stored bytes of character fields, trailing blanks included
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DbfFile.h"

namespace morvane::data {

class IndexKey {
public:
    // Empty when the expression is not one of those forms or names fields the table lacks.
    static std::optional<IndexKey> compile(std::string_view expression,
                                           const std::vector<DbfFieldDef>& fields, int keyLength);

    // The key of a row (rowLength bytes), blank-padded or cut to the key length.
    std::string of(const char* row) const;
    int length() const { return keyLength_; }

private:
    enum class Kind { Concat, Dtos, Str };
    Kind kind_ = Kind::Concat;
    std::vector<DbfFieldDef> parts_;
    int strLength_ = 10;
    int strDecimals_ = 0;
    int keyLength_ = 0;
};

} // namespace morvane::data
