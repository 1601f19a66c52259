#pragma once
// A printed page as positioned text and rules, in points from the top-left corner of an A4 sheet in
// portrait: what a report lays out once and one painter draws, for the PDF of the command line and
// the window's print preview alike.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

inline constexpr double kLarguraA4 = 595.28; // points
inline constexpr double kAlturaA4 = 841.89;

enum class Peso { Normal, Negrito };
enum class Alinhamento { Esquerda, Direita }; // Direita: x is where the text ends

struct TextoNaPagina {
    double x = 0, y = 0; // y: the baseline
    double corpo = 10;   // font size in points
    Peso peso = Peso::Normal;
    Alinhamento alinhamento = Alinhamento::Esquerda;
    std::string texto; // UTF-8
};

struct TracoNaPagina {
    double x1 = 0, x2 = 0, y = 0; // a horizontal rule
    double espessura = 0.5;
};

struct PaginaImpressa {
    std::vector<TextoNaPagina> textos;
    std::vector<TracoNaPagina> tracos;
};

// The width in points of UTF-8 text at `corpo` points in the font the pages are drawn in: what a
// layout cuts a text to and right-aligns by.
using MedidaDoTexto = std::function<double(Peso peso, std::string_view texto, double corpo)>;

} // namespace morvane
