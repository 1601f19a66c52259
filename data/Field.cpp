#include "data/Field.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/FieldText.h"
#include "data/TableReader.h"
#include "lib/CodePage.h"
#include "lib/Errors.h"
#include "lib/TextoUtf8.h"

namespace morvane::data {
namespace {

std::string formatG(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The first `count` characters of UTF-8 text.
std::string_view firstChars(std::string_view utf8, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (chars == count) return utf8.substr(0, i);
            ++chars;
        }
    }
    return utf8;
}

std::string_view trimmed(std::string_view text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

} // namespace

const char* fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::String:
        return "String";
    case FieldType::SmallInt:
        return "SmallInt";
    case FieldType::Integer:
        return "Integer";
    case FieldType::LargeInt:
        return "LargeInt";
    case FieldType::Float:
        return "Float";
    case FieldType::Date:
        return "Date";
    }
    return "Unknown";
}

Field::Field(Dataset* dataset, FieldHost* host, FieldDef def, int index)
    : dataset_(dataset), host_(host), rows_(&host->rows()), def_(std::move(def)), index_(index) {}

const DbfFieldDef& Field::fileField() const {
    return rows_->fileField(fileField_);
}

std::string_view Field::bytesOf(const RowView& row) const {
    return row.readFrom(*rows_) ? row.bytes() : std::string_view();
}

std::string_view Field::storedIn(std::string_view row) const {
    if (!rows_->active() || fileField_ < 0 || row.size() != rows_->rowLength()) return {};
    const DbfFieldDef& f = fileField();
    return trimStored(row.substr(f.offset, f.length));
}

Field::Place Field::place() const {
    if (!rows_->active() || fileField_ < 0) return {};
    const DbfFieldDef& f = fileField();
    return {f.offset, f.length};
}

bool Field::nullIn(std::string_view row) const {
    return storedIn(row).find_first_not_of(' ') == std::string_view::npos;
}

std::string Field::textOf(std::string_view row) const {
    std::string_view raw = storedIn(row);
    switch (def_.type) {
    case FieldType::String:
        return morvane::fromCodePageOr(rows_->codePage(), raw, '?');
    case FieldType::Float: {
        auto v = parseNumber(raw);
        return v ? plainNumberText(*v) : std::string();
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return nullIn(row) ? std::string() : std::to_string(integerOf(row));
    case FieldType::Date: {
        auto d = dateOf(row);
        if (!d) return {};
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(d->day()), unsigned(d->month()),
                      int(d->year()));
        return buf;
    }
    }
    return {};
}

double Field::floatOf(std::string_view row) const {
    return parseNumber(storedIn(row)).value_or(0.0);
}

int64_t Field::integerOf(std::string_view row) const {
    double v = floatOf(row);
    if (!(std::fabs(v) < 9.2e18)) return 0;
    return std::llround(v);
}

std::optional<std::chrono::year_month_day> Field::dateOf(std::string_view row) const {
    if (def_.type != FieldType::Date) return std::nullopt;
    return parseDate(storedIn(row));
}

bool Field::isNull() const {
    return nullIn(host_->currentRow());
}
std::string Field::asString() const {
    return textOf(host_->currentRow());
}
double Field::asFloat() const {
    return floatOf(host_->currentRow());
}
int64_t Field::asInteger() const {
    return integerOf(host_->currentRow());
}
std::optional<std::chrono::year_month_day> Field::asDate() const {
    return dateOf(host_->currentRow());
}

bool Field::isNull(const RowView& row) const {
    return nullIn(bytesOf(row));
}
std::string Field::asString(const RowView& row) const {
    return textOf(bytesOf(row));
}
std::string Field::asDecimalText(const RowView& row) const {
    if (def_.type == FieldType::Float)
        if (auto exact = storedDecimalText(storedIn(bytesOf(row)))) return *exact;
    return asString(row);
}
double Field::asFloat(const RowView& row) const {
    return floatOf(bytesOf(row));
}
int64_t Field::asInteger(const RowView& row) const {
    return integerOf(bytesOf(row));
}
std::optional<std::chrono::year_month_day> Field::asDate(const RowView& row) const {
    return dateOf(bytesOf(row));
}

char* Field::writable() {
    char* row = host_->editBuffer();
    return row + fileField().offset;
}

void Field::clear() {
    char* p = writable();
    putBlank(p, fileField().length);
    host_->fieldChanged();
}

void Field::checkIntegerRange(double value) const {
    double lo = -32768, hi = 32767;
    if (def_.type == FieldType::Integer) {
        lo = -2147483648.0;
        hi = 2147483647.0;
    } else if (def_.type == FieldType::LargeInt) {
        lo = -9.2e18;
        hi = 9.2e18;
    }
    if (value < lo || value > hi)
        throw morvane::Error(formatG(value) + " is not a valid value for field '" + def_.name +
                             "'. The allowed range is " + formatG(lo) + " to " + formatG(hi));
}

void Field::storeInteger(int64_t value) {
    checkIntegerRange(static_cast<double>(value));
    rows_->checkActive();
    const DbfFieldDef& f = fileField();
    std::string probe(f.length, ' ');
    if (!putInteger(probe.data(), f.length, value)) {
        // The file's width holds fewer digits than the type: refuse rather than store a cut number.
        int64_t hi = 1, lo;
        for (int i = 0; i < f.length; ++i)
            hi *= 10;
        lo = -(hi / 10 - 1);
        throw morvane::Error("O valor " + std::to_string(value) + " não cabe no campo " + displayLabel() +
                             " (de " + std::to_string(lo) + " a " + std::to_string(hi - 1) + ").");
    }
    char* p = writable();
    std::copy(probe.begin(), probe.end(), p);
    host_->fieldChanged();
}

