#pragma once
// The dataset copied into a new file of rows (a workbook, or comma-separated values): a header row of
// the fields' captions, then one row per row of the dataset in its current order; then the file is
// put in place and shown to the clerk, or just saved. It works on any dataset, field by field.
#include <cstdint>
#include <functional>
#include <string>

#include "data/Dataset.h"
#include "lib/Errors.h"
#include "lib/EscritorDeLinhas.h"

namespace morvane::cadastro {

// The clerk gave up the export: nothing is shown and no file is left.
class ExportacaoCancelada : public SilentAbort {
public:
    const char* what() const noexcept override { return "Exportação cancelada"; }
};

// Called now and then during the walk with the rows written so far and the rows the dataset
// reports (deleted ones included, so an upper bound); false cancels the export.
using ProgressoDaExportacao = std::function<bool(std::uint32_t feitas, std::uint32_t total)>;

// The cell a field gives in the current row:
// - a character field: its text as a text cell, always, so that no text is ever read as a number or a
//   date (leading zeros of bank, branch and account numbers stay; an issuer named "12.5" stays a
//   name); a blank one an empty cell;
// - a date: the date; no date: an empty cell;
// - anything else: its text with every comma turned into a point (12.5 whatever the locale), as a
//   number when a double keeps all its digits, else as a text (nothing stored is silently rounded).
Celula CelulaDoCampo(const data::Field& campo);
// The same for the field in a row read from the dataset.
Celula CelulaDoCampo(const data::Field& campo, const data::RowView& linha);

// What the finished file is handed to in the first mode (the desktop's program for it).
using EntregaDoArquivo = std::function<void(const std::string& arquivo)>;

// The writer (EscritorPara) is made by the caller before the dataset is touched: a file that cannot
// even be created leaves the dataset as it was. mostra given (the first mode): the file is put in
// place, then handed to mostra; none: the file is only put in place. Failures are thrown: the
// dataset's own errors (a closed dataset: "<name>: Cannot perform this operation on a closed
// dataset"), the writer's, ExportacaoCancelada, and an Error when the dataset has more rows than the
// file takes; the writer, dropped then, leaves no file. Every way out reattaches the dataset's
// controls as often as it detached them; the row the walk ended on stays current.
void ExportaExcel(data::Dataset& dataset, EscritorDeLinhas& escritor, const EntregaDoArquivo& mostra,
                  const ProgressoDaExportacao& progresso = {});

// A walk of the dataset's rows (Dataset::walkRows, Dataset::walkRecNos) handing each to `visita`.
using PercursoDeLinhas = std::function<void(const std::function<bool(const data::RowView&)>& visita)>;

// The rows `percorre` hands over, in that sequence, written as ExportaExcel writes them (header,
// cells), then shown or saved: for readers that walk the rows in batches rather than row by row, and
// for an order computed from the rows, which no tag gives. The dataset's current row and any row being
// edited stay as they are. Errors as ExportaExcel's.
void ExportaLinhas(data::Dataset& dataset, EscritorDeLinhas& escritor, const PercursoDeLinhas& percorre,
                   const EntregaDoArquivo& mostra);

} // namespace morvane::cadastro
