#include "data/FieldText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace morvane::data {

std::string_view trimStored(std::string_view stored) {
    size_t end = stored.size();
    while (end > 0 && (stored[end - 1] == ' ' || stored[end - 1] == '\0'))
        --end;
    return stored.substr(0, end);
}

void putBlank(char* field, int length) {
    std::memset(field, ' ', static_cast<size_t>(length));
}

void putText(char* field, int length, std::string_view text) {
    size_t n = std::min(text.size(), static_cast<size_t>(length));
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', static_cast<size_t>(length) - n);
}

std::string fixedText(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string text(buf, res.ptr);
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-')
        text.erase(0, 1); // -0.00 reads as 0.00
    return text;
}

std::string plainNumberText(double value) {
    if (!std::isfinite(value)) value = 0;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, res.ptr);
    if (text == "-0") text = "0";
    return text;
}

// The shortest text rather than the double's exact digits: those show the binary approximation in
// large values (99999999999.99 would be stored as 99999999999.990005), and a value read back from
// such digits is not always written again with the same ones.
std::string decimalText(double value, int decimals) {
    std::string text = plainNumberText(value);
    const size_t dot = text.find('.');
    const size_t has = dot == std::string::npos ? 0 : text.size() - dot - 1;
    if (has > static_cast<size_t>(std::max(decimals, 0))) return fixedText(value, decimals);
    if (decimals > 0) {
        if (dot == std::string::npos) text.push_back('.');
        text.append(static_cast<size_t>(decimals) - has, '0');
    }
    return text;
}

void putFloat(char* field, int length, int decimals, double value) {
    std::string text = decimalText(value, decimals);
    if (static_cast<int>(text.size()) >= length) {
        std::memcpy(field, text.data(), static_cast<size_t>(length));
        return;
    }
    size_t pad = static_cast<size_t>(length) - text.size();
    std::memset(field, ' ', pad);
    std::memcpy(field + pad, text.data(), text.size());
}

bool putInteger(char* field, int length, int64_t value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    size_t n = static_cast<size_t>(res.ptr - buf);
    if (static_cast<int>(n) > length) return false;
    size_t pad = static_cast<size_t>(length) - n;
    std::memset(field, ' ', pad);
    std::memcpy(field + pad, buf, n);
    return true;
}

namespace {

// The eight digits of a date in the usual range, written by hand: a formatted print per date field
// cost more than the rest of the field assignment. Other dates return false.
bool putDateDigits(char* out, std::chrono::year_month_day date) {
    const int year = static_cast<int>(date.year()) % 10000;
    const unsigned month = static_cast<unsigned>(date.month()), day = static_cast<unsigned>(date.day());
    if (year < 0 || month > 99 || day > 99) return false;
    const unsigned digits[8] = {unsigned(year) / 1000,
                                unsigned(year) / 100 % 10,
                                unsigned(year) / 10 % 10,
                                unsigned(year) % 10,
                                month / 10,
                                month % 10,
                                day / 10,
                                day % 10};
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>('0' + digits[i]);
    return true;
}

} // namespace

std::string dateKeyText(std::chrono::year_month_day date) {
    char buf[16];
    if (putDateDigits(buf, date)) return std::string(buf, 8);
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(date.year()) % 10000,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buf;
}

void putDate(char* field, std::chrono::year_month_day date) {
    if (putDateDigits(field, date)) return;
    std::string text = dateKeyText(date);
    std::memcpy(field, text.data(), 8);
}

std::optional<double> parseNumber(std::string_view stored) {
    size_t begin = stored.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    std::string_view text = trimStored(stored.substr(begin));
    if (text.empty()) return std::nullopt;
    if (text[0] == '+') text.remove_prefix(1);
    double value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(value)) return 0.0;
    return value;
}

std::optional<std::chrono::year_month_day> parseDate(std::string_view stored) {
    if (stored.size() < 8) return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    size_t pos = 0;
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < widths[p]; ++k, ++pos) {
            char c = stored[pos];
            if (c < '0' || c > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    std::chrono::year_month_day date{std::chrono::year(parts[0]), std::chrono::month(unsigned(parts[1])),
                                     std::chrono::day(unsigned(parts[2]))};
    if (!date.ok()) return std::nullopt;
    return date;
}

namespace {

// Sign, integer digits without leading zeros ("0" for none) and fraction without trailing zeros, of a
// plain decimal; false for anything else.
bool splitDecimal(std::string_view t, bool& negative, std::string_view& whole, std::string_view& fraction) {
    negative = !t.empty() && t.front() == '-';
    if (negative) t.remove_prefix(1);
    const size_t dot = t.find('.');
    whole = t.substr(0, dot);
    fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    // A plain loop: a search of the ten digits for every character costs more than the rest.
    const auto digits = [](std::string_view d) {
        for (const char c : d)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return false;
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
    if (whole.empty() && fraction.empty()) negative = false; // -0 is 0
    return true;
}

} // namespace

std::optional<std::string> decimalToStore(std::string_view text, int length, int decimals) {
    bool negative = false;
    std::string_view whole, fraction;
    if (!splitDecimal(text, negative, whole, fraction)) return std::nullopt;
    std::string stored = negative ? "-" : "";
    stored += whole.empty() ? "0" : whole;
    const size_t wanted = std::max(fraction.size(), static_cast<size_t>(std::max(decimals, 0)));
    if (wanted > 0) {
        // Padding zeros are dropped from the right while the text is too wide; digits never.
        size_t places = wanted;
        while (places > fraction.size() && stored.size() + 1 + places > static_cast<size_t>(length))
            --places;
        if (places > 0) {
            stored += '.';
            stored += fraction;
            stored.append(places - fraction.size(), '0');
        }
    }
    if (stored.size() > static_cast<size_t>(length)) return std::nullopt;
    return stored;
}

bool putDecimal(char* field, int length, int decimals, std::string_view text) {
    const auto stored = decimalToStore(text, length, decimals);
    if (!stored) return false;
    const size_t pad = static_cast<size_t>(length) - stored->size();
    std::memset(field, ' ', pad);
    std::memcpy(field + pad, stored->data(), stored->size());
    return true;
}

std::optional<std::string> storedDecimalText(std::string_view stored) {
    std::string text;
    if (!appendStoredDecimalText(text, stored)) return std::nullopt;
    return text;
}

bool appendStoredDecimalText(std::string& out, std::string_view stored) {
    const size_t first = stored.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    stored = stored.substr(first, stored.find_last_not_of(' ') - first + 1);
    bool negative = false;
    std::string_view whole, fraction;
    if (!splitDecimal(stored, negative, whole, fraction)) return false;
    if (negative) out += '-';
    out += whole.empty() ? std::string_view("0") : whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return true;
}

} // namespace morvane::data
