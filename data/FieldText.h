#pragma once
// The text form of each value type in a row, as written and read back. Everything here works on the
// stored bytes of one field (code page text); locale settings play no part: the decimal point is
// always ".".
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::data {

// Stored text without its trailing blanks (leading blanks kept).
std::string_view trimStored(std::string_view stored);

// C: left-aligned, blank-filled, cut at the length.
void putText(char* field, int length, std::string_view text);
// N with decimals: decimalText(), right-aligned; a longer text keeps its first `length` characters.
void putFloat(char* field, int length, int decimals, double value);
// N without decimals: digits right-aligned, "-" directly before them. False (field untouched) when
// the digits do not fit.
bool putInteger(char* field, int length, int64_t value);
// D: yyyymmdd.
void putDate(char* field, std::chrono::year_month_day date);
void putBlank(char* field, int length);

// N read back: empty for blanks, 0 for text that is no number.
std::optional<double> parseNumber(std::string_view stored);
// D read back: empty for blanks and for text that is no valid date.
std::optional<std::chrono::year_month_day> parseDate(std::string_view stored);

// "yyyymmdd" of a date.
std::string dateKeyText(std::chrono::year_month_day date);
// Fixed notation with `decimals` decimals and "." (no padding), correctly rounded.
std::string fixedText(double value, int decimals);
// The shortest text in fixed notation (no exponent, no trailing zeros, "." as decimal point) that
// reads back as the same number: "100000", "0.00000001", "1234.5", "-5". 0 for -0 and non-finite values.
std::string plainNumberText(double value);
// A number as stored with `decimals` decimals: plainNumberText() filled with zeros to that many
// decimals, or fixedText() when it has more. What it stores reads back as a number that is stored
// again with the same text.
std::string decimalText(double value, int decimals);

// A number written as plain decimal digits ("-12.5", "0.5", ".5", "7."), kept digit for digit rather than
// through a double, which keeps about 16 digits: what other tools store in a wide N field may have more.
// The text `text` takes in an N field of `length` and `decimals` without losing a digit: the fraction
// filled with zeros to the decimals where they fit (" 12.50000000"), no padding when the field is too
// narrow for it. Empty when `text` is no plain decimal or its digits do not fit.
std::optional<std::string> decimalToStore(std::string_view text, int length, int decimals);
// decimalToStore() right-aligned into the field; false (field untouched) when it gives nothing.
bool putDecimal(char* field, int length, int decimals, std::string_view text);
// The stored digits of a plain decimal N field as the shortest plain text of the same value ("1234.5" for
// "1234.50000000", "0" for "-0.00"); empty when the stored text is no plain decimal.
std::optional<std::string> storedDecimalText(std::string_view stored);
// The same appended to `out`; false, and `out` untouched, when the stored text is no plain decimal.
bool appendStoredDecimalText(std::string& out, std::string_view stored);

} // namespace morvane::data
