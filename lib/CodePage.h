#pragma once
// Conversion between UTF-8 and the numbered single-byte code pages that dBase tables and the
// Windows ANSI text use (437, 850, 860, 1252, ...), over the C library's iconv.
//
// Conversions are strict: a character the target cannot hold is reported, never replaced or
// approximated, so a table never silently receives different text than the user typed.
// The iconv handles are opened once per thread and code page and reused; pure ASCII text
// (common for table data) is copied without calling iconv at all.
#include <string>
#include <string_view>

namespace morvane {

// True when `codePage` names a single-byte code page this system can convert.
bool isSupported(int codePage);

// UTF-8 -> code page. A letter followed by a combining accent is taken as the composed letter
// (ComAcentosCompostos), as a keyboard or a paste may give it. Returns false when `utf8` holds a
// character the code page cannot hold, or bytes that are not UTF-8; then `*firstBadChar` (when given)
// receives that character's UTF-8 text (or the offending byte) and `out` is unspecified. Throws
// morvane::Error for an unsupported code page.
bool toCodePage(int codePage, std::string_view utf8, std::string& out, std::string* firstBadChar = nullptr);

// Code page -> UTF-8. Returns false when `bytes` holds a byte the code page leaves undefined
// (0x81 in 1252, say); `*firstBadByte` receives it. Throws morvane::Error for an unsupported
// code page.
bool fromCodePage(int codePage, std::string_view bytes, std::string& out,
                  std::string* firstBadByte = nullptr);

// Lenient forms for display and keyboard text: every character the target cannot hold, and
// every byte that cannot be decoded, becomes `replacement`.
std::string toCodePageOr(int codePage, std::string_view utf8, char replacement);
void toCodePageOr(int codePage, std::string_view utf8, char replacement, std::string& out);
std::string fromCodePageOr(int codePage, std::string_view bytes, char replacement);

// True when every byte is below 0x80 (the same text in UTF-8 and every supported code page).
bool isAscii(std::string_view text);

} // namespace morvane
