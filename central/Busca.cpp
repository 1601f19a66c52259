/*
 * Builds both sides of the central's search: the text kept for a row and the LIKE pattern for what
 * was typed. Both use the same folding, so changing it can leave rows already sent unmatched.
 */
#include "central/Busca.h"

#include "cadastro/Procura.h"
#include "lib/TextoUtf8.h"

namespace morvane::central {
namespace {

// Between the parts: no typed text holds it, so no match runs from one part into the next.
constexpr char kEntrePartes = '\x1f';

// Accents are composed first, so a letter and a separate accent mark fold as one character; a
// character without a base letter keeps its own bytes.
std::string Dobrado(std::string_view utf8) {
    const std::string composto = ComAcentosCompostos(utf8);
    const std::string_view t = composto;
    std::string dobrado;
    for (size_t i = 0; i < t.size();) {
        const size_t inicio = i;
        const char32_t c = ProximoCaractere(t, i);
        if (const char base = cadastro::LetraSemAcento(c))
            dobrado += base;
        else
            dobrado.append(t.substr(inicio, i - inicio));
    }
    return dobrado;
}

} // namespace

std::string DigitosDaBanda(std::string_view banda) {
    std::string d;
    for (const char c : banda)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

std::string TextoDeBusca(std::string_view digitos, std::string_view conta, std::string_view cheque,
                         std::string_view emitente) {
    std::string t(digitos);
    (((t += kEntrePartes) += conta) += kEntrePartes) += cheque;
    t += kEntrePartes;
    return t + Dobrado(emitente);
}

std::string PadraoDeBusca(std::string_view texto) {
    while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t'))
        texto.remove_prefix(1);
    while (!texto.empty() && (texto.back() == ' ' || texto.back() == '\t'))
        texto.remove_suffix(1);
    std::string alvo;
    // Text of digits, separators and blanks alone is taken as a band: "<001 2>" gives %0012%.
    if (!texto.empty() && texto.find_first_not_of("0123456789<>: ") == std::string_view::npos)
        alvo = DigitosDaBanda(texto);
    else
        alvo = Dobrado(texto);
    std::string padrao = "%";
    for (const char c : alvo) {
        // Going byte by byte works because UTF-8's multi-byte characters hold no ASCII byte; 50%
        // gives %50\%%.
        if (c == '\\' || c == '%' || c == '_') padrao += '\\';
        padrao += c;
    }
    // Separators alone, such as <>, leave no digits and so match like an empty text.
    return alvo.empty() ? "%" : padrao + "%";
}

} // namespace morvane::central
