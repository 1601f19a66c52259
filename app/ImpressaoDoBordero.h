#pragma once
// The deposit slip on paper: its pages, laid out by the register's rules, drawn on a printer (or the
// print preview's pages, or a PDF through the printer), and the preview the schedule opens for a day.
#include <QDate>
#include <string>
#include <vector>

#include "data/Dataset.h"
#include "lib/PaginaImpressa.h"

class QPrinter;
class QWidget;

namespace morvane {

// Draws the pages on the printer with the command line's painter (impressao/PintorDePaginas.h), so
// both print the same. A PDF file that would take the place of one of the files of `pastaDosDados`
// is refused, said in a message, and nothing is drawn.
void PintarPaginas(QPrinter& impressora, const std::vector<PaginaImpressa>& paginas,
                   const std::string& pastaDosDados);

// Opens the print preview of the slip of `dia`, from which it is printed or saved as PDF. A day
// without cheques, or the register closed, is said in a message instead. Returns the number of
// pages shown (0 when none).
int MostrarBordero(QWidget* pai, data::Dataset& tbCheques, const QDate& dia);

} // namespace morvane
