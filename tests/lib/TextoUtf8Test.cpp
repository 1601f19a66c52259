// UTF-8 text read by characters: control characters found by their place, accents typed as
// combining marks written as the composed letters.
#include "lib/TextoUtf8.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(ComAcentosCompostos, ComposesTheLatinLettersOfTheRegistersCodePages) {
    const struct {
        const char* texto;
        const char* composto;
    } casos[] = {
        {"Sa\u0301", "S\u00E1"},
        {"a\u0300e\u0301i\u0302o\u0303u\u0308", "\u00E0\u00E9\u00EE\u00F5\u00FC"},
        {"C\u0327A\u0303O c\u0327", "\u00C7\u00C3O \u00E7"},
        {"A\u030Aa\u030A N\u0303n\u0303 Y\u0301y\u0308", "\u00C5\u00E5 \u00D1\u00F1 \u00DD\u00FF"},
        {"S\u00E1 j\u00E1 composto", "S\u00E1 j\u00E1 composto"},
        {"x\u0301 q\u0303", "x\u0301 q\u0303"},            // no such letters: as typed
        {"a\u030C a\u0301\u0301", "a\u030C \u00E1\u0301"}, // a caron, a second acute: as typed
        {"\u0301a", "\u0301a"},                            // a mark before any letter
        {"1\u0301 \u20AC\u0301", "1\u0301 \u20AC\u0301"},
        {"", ""},
        {"a\xCC", "a\xCC"}, // a mark cut short is no mark
    };
    for (const auto& c : casos)
        EXPECT_EQ(ComAcentosCompostos(c.texto), c.composto) << c.texto;
}

TEST(PosicaoDoPrimeiroControle, CountsCharactersNotBytes) {
    const struct {
        std::string texto;
        std::size_t posicao;
    } casos[] = {
        {"Ana Silva", 0},       {"", 0},      {"Ana\nSilva", 4},
        {"\tAna", 1},           {"Ana\r", 4}, {std::string("A\0B", 3), 2},
        {"Jo\u00E3o\x01", 5},   // ã is one character
        {"Jo\u00E3o\x7F", 5},   // DEL
        {"Jo\u00E3o\u0085", 5}, // a C1 control (next line)
        {"Jo\u00E3o\u00A0", 0}, // a no-break space is no control
        {"\u20AC\x1F", 2},
    };
    for (const auto& c : casos)
        EXPECT_EQ(PosicaoDoPrimeiroControle(c.texto), c.posicao) << c.texto;
}

} // namespace
