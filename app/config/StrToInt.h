#pragma once
// Text to whole number, as the settings and the port lists convert their texts.
#include <QString>

namespace morvane {

// An optional "+" or "-" followed by one or more digits "0".."9", within the range of int;
// nothing else is accepted (no blanks, no hexadecimal). Throws morvane::Error
// "'<text>' is not a valid integer value" otherwise (a text of more than 80 characters is quoted by
// its first 80 and "…").
int StrToInt(const QString& texto);

} // namespace morvane
