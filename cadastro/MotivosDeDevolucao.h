#pragma once
// The return codes ("motivos" or "alíneas") the banks stamp on a cheque that comes back, from the
// central bank's list (dados/motivos-de-devolucao.csv says which list and of what date).
#include <span>
#include <string>
#include <string_view>

namespace morvane::cadastro {

struct MotivoDeDevolucao {
    std::string codigo;          // two digits
    std::string descricao;       // short, in Portuguese
    bool reapresentavel = false; // the cheque may be deposited again
};

// Every code of the list, in code order.
std::span<const MotivoDeDevolucao> MotivosDeDevolucao();

// The code `codigo` (two digits; "7" is not "07"); null for one the list lacks.
const MotivoDeDevolucao* AchaMotivo(std::string_view codigo);

// Why `codigo` cannot be recorded as a return code: "Motivo de devolução desconhecido: 15 (os motivos
// são 11, 12, ...)". Empty for a code of the list.
std::string ProblemaDoMotivo(std::string_view codigo);

} // namespace morvane::cadastro
