#include "data/LanguageDriver.h"

#include <algorithm>
#include <iterator>

namespace morvane::data {
namespace {

// Single-byte drivers only: the row layout cuts text at byte widths, which would split the characters
// of a multi-byte code page. Tables with such drivers are treated as of an unknown driver (read-only).
constexpr LanguageDriver kDrivers[] = {
    {0x00, 0, "none (system ANSI)"},
    {0x01, 437, "US MS-DOS"},
    {0x02, 850, "International MS-DOS"},
    {0x03, 1252, "Windows ANSI"},
    {0x08, 865, "Danish OEM"},
    {0x09, 437, "Dutch OEM"},
    {0x0A, 850, "Dutch OEM (850)"},
    {0x0B, 437, "Finnish OEM"},
    {0x0D, 437, "French OEM"},
    {0x0E, 850, "French OEM (850)"},
    {0x0F, 437, "German OEM"},
    {0x10, 850, "German OEM (850)"},
    {0x11, 437, "Italian OEM"},
    {0x12, 850, "Italian OEM (850)"},
    {0x14, 850, "Spanish OEM (850)"},
    {0x15, 437, "Swedish OEM"},
    {0x16, 850, "Swedish OEM (850)"},
    {0x17, 865, "Norwegian OEM"},
    {0x18, 437, "Spanish OEM"},
    {0x19, 437, "English OEM (Britain)"},
    {0x1A, 850, "English OEM (Britain, 850)"},
    {0x1B, 437, "English OEM (US)"},
    {0x1C, 863, "French OEM (Canada)"},
    {0x1D, 850, "French OEM (850)"},
    {0x1F, 852, "Czech OEM"},
    {0x22, 852, "Hungarian OEM"},
    {0x23, 852, "Polish OEM"},
    {0x24, 860, "Portuguese OEM, DB860PT0"},
    {0x25, 850, "Portuguese OEM, DB850PT0"},
    {0x26, 866, "Russian OEM"},
    {0x37, 850, "English OEM (US), DB850US0"},
    {0x40, 852, "Romanian OEM"},
    {0x57, 1252, "ANSI, DBWINUS0"},
    {0x58, 1252, "Western European ANSI, DBWINWE0"},
    {0x59, 1252, "Spanish ANSI"},
    {0x64, 852, "Eastern European MS-DOS"},
    {0x65, 866, "Russian MS-DOS"},
    {0x66, 865, "Nordic MS-DOS"},
    {0x67, 861, "Icelandic MS-DOS"},
    {0x6A, 737, "Greek MS-DOS"},
    {0x6B, 857, "Turkish MS-DOS"},
    {0x6C, 863, "French-Canadian MS-DOS"},
    {0x7C, 874, "Thai Windows"},
    {0x7D, 1255, "Hebrew Windows"},
    {0x7E, 1256, "Arabic Windows"},
    {0x86, 737, "Greek OEM"},
    {0x87, 852, "Slovenian OEM"},
    {0x88, 857, "Turkish OEM"},
    {0xC8, 1250, "Eastern European Windows"},
    {0xC9, 1251, "Russian Windows"},
    {0xCA, 1254, "Turkish Windows"},
    {0xCB, 1253, "Greek Windows"},
    {0xCC, 1257, "Baltic Windows"},
};

} // namespace

const LanguageDriver* findLanguageDriver(uint8_t id) {
    auto it = std::find_if(std::begin(kDrivers), std::end(kDrivers),
                           [id](const LanguageDriver& d) { return d.id == id; });
    return it == std::end(kDrivers) ? nullptr : &*it;
}

int codePageOfLanguageDriver(uint8_t id) {
    const LanguageDriver* driver = findLanguageDriver(id);
    if (!driver) return 0;
    return driver->codePage == 0 ? kSystemAnsiCodePage : driver->codePage;
}

} // namespace morvane::data
