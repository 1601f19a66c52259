/*
 * Joins the register's slip layout to the painter by handing it LarguraNaFonte as the measuring
 * function, so positions are computed with the widths PintaPaginas draws.
 */
#include "impressao/BorderoImpresso.h"

#include "cadastro/Agenda.h"
#include "impressao/PintorDePaginas.h"

namespace morvane::impressao {

std::vector<PaginaImpressa> PaginasDoBordero(const cadastro::Bordero& bordero,
                                             const std::string& nomeDaPasta) {
    return cadastro::PaginasDoBordero(bordero, nomeDaPasta, &LarguraNaFonte);
}

std::string TituloDoBordero(const cadastro::Bordero& bordero) {
    return "Borderô de depósito " + cadastro::DataBrasileira(bordero.dia);
}

} // namespace morvane::impressao
