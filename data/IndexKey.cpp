#include "data/IndexKey.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "data/FieldText.h"

namespace morvane::data {
namespace {

std::string normalized(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

std::optional<DbfFieldDef> fieldNamed(const std::vector<DbfFieldDef>& fields, std::string_view name) {
    for (const auto& f : fields)
        if (normalized(f.name) == name) return f;
    return std::nullopt;
}

bool parseInt(std::string_view text, int& out) {
    auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// "NAME(args)" -> args, when the text has that shape.
std::optional<std::string> callArguments(const std::string& text, std::string_view name) {
    if (text.size() < name.size() + 2 || text.compare(0, name.size(), name) != 0 ||
        text[name.size()] != '(' || text.back() != ')')
        return std::nullopt;
    return text.substr(name.size() + 1, text.size() - name.size() - 2);
}

} // namespace

std::optional<IndexKey> IndexKey::compile(std::string_view expression, const std::vector<DbfFieldDef>& fields,
                                          int keyLength) {
    IndexKey key;
    key.keyLength_ = keyLength;
    std::string text = normalized(expression);
    if (auto args = callArguments(text, "DTOS")) {
        auto f = fieldNamed(fields, *args);
        if (!f || f->type != 'D') return std::nullopt;
        key.kind_ = Kind::Dtos;
        key.parts_.push_back(*f);
        return key;
    }
    if (auto args = callArguments(text, "STR")) {
        std::vector<std::string> items;
        size_t start = 0;
        for (size_t comma; (comma = args->find(',', start)) != std::string::npos; start = comma + 1)
            items.push_back(args->substr(start, comma - start));
        items.push_back(args->substr(start));
        auto f = fieldNamed(fields, items[0]);
        if (!f || f->type != 'N' || items.size() > 3) return std::nullopt;
        if (items.size() >= 2 && !parseInt(items[1], key.strLength_)) return std::nullopt;
        if (items.size() == 3 && !parseInt(items[2], key.strDecimals_)) return std::nullopt;
        if (key.strLength_ <= 0 || key.strLength_ > 255 || key.strDecimals_ < 0 || key.strDecimals_ > 15)
            return std::nullopt;
        key.kind_ = Kind::Str;
        key.parts_.push_back(*f);
        return key;
    }
    size_t start = 0;
    for (;;) {
        size_t plus = text.find('+', start);
        auto f = fieldNamed(fields,
                            text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (!f || (f->type != 'C' && f->type != 'D')) return std::nullopt;
        key.parts_.push_back(*f);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    key.kind_ = Kind::Concat;
    return key;
}

std::string IndexKey::of(const char* row) const {
    std::string key;
    switch (kind_) {
    case Kind::Concat:
        for (const auto& f : parts_)
            key.append(row + f.offset, f.length);
        break;
    case Kind::Dtos: {
        const auto& f = parts_[0];
        // A valid stored date is already its own key text ("yyyymmdd").
        const std::string_view stored(row + f.offset, f.length);
        key = parseDate(stored) ? std::string(stored.substr(0, 8)) : std::string("18991230");
        break;
    }
    case Kind::Str: {
        const auto& f = parts_[0];
        std::string text =
            fixedText(parseNumber(std::string_view(row + f.offset, f.length)).value_or(0.0), strDecimals_);
        if (static_cast<int>(text.size()) < strLength_)
            key.assign(static_cast<size_t>(strLength_) - text.size(), ' ');
        key += text.substr(0, static_cast<size_t>(strLength_));
        break;
    }
    }
    key.resize(static_cast<size_t>(keyLength_), ' ');
    return key;
}

} // namespace morvane::data
