#pragma once
// A band judged once, when it arrives: its digits, whether its check digits agree, the form the
// register keeps it in and its upper line. The validation page, the notice of a cheque presented
// twice, the recording and the command line's gravar all take this one value, so the band is not
// converted, validated and derived again at each step.
#include <cstdint>
#include <string>
#include <string_view>

#include "cmc7/LinhaSuperior.h"
#include "data/Dataset.h"

namespace morvane::cadastro {

struct BandaJulgada {
    std::string texto;    // as it arrived, UTF-8
    std::string digitos;  // its 30 digits; empty when the text does not hold exactly 30 (DigitosDaBanda)
    bool valida = false;  // its check digits agree, on the first 255 characters (BandaValida)
    std::string impressa; // as the register keeps it (BandaImpressa)
    // The upper line derived with the bank rules, UTF-8; empty fields until DerivaLinha, and for an
    // invalid band.
    LinhaSuperior linha;

    // The same cheque as the band in `outroUtf8`: the same 30 digits, whatever the separators; a text
    // without them is only the same as itself.
    bool mesmoCheque(std::string_view outroUtf8) const;
};

// Digits, validity and printed form of a band, without the bank rules: for a caller that must know
// whether the band is valid before it opens the tables.
BandaJulgada JulgaSemLinha(std::string_view bandaUtf8);
// Its upper line, for a valid band; an invalid one keeps empty fields.
void DerivaLinha(BandaJulgada& banda, const BuscaRegra& regras);
// Both.
BandaJulgada JulgaBanda(std::string_view bandaUtf8, const BuscaRegra& regras);

// Where the register holds the cheque of a band, looked up once for the notice of a cheque presented
// twice; the recording then writes into that row.
struct ChequeNoRegistro {
    uint32_t linha = 0; // the live row of the cheque, 0 when none
    // "Cheque já registrado: depósito dd/mm/aaaa, valor R$ 1.234,50" (AvisoDeChequeRegistrado); empty
    // when the register does not hold it.
    std::string aviso;
};
// On a closed register, or for an invalid band, nothing is found. Moves nothing and leaves a row being
// edited alone.
ChequeNoRegistro ProcuraNoRegistro(data::Dataset& tbCheques, const BandaJulgada& banda);

} // namespace morvane::cadastro
