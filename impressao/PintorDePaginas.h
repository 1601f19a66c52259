#pragma once
// Printed pages (lib/PaginaImpressa.h) on any paged device of Qt's: a printer, the print preview's
// pages, a PDF. The text is set in one font that has every character of the register's code page
// (DejaVu Sans) and the PDF embeds it, so what the register holds is printed as it is.
#include <QPagedPaintDevice>
#include <string>
#include <vector>

#include "lib/PaginaImpressa.h"

namespace morvane::impressao {

// The width of a text in the font the pages are drawn in, for the layout (lib/PaginaImpressa.h).
double LarguraNaFonte(Peso peso, std::string_view texto, double corpo);

// Draws the pages on A4 portrait, one sheet each, the sheet's corner as origin. A printer must be
// set to its full page (QPrinter::setFullPage) first. False when the device cannot be painted on.
bool PintaPaginas(QPagedPaintDevice& dispositivo, const std::vector<PaginaImpressa>& paginas);

// The pages as a PDF document written to `destino` (open for writing), titled `titulo`. False when
// it could not be drawn.
bool GravaPdf(QIODevice& destino, const std::vector<PaginaImpressa>& paginas, const std::string& titulo);

} // namespace morvane::impressao
