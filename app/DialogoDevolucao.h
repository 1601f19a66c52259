#pragma once
// "Devolver": a cheque of the register came back from the bank. The clerk gives the day it came back
// (today unless changed), the code from the central bank's list and a note; the return is then
// recorded beside the register (cadastro/Devolucoes.h).
#include <QDialog>

#include "data/Dataset.h"

class QComboBox;
class QDateEdit;
class QLineEdit;

class DialogoDevolucao : public QDialog {
    Q_OBJECT
public:
    DialogoDevolucao(const QString& banda, QWidget* parent);
    QComboBox* cbMotivo;
    QDateEdit* edData;
    QLineEdit* edObs;
    QString motivo() const;
};

// Asks for the return of the register's current row and records it; true when recorded. A row being
// edited, no row, a refusal (a code outside the list, a cheque still open from an earlier return) is
// told to the clerk and nothing is written.
bool DevolverLinhaAtual(morvane::data::Dataset& tbCheques, QWidget* parent);

// The returns' table beside the register, open for writing (created when missing): for one action.
std::unique_ptr<morvane::data::Dataset> DevolucoesParaGravar(const morvane::data::Dataset& tbCheques);
