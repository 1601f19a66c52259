#pragma once
// The one crossing between Unicode text (UTF-8: what Qt, the terminal and the command line
// give us) and the single-byte ANSI text that the band routines and the text helpers work on.
// Code page 1252 stands in for the Windows ANSI code page.
//
// ParaAnsi never fails: every character that code page 1252 cannot hold, and every byte that
// is not UTF-8, becomes "?". Hence a look-alike digit (fullwidth "１", Arabic-Indic "١") can
// never count as a band digit, and a superscript "¹" stays the byte 0xB9, which is no digit.
#include <string>
#include <string_view>

namespace morvane {

inline constexpr int CodigoPaginaAnsi = 1252;

std::string ParaAnsi(std::string_view utf8);
// The same into a caller's buffer, reusing its capacity (for per-line loops).
void ParaAnsi(std::string_view utf8, std::string& ansi);

// Back to UTF-8 for display. The five bytes code page 1252 leaves undefined become "?".
std::string DeAnsi(std::string_view ansi);

} // namespace morvane
