#pragma once
// The page "C&heques": the cheque register, browsed and sorted in a grid with its navigator,
// and sent to a spreadsheet. The page shows the register the window owns and opens; while it is
// closed (recording off) the grid shows only its titles and every navigator button is disabled.
#include <QString>
#include <QWidget>

#include "cadastro/Procura.h"
#include "cmc7/LinhaSuperior.h"

class DevolucoesNaPagina;
class GradeDados;
class Navegador;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VigiaDaPasta;

namespace morvane {
class DataEdit;
class ValorEdit;
} // namespace morvane

namespace morvane::data {
class Dataset;
} // namespace morvane::data

class PaginaCheques : public QWidget {
    Q_OBJECT
public:
    // regras: the bank rules a band typed into the grid has its upper line worked out with.
    PaginaCheques(morvane::data::Dataset& tbCheques, morvane::BuscaRegra regras, QWidget* parent);

    QGroupBox* GroupBox2;
    Navegador* DBNavigator2;
    GradeDados* DBGrid2;
    QFrame* Panel3;
    QPushButton* btExcel;
    QPushButton* btAgenda = nullptr;
    // Finding: only the rows that answer the text, "N de M cheques" beside it.
    QLineEdit* edLocalizar = nullptr;
    QLabel* lbLocalizar = nullptr;
    // Optional ranges of the rows found, both ends included; they also find without a text.
    morvane::ValorEdit* edValorDe = nullptr;
    morvane::ValorEdit* edValorAte = nullptr;
    morvane::DataEdit* edDepositoDe = nullptr;
    morvane::DataEdit* edDepositoAte = nullptr;

    // Handlers.
    // A title click: the register is ordered by that field's tag, or by row number for a field
    // without one; on the closed register the choice waits for its next opening.
    void DBGrid2TitleClick(const QString& campo);
    void btExcelClick();
    void btAgendaClick();
    void edLocalizarChange();

    // The watch of the register's folder, for the grid and the schedule (see ModeloTabela::setVigia).
    void UsarVigia(const VigiaDaPasta* vigia);

    // The register's folder stopped answering (`aviso` says which and why; empty: it answers again):
    // the grid keeps what it read, read-only, and a line above it says since when it is not current.
    void MostrarPastaSemResposta(const QString& aviso);
    QLabel* lbPastaSemResposta = nullptr;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    DevolucoesNaPagina* devolucoes_ = nullptr;
    const VigiaDaPasta* vigia_ = nullptr;
    void mostraContagem();
    // What the fields ask for; false while one of them is half typed (a date without its year).
    bool criterioDaTela(morvane::cadastro::CriterioDeProcura& criterio) const;
    void limpaProcura();

    morvane::data::Dataset& tbCheques_;
    // The question the grid's rows answer (none: every row).
    morvane::cadastro::CriterioDeProcura procurado_;
};
