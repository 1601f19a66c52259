#pragma once
// A spreadsheet as the export drives it: the handful of operations of a spreadsheet application the
// export needs, so the export's logic runs against a workbook file or a recorder alike.
//
// Every value goes in as a text; the backend reads it as typed input (see PlanilhaXlsx.h for the
// rules). Rows and columns count from 1.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/Errors.h"

namespace morvane {

// Rows a sheet holds, the header row included.
inline constexpr std::uint32_t kLinhasPorPlanilha = 1048576;

// What the clerk reads when no spreadsheet program can take the workbook.
inline constexpr const char* kVersaoIncompativel = "Versão do excel incompatível";

// The spreadsheet cannot be had at all (adding the workbook failed): not an error of the export,
// told with kVersaoIncompativel in the information box.
class PlanilhaIndisponivel : public Error {
public:
    PlanilhaIndisponivel() : Error(kVersaoIncompativel) {}
};

class Planilha {
public:
    virtual ~Planilha() = default;
    // A new workbook whose first sheet takes the cells. May throw PlanilhaIndisponivel.
    virtual void AdicionaPasta() = 0;
    // The cell at (linha, coluna) of that sheet takes the text.
    virtual void PoeCelula(std::uint32_t linha, std::uint32_t coluna, std::string_view texto) = 0;
    // Each column becomes as wide as its contents.
    virtual void AjustaColunas() = 0;
    // Puts the workbook in the clerk's hands.
    virtual void Mostra() = 0;
    // Saves the workbook under the name, then closes it.
    virtual void SalvaComo(const std::string& nome) = 0;
    virtual void Fecha() = 0;
};

} // namespace morvane
