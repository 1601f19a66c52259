/*
 * Judges a band in two steps, first what its text alone tells and then the upper line, which needs
 * the bank rules, and looks its cheque up in the register. DerivaLinha relies on the texto and
 * valida that JulgaSemLinha sets, so it must come second.
 */
#include "cadastro/BandaJulgada.h"

#include "cadastro/Agenda.h"
#include "cadastro/Armazenamento.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/Registro.h"

namespace morvane::cadastro {

bool BandaJulgada::mesmoCheque(std::string_view outroUtf8) const {
    // Two texts without 30 digits both have empty digits, so comparing digits would make them
    // equal; their whole texts are compared instead.
    return digitos.empty() ? texto == outroUtf8 : DigitosDaBanda(outroUtf8) == digitos;
}

BandaJulgada JulgaSemLinha(std::string_view bandaUtf8) {
    BandaJulgada banda;
    banda.texto = std::string(bandaUtf8);
    banda.digitos = DigitosDaBanda(bandaUtf8);
    banda.valida = BandaValida(bandaUtf8);
    banda.impressa = BandaImpressa(bandaUtf8);
    return banda;
}

void DerivaLinha(BandaJulgada& banda, const BuscaRegra& regras) {
    if (!banda.valida) return;
    banda.linha = LinhaEmUtf8(DerivaLinhaSuperior(BandaAnsi(banda.texto), regras));
}

BandaJulgada JulgaBanda(std::string_view bandaUtf8, const BuscaRegra& regras) {
    BandaJulgada banda = JulgaSemLinha(bandaUtf8);
    DerivaLinha(banda, regras);
    return banda;
}

ChequeNoRegistro ProcuraNoRegistro(data::Dataset& tbCheques, const BandaJulgada& banda) {
    if (!tbCheques.active() || !banda.valida) return {};
    ChequeNoRegistro achado;
    achado.linha = LinhaDoCheque(tbCheques, banda.texto);
    achado.aviso = AvisoDoChequeDaLinha(tbCheques, achado.linha);
    return achado;
}

} // namespace morvane::cadastro
