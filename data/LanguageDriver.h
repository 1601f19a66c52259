#pragma once
// dBase and FoxPro language drivers: the byte at offset 29 of a table header names the code page
// of every character field of the table.
#include <cstdint>

namespace morvane::data {

// The system's ANSI code page: Western European Windows text, as on a Brazilian Portuguese system.
inline constexpr int kSystemAnsiCodePage = 1252;
// "DB850PT0", Portuguese, code page 850: what a Brazilian Portuguese system writes into new tables.
inline constexpr uint8_t kDefaultLanguageDriver = 0x25;

struct LanguageDriver {
    uint8_t id;
    int codePage;            // 0 for "the system's ANSI code page"
    const char* description; // dBase driver name where one is known
};

// The driver of that identifier, or nullptr when the identifier is not a known driver.
const LanguageDriver* findLanguageDriver(uint8_t id);

// The code page to read and write a table with that driver byte: the system's ANSI code page for 0,
// 0 when the identifier is unknown.
int codePageOfLanguageDriver(uint8_t id);

} // namespace morvane::data
