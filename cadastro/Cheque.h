#pragma once
// A cheque as one register row holds it, as plain values: what the window and the command line fill
// and what recording writes, with nothing of the table behind it.
#include <chrono>
#include <optional>
#include <string>

namespace morvane::cadastro {

// The thirteen values of a register row. Texts are UTF-8, as the dataset speaks.
struct ChequeParaGravar {
    std::string cmc7, comp, banco, agencia, c1, conta, c2, cheque, c3;
    double valor = 0;
    std::optional<std::chrono::year_month_day> deposito, inclusao;
    std::string emitente;
};

} // namespace morvane::cadastro
