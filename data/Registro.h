#pragma once
// Recording one cheque in the register, as the Next button does with recording on, without
// any window: the window fills the values from its controls, the command line from the band
// and its derived upper line.
#include <chrono>
#include <optional>
#include <string>

#include "data/Dataset.h"

namespace morvane::data {

// The thirteen values of a register row. Texts are UTF-8, as the dataset speaks.
struct ChequeParaGravar {
    std::string cmc7, comp, banco, agencia, c1, conta, c2, cheque, c3;
    double valor = 0;
    std::optional<std::chrono::year_month_day> deposito, inclusao;
    std::string emitente;
};

// Finds the live row whose CMC7 reads back exactly as `cheque.cmc7`; edits it when found,
// inserts a new row otherwise; assigns the thirteen fields in the register's order and posts.
// The band's validity is the caller's business. Errors of the register (closed, locked row,
// write failure, text the table's code page cannot hold) propagate; the pending change is
// dropped first, so the register is left browsing and no row lock stays held.
void GravaNoRegistro(Dataset& tbCheques, const ChequeParaGravar& cheque);

} // namespace morvane::data