void Field::setAsInteger(int64_t value) {
    if (def_.type == FieldType::String) {
        setAsString(std::to_string(value));
        return;
    }
    if (def_.type == FieldType::Float) {
        setAsFloat(static_cast<double>(value));
        return;
    }
    if (def_.type == FieldType::Date)
        throw morvane::Error("Invalid type conversion for field '" + def_.name + "'");
    storeInteger(value);
}

void Field::setAsFloat(double value) {
    switch (def_.type) {
    case FieldType::Float: {
        char* p = writable();
        const DbfFieldDef& f = fileField();
        putFloat(p, f.length, f.decimals, value);
        host_->fieldChanged();
        return;
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        checkIntegerRange(value);
        storeInteger(std::llround(value));
        return;
    case FieldType::String:
        setAsString(plainNumberText(value));
        return;
    case FieldType::Date:
        break;
    }
    throw morvane::Error("Invalid type conversion for field '" + def_.name + "'");
}

bool Field::setAsDecimalText(std::string_view decimal) {
    if (def_.type != FieldType::Float || !rows_->active() || fileField_ < 0) return false;
    const DbfFieldDef& f = fileField();
    if (!decimalToStore(decimal, f.length, f.decimals)) return false;
    putDecimal(writable(), f.length, f.decimals, decimal);
    host_->fieldChanged();
    return true;
}

void Field::setAsDate(std::optional<std::chrono::year_month_day> date) {
    if (def_.type != FieldType::Date)
        throw morvane::Error("Invalid type conversion for field '" + def_.name + "'");
    if (date && (!date->ok() || int(date->year()) < 1 || int(date->year()) > 9999))
        throw morvane::Error("Invalid date for field '" + def_.name + "'");
    rows_->checkActive();
    const int length = fileField().length;
    if (date && length < 8)
        throw morvane::Error("Invalid date for field '" + def_.name +
                             "'"); // a foreign file's short date field
    char* p = writable();
    putBlank(p, length);
    if (date) putDate(p, *date);
    host_->fieldChanged();
}

void Field::setAsString(std::string_view utf8) {
    switch (def_.type) {
    case FieldType::String: {
        rows_->checkActive();
        const DbfFieldDef& f = fileField();
        size_t width = f.length;
        if (def_.size > 0 && static_cast<size_t>(def_.size) < width) width = static_cast<size_t>(def_.size);
        // Cut as stored: a letter and its combining accent are one character there (toCodePage).
        std::string composto;
        std::string_view kept = firstChars(morvane::ComAcentosCompostos(utf8, composto), width);
        std::string bytes, bad;
        if (!morvane::toCodePage(rows_->codePage(), kept, bytes, &bad))
            throw morvane::Error("O caractere \"" + bad + "\" não pode ser gravado no campo " +
                                 displayLabel() + " desta tabela (página de código " +
                                 std::to_string(rows_->codePage()) + ").");
        char* p = writable();
        putText(p, f.length, std::string_view(bytes).substr(0, width));
        host_->fieldChanged();
        return;
    }
    case FieldType::Float: {
        std::string text(trimmed(utf8));
        if (text.empty()) return clear();
        for (char& c : text)
            if (c == ',') c = '.';
        bool ok = text.find_first_not_of("+-.0123456789eE") == std::string::npos;
        double value = 0;
        if (ok) {
            std::string_view t = text;
            if (!t.empty() && t[0] == '+') t.remove_prefix(1);
            auto res = std::from_chars(t.data(), t.data() + t.size(), value);
            ok = res.ec == std::errc() && res.ptr == t.data() + t.size() && std::isfinite(value);
        }
        if (!ok)
            throw morvane::Error("'" + std::string(utf8) +
                                 "' is not a valid floating point value for field '" + def_.name + "'");
        return setAsFloat(value);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
        std::string_view text = trimmed(utf8);
        if (text.empty()) return clear();
        std::string_view digits = text[0] == '+' ? text.substr(1) : text;
        int64_t value = 0;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (res.ptr != digits.data() + digits.size() || digits.empty() ||
            (res.ec != std::errc() && res.ec != std::errc::result_out_of_range))
            throw morvane::Error("'" + std::string(utf8) + "' is not a valid integer value for field '" +
                                 def_.name + "'");
        if (res.ec == std::errc::result_out_of_range) checkIntegerRange(digits[0] == '-' ? -1e30 : 1e30);
        return storeInteger(value);
    }
    case FieldType::Date: {
        std::string_view text = trimmed(utf8);
        if (text.empty()) return setAsDate(std::nullopt);
        unsigned d = 0, m = 0;
        int y = 0;
        char tail = 0;
        std::string copy(text);
        if (std::sscanf(copy.c_str(), "%2u/%2u/%4d%c", &d, &m, &y, &tail) == 3) {
            std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m),
                                             std::chrono::day(d)};
            if (date.ok() && y >= 1) return setAsDate(date);
        }
        throw morvane::Error("'" + std::string(utf8) + "' is not a valid date");
    }
    }
}

} // namespace morvane::data
