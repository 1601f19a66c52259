#include "lib/PdfSimples.h"

#include <charconv>
#include <cstdio>

#include "lib/CodePage.h"

namespace morvane {
namespace {

// Advance widths, in thousandths of the font size, of the characters 32 to 126.
constexpr short kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};
constexpr short kHelveticaNegrito[95] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722, 722, 667,
    611, 778, 722, 278, 556, 722, 611, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667,
    667, 611, 333, 278, 333, 584, 556, 333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556,
    278, 889, 611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};

// An accented letter of code page 1252 is as wide as its base letter.
char LetraBase(unsigned char c) {
    static constexpr char kLatin1[] = "AAAAAAACEEEEIIIIDNOOOOO?OUUUUYPsaaaaaaaceeeeiiiidnooooo?ouuuuypy";
    return c >= 0xC0 ? kLatin1[c - 0xC0] : '?';
}

std::string Numero(double v) {
    char texto[32];
    // Never the locale's decimal comma: a PDF number has a point.
    const auto r = std::to_chars(texto, texto + sizeof texto, v, std::chars_format::fixed, 2);
    return std::string(texto, r.ptr);
}

std::string TextoPdf(std::string_view utf8) {
    const std::string ansi = toCodePageOr(1252, utf8, '?');
    std::string s = "(";
    for (const char c : ansi) {
        if (c == '(' || c == ')' || c == '\\') s += '\\';
        s += c;
    }
    return s + ")";
}

} // namespace

double LarguraHelvetica(Peso peso, std::string_view texto, double corpo) {
    const short* larguras = peso == Peso::Negrito ? kHelveticaNegrito : kHelvetica;
    double milesimos = 0;
    for (unsigned char c : toCodePageOr(1252, texto, '?')) {
        if (c >= 0xC0) c = static_cast<unsigned char>(LetraBase(c));
        milesimos += (c >= 32 && c <= 126) ? larguras[c - 32] : 556;
    }
    return milesimos * corpo / 1000.0;
}

std::string DocumentoPdf(const std::vector<PaginaImpressa>& paginas, std::string_view titulo) {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> posicoes; // of objects 1..n
    const auto objeto = [&](const std::string& corpo) {
        posicoes.push_back(pdf.size());
        pdf += std::to_string(posicoes.size()) + " 0 obj\n" + corpo + "\nendobj\n";
    };
    // 1 catalog, 2 page tree, 3 and 4 fonts, 5 document information, then each page and its content.
    const size_t primeiraPagina = 6;
    std::string filhas;
    for (size_t i = 0; i < paginas.size(); ++i)
        filhas += std::to_string(primeiraPagina + 2 * i) + " 0 R ";
    objeto("<< /Type /Catalog /Pages 2 0 R >>");
    objeto("<< /Type /Pages /Kids [" + filhas + "] /Count " + std::to_string(paginas.size()) + " >>");
    objeto("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objeto("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    objeto("<< /Title " + TextoPdf(titulo) + " /Producer (Morvane) >>");
    for (size_t i = 0; i < paginas.size(); ++i) {
        std::string conteudo;
        for (const TracoNaPagina& t : paginas[i].tracos)
            conteudo += Numero(t.espessura) + " w " + Numero(t.x1) + " " + Numero(kAlturaA4 - t.y) + " m " +
                        Numero(t.x2) + " " + Numero(kAlturaA4 - t.y) + " l S\n";
        for (const TextoNaPagina& t : paginas[i].textos) {
            double x = t.x;
            if (t.alinhamento == Alinhamento::Direita) x -= LarguraHelvetica(t.peso, t.texto, t.corpo);
            conteudo += std::string("BT /") + (t.peso == Peso::Negrito ? "F2 " : "F1 ") + Numero(t.corpo) +
                        " Tf 1 0 0 1 " + Numero(x) + " " + Numero(kAlturaA4 - t.y) + " Tm " +
                        TextoPdf(t.texto) + " Tj ET\n";
        }
        objeto("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Numero(kLarguraA4) + " " + Numero(kAlturaA4) +
               "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
               std::to_string(primeiraPagina + 2 * i + 1) + " 0 R >>");
        objeto("<< /Length " + std::to_string(conteudo.size()) + " >>\nstream\n" + conteudo + "endstream");
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(posicoes.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t p : posicoes) {
        char linha[24];
        std::snprintf(linha, sizeof linha, "%010zu 00000 n \n", p);
        pdf += linha;
    }
    pdf += "trailer\n<< /Size " + std::to_string(posicoes.size() + 1) +
           " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace morvane
