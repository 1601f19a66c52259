#pragma once
// The deposit slip ("Borderô de depósito"): the live cheques of one deposit day grouped by bank, with
// each bank's count and subtotal and the day's count and total, in whole cents as the schedule counts
// them; and its A4 pages, laid out once for the PDF of the command line and the window's preview.
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data/Dataset.h"
#include "lib/PaginaImpressa.h"

namespace morvane::cadastro {
using data::Dataset;

struct ChequeDoBordero {
    std::string banco, agencia, conta, cheque, emitente; // UTF-8, as stored
    int64_t centavos = 0;
};

struct BancoDoBordero {
    std::string banco;
    std::vector<ChequeDoBordero> cheques; // by branch, account and cheque number
    int64_t centavos = 0;
};

struct Bordero {
    std::chrono::year_month_day dia;
    std::vector<BancoDoBordero> bancos; // by bank code
    int64_t cheques = 0;
    int64_t centavos = 0;
};

// The slip of `dia` from the open register; no bank when the day has no cheque (or the register is
// closed). Read through the DEPOSITO tag when the register keeps it, from every row otherwise. The
// cheques whose band digits are in `foraDoBordero` (those returned and still open,
// Devolucoes.h ChequesEmAberto) are left out: they are not to be deposited.
Bordero BorderoDoDia(Dataset& tbCheques, std::chrono::year_month_day dia,
                     const std::set<std::string>* foraDoBordero = nullptr);

// The slip's pages: a header with the title and the date on each, the cheques under their bank's
// heading (repeated when a bank goes on to the next page), each bank's subtotal, the day's total on
// the last, and at the foot "Página N de M" and the data folder's name. Texts are cut and aligned by
// `medida`, the widths of the font the pages are drawn in.
std::vector<PaginaImpressa> PaginasDoBordero(const Bordero& bordero, const std::string& nomeDaPasta,
                                             const MedidaDoTexto& medida);

} // namespace morvane::cadastro
