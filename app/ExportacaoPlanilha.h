#pragma once
// The register page's "Enviar para Excel": the dataset as an .xlsx workbook, either handed to the
// desktop's spreadsheet program (salvar false) or saved under nomeArquivo (salvar true).
#include <QString>

#include "data/Dataset.h"

class QWidget;

// First mode (salvar false): writes "<nomeArquivo>-AAAA-MM-DD-HHMM.xlsx" into the user's documents
// folder (the temporary folder when there is none) and opens it with the desktop's program for
// .xlsx files; with no such program the information box says so and where the file is. Second mode:
// saves under nomeArquivo (".xlsx" added when missing). Failures go to the standard error box and
// leave no file; a cancelled export leaves none either.
void ExportaExcel(QWidget* parent, morvane::data::Dataset& dataset, bool salvar, const QString& nomeArquivo);
