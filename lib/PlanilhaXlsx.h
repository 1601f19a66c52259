#pragma once
// The rows as an .xlsx workbook written with libxlsxwriter, a row at a time (constant memory), so a
// register of a million rows costs a few megabytes, not hundreds. The file is put in place whole
// (lib/ArquivoNovo.h).
//
// Cells: a text is a text cell ("@"), never a formula, every character kept (control characters
// too), the empty text an empty cell; a number a number, written in its shortest text (shown with a
// fixed count of decimals and thousands separators when the cell asks for it); a date a date
// shown dd/mm/aaaa (before March 1900, where spreadsheet programs disagree about the day, the text
// dd/mm/aaaa). The columns are fitted to their widest cell when the workbook is finished.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/EscritorDeLinhas.h"

struct lxw_format; // libxlsxwriter's

namespace morvane {

// Rows a sheet holds, the header row included.
inline constexpr std::uint32_t kLinhasPorPlanilha = 1048576;

class PlanilhaXlsx : public EscritorDeLinhas {
public:
    explicit PlanilhaXlsx(std::string destino);
    ~PlanilhaXlsx() override;

    std::uint32_t LinhasQueCabem() const override;
    void Cabecalho(const std::vector<std::string>& nomes) override;
    void Linha(const std::vector<Celula>& celulas) override;
    void Termina() override;

private:
    struct Livro;
    void AjustaColunas();
    // The format of a number shown with `casas` decimals (kept for the workbook's life); none for -1.
    lxw_format* FormatoDeNumero(int casas);

    std::unique_ptr<Livro> livro_;
};

} // namespace morvane
