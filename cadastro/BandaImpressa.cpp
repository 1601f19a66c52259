#include "cadastro/BandaImpressa.h"

#include "cadastro/Armazenamento.h"
#include "cadastro/Tables.h"
#include "cmc7/CMC7Lib.h"
#include "lib/Biblioteca.h"

namespace morvane::cadastro {
namespace {

constexpr std::size_t kDigitosDaBanda = 30;

// Every digit of the text, however long: SoNumeros reads 255 characters at a time, and more than 30
// digits is no band whatever follows.
std::string Digitos(std::string_view texto) {
    std::string digitos;
    for (std::size_t i = 0; i < texto.size() && digitos.size() <= kDigitosDaBanda; i += TamanhoTextoCurto)
        digitos += SoNumeros(texto.substr(i, TamanhoTextoCurto));
    return digitos;
}

// The three groups of the band, 8, 10 and 12 digits, between the given separators.
std::string ComSeparadores(const std::string& d, std::string_view antes, char s1, char s2, char s3,
                           std::string_view depois) {
    std::string texto(antes);
    texto += s1;
    texto.append(d, 0, 8);
    texto += s2;
    texto.append(d, 8, 10);
    texto += s3;
    texto.append(d, 18, 12);
    texto += depois;
    return texto;
}

} // namespace

std::string DigitosDaBanda(std::string_view bandaUtf8) {
    std::string d = Digitos(bandaUtf8);
    if (d.size() != kDigitosDaBanda) d.clear();
    return d;
}

std::string BandaImpressa(std::string_view bandaUtf8) {
    const std::string d = Digitos(bandaUtf8);
    if (d.size() != kDigitosDaBanda) return BandaParaGuardar(bandaUtf8);
    return ComSeparadores(d, "", '<', '<', '>', ":");
}

std::vector<std::string> FormasDaBanda(std::string_view bandaUtf8) {
    const std::string d = Digitos(bandaUtf8);
    if (d.size() != kDigitosDaBanda) return {BandaParaGuardar(bandaUtf8)};
    return {
        ComSeparadores(d, "", '<', '<', '>', ":"),  // printed
        ComSeparadores(d, "", '<', '>', '<', ":"),  // the manual mask's separators
        ComSeparadores(d, "", '<', '<', '>', ""),   // cut at the 30th digit
        ComSeparadores(d, ":", '<', '<', '>', ""),  // the previous band's ":" in front
        ComSeparadores(d, ":", '<', '<', '>', ":"), // both
        d,                                          // digits alone
    };
}

uint32_t LinhaDoCheque(data::Dataset& tbCheques, std::string_view bandaUtf8) {
    // All the forms in one look-up: one pass over the rows, or a handful of probes of the field's
    // hash of stored texts once it has one; comparing digits instead would read every row each time.
    return tbCheques.lookUp(cheques::CMC7, FormasDaBanda(bandaUtf8));
}

bool LocalizaCheque(data::Dataset& tbCheques, std::string_view bandaUtf8) {
    return tbCheques.locate(cheques::CMC7, FormasDaBanda(bandaUtf8));
}

} // namespace morvane::cadastro
