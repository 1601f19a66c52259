#pragma once
// A cheque ready for the register, with the upper line of the band
// "<00123451<0180001235>500000123455:" whatever band text it is given: tests and benchmarks of
// recording vary the band, the value, the issuer and the dates, not the upper line.
#include <chrono>
#include <optional>
#include <string>

#include "cadastro/Registro.h"

namespace morvane::testing {

inline cadastro::ChequeParaGravar
ChequeDeExemplo(std::string cmc7, double valor, std::string emitente = "Ana",
                std::optional<std::chrono::year_month_day> deposito = std::chrono::year(2024) / 3 / 1,
                std::optional<std::chrono::year_month_day> inclusao = std::chrono::year(2024) / 3 / 2) {
    return {std::move(cmc7), "018", "001", "2345",   "8",      "0000012345",       "5",
            "000123",        "6",   valor, deposito, inclusao, std::move(emitente)};
}

} // namespace morvane::testing
