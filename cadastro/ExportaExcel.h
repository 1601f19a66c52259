#pragma once
// The dataset copied into a new workbook of a spreadsheet: a header row of the fields' captions,
// then one row per row of the dataset in its current order, the columns fitted; then the workbook
// is shown to the clerk, or saved under a name and closed. It works on any dataset, field by field.
#include <cstdint>
#include <functional>
#include <string>

#include "data/Dataset.h"
#include "lib/Errors.h"
#include "lib/Planilha.h"

namespace morvane::cadastro {

// The clerk gave up the export: nothing is shown and no file is left.
class ExportacaoCancelada : public SilentAbort {
public:
    const char* what() const noexcept override { return "Exportação cancelada"; }
};

// Called now and then during the walk with the rows written so far and the rows the dataset
// reports (deleted ones included, so an upper bound); false cancels the export.
using ProgressoDaExportacao = std::function<bool(std::uint32_t feitas, std::uint32_t total)>;

// What a cell of the current row is given for a field:
// - a character field: "'" and its text, always, so that no text is ever read as a number or a date
//   (leading zeros of bank, branch and account numbers stay; an issuer named "12.5" stays a name);
// - a date: month first, "mm/dd/aaaa"; no date: the empty text (an empty cell);
// - anything else: its text with every comma turned into a point (12.5 whatever the locale).
std::string TextoDaCelula(const data::Field& campo);
// The same for the field in a row read from the dataset.
std::string TextoDaCelula(const data::Field& campo, const data::RowView& linha);

// The rows below the header a sheet takes.
inline constexpr std::uint32_t kLinhasDeDados = kLinhasPorPlanilha - 1;

// salvar false: the workbook is shown (Planilha::Mostra); true: saved as nomeArquivo and closed.
// Failures are thrown: PlanilhaIndisponivel when the workbook cannot even be added (the dataset is
// then not touched), the dataset's own errors (a closed dataset: "<name>: Cannot perform this
// operation on a closed dataset"), the spreadsheet's, ExportacaoCancelada, and an Error when the
// dataset has more rows than a sheet holds. Every way out reattaches the dataset's controls as often
// as it detached them; the row the walk ended on stays current.
void ExportaExcel(data::Dataset& dataset, Planilha& planilha, bool salvar, const std::string& nomeArquivo,
                  const ProgressoDaExportacao& progresso = {});

// A walk of the dataset's rows (Dataset::walkRows, Dataset::walkRecNos) handing each to `visita`.
using PercursoDeLinhas = std::function<void(const std::function<bool(const data::RowView&)>& visita)>;

// The rows `percorre` hands over, in that sequence, written as ExportaExcel writes them (header,
// cells, fitted columns), then shown or saved: for readers that walk the rows in batches rather than
// row by row, and for an order computed from the rows, which no tag gives. The dataset's current row
// and any row being edited stay as they are. Errors as ExportaExcel's.
void ExportaLinhas(data::Dataset& dataset, Planilha& planilha, const PercursoDeLinhas& percorre, bool salvar,
                   const std::string& nomeArquivo);

} // namespace morvane::cadastro
