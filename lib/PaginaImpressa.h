#pragma once
// A printed page as positioned text and rules, in points from the top-left corner of an A4 sheet in
// portrait: what a report lays out once and both the PDF writer and the window's print preview draw.
#include <string>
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

} // namespace morvane
