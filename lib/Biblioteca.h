#pragma once
// Small text routines of the unit Biblioteca. Texts are single-byte (ANSI code page) strings;
// every routine returns a new text and leaves its argument alone.
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// Longest text the short-text routines look at; a longer argument is judged on its start.
inline constexpr std::size_t TamanhoTextoCurto = 255;

// The first TamanhoTextoCurto characters of a text.
inline std::string_view TextoCurto(std::string_view texto) {
    return texto.substr(0, TamanhoTextoCurto);
}

// The text written `vezes` times, one copy after another.
std::string Replicar(std::string_view texto, std::uint16_t vezes);

// The text preceded by as many `preenchimento` characters as it lacks to reach `largura`;
// a text that already has the width, or more, comes back unchanged (never shortened).
std::string PreencheEsquerda(std::string_view texto, char preenchimento, std::uint16_t largura);

// A copy of the text with every "," replaced by ".".
std::string TrocaVirgula(std::string_view texto);

// True when every one of the first 255 characters is "0".."9"; the empty text is numeric.
bool EhNumerico(std::string_view texto);

// A count as a Brazilian reader writes it, a point between thousands: "125.000", "-1.234", "7".
std::string ComMilhares(std::int64_t numero);

} // namespace morvane
