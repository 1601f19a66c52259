#pragma once
// Unicode text (UTF-8) read character by character, for the rules that judge what a person typed:
// control characters that a paste or a script brings along, and accents typed as a letter followed
// by a combining mark (as some keyboards, input methods and pasted text give them).
#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// One character of UTF-8 text at `i`, moving past it; U+FFFD for a byte that starts nothing or a
// sequence cut short.
char32_t ProximoCaractere(std::string_view utf8, std::size_t& i);

// Unicode's control characters (category Cc): U+0000 to U+001F and U+007F to U+009F.
bool EhCaractereDeControle(char32_t c);

// The position, counted in characters from 1, of the first control character of the text; 0 when
// it has none.
std::size_t PosicaoDoPrimeiroControle(std::string_view utf8);

// The text with each Latin letter followed by a combining grave (U+0300), acute (U+0301),
// circumflex (U+0302), tilde (U+0303), diaeresis (U+0308), ring above (U+030A) or cedilla (U+0327)
// written as the one composed letter of U+00C0 to U+00FF ("a" U+0301 -> "á"), the accented letters
// the register's code pages hold. Any other mark, and a mark after a letter that has no composed
// form with it, stays as it is.
std::string ComAcentosCompostos(std::string_view utf8);
// The same where it is the text to convert right away: `utf8` itself when it holds no combining mark
// (no copy, as on nearly every text), else the composed text, kept in `guardado`.
std::string_view ComAcentosCompostos(std::string_view utf8, std::string& guardado);

} // namespace morvane
