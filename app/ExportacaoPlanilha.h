#pragma once
// The register page's "Enviar para Excel": the dataset as an .xlsx workbook, either handed to the
// desktop's spreadsheet program (salvar false) or saved under nomeArquivo (salvar true).
#include <QString>
#include <functional>
#include <string>

#include "cadastro/ExportaExcel.h"
#include "data/Dataset.h"
#include "lib/EscritorDeLinhas.h"

class QWidget;

// First mode (salvar false): writes "<nomeArquivo>-AAAA-MM-DD-HHMM.xlsx" into the user's documents
// folder (the temporary folder when there is none) and opens it with the desktop's program for
// .xlsx files; with no such program the information box says so and where the file is. Second mode:
// saves under nomeArquivo (".xlsx" added when missing). Failures go to the standard error box and
// leave no file; a cancelled export leaves none either. True when the workbook was handed to the
// desktop's program or saved.
bool ExportaExcel(QWidget* parent, morvane::data::Dataset& dataset, bool salvar, const QString& nomeArquivo);

// What the program's other workbooks share with the button's:
// a new file "<base>.xlsx" ("<base>-2.xlsx", … when taken) in the user's documents folder, the
// temporary folder when there is none;
QString NovaPlanilha(const QString& base);
// the finished workbook handed to the desktop's program for .xlsx files; false when the desktop has
// none (xdg-open would report success even then) or it could not be started;
bool EntregaAoProgramaDePlanilhas(const QString& arquivo);
// "Versão do excel incompatível" in the information box, with where the workbook was written.
void AvisaSemProgramaDePlanilhas(const QString& arquivo);
// A workbook written by `escreve` into destino (an .xlsx name): `escreve` is given the writer and what
// hands the finished file to the desktop's program. The workbook's failures go to the standard error
// box, a cancelled one quietly; a shown workbook the desktop has no program for gets
// AvisaSemProgramaDePlanilhas once `escreve` has returned. Returns destino, empty when it failed;
// `semPrograma`, when given, tells whether the desktop had no program for it.
using EscritaDePlanilha =
    std::function<void(morvane::EscritorDeLinhas&, const morvane::cadastro::EntregaDoArquivo& mostra)>;
QString ExportaParaPlanilha(const QString& destino, const EscritaDePlanilha& escreve,
                            bool* semPrograma = nullptr);
