#pragma once
// The page "&Validação": value, deposit date and issuer of the cheque, the band field with its
// status, the upper line derived from the band, the Next and Exit buttons, the help button, the
// maker's link and the status bar. The page judges the band and keeps the upper line in step
// with it; recording, the options and the reader belong to the window, which reads and drives
// these controls.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "cmc7/LinhaSuperior.h"
#include "controls/FocusNotice.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace morvane {
class DataEdit;
class ValorEdit;
} // namespace morvane

class PaginaValidacao : public QWidget {
    Q_OBJECT
public:
    // The band field's text under the manual-entry mask when nothing has been typed.
    static inline const QString TextoBandaVazia = QStringLiteral("<        >          <            :");

    // regras: the bank rules the upper line is derived with.
    PaginaValidacao(morvane::BuscaRegra regras, QWidget* parent);

    // The controls Tab and Enter visit, in that order.
    QList<QWidget*> OrdemDeTabulacao() const;

    // The band field's text as it stands, blanks and literals of the mask included.
    QString TextoBanda() const;
    // The band typed by hand between the fixed separators, or any text (a reader's).
    void UsarMascaraManual(bool manual);
    // Text of a status bar panel: 0 "Leitor de Cheques", 1 the status line.
    QString TextoPainel(int indice) const;
    void EscreverStatus(const QString& texto);
    // The sign in the status bar that the register may only be read: nothing typed here is recorded.
    void MostrarCadastroSomenteLeitura(bool somenteLeitura);
    // The focus to the value field while it is shown, to the band field otherwise.
    void IrParaOInicio();
    // The cheque was recorded or passed over: the band emptied, the status reset, the focus back
    // where the next cheque starts.
    void ProximoCheque();
    // A character of the serial reader, appended to the band whatever control has the focus.
    void AcrescentarNaBanda(char caractere);
    // The band has its 30 digits: on to the Next button.
    void IrParaProximo();
    // Where a valid band is looked up in the register: the notice of a band recorded before, or an
    // empty text (a new band, recording off).
    void UsarBuscaDeRegistrado(std::function<QString(const QString& banda)> busca);
    void EsconderAvisoDeRegistrado();

    // The controls.
    QGroupBox* grpValor;
    morvane::ValorEdit* eValor;
    morvane::DataEdit* eDeposito;
    morvane::FocusLineEdit* edEmitente;
    morvane::FocusLineEdit* eCMC7;
    QLabel* lblStatus;
    // Beside the status: the band just validated is in the register already (a cheque presented
    // twice). Gone with the next band.
    QLabel* lblRegistrado;
    morvane::FocusLineEdit* eCompe;
    morvane::FocusLineEdit* eBanco;
    morvane::FocusLineEdit* eAgencia;
    morvane::FocusLineEdit* eC1;
    morvane::FocusLineEdit* eConta;
    morvane::FocusLineEdit* eC2;
    morvane::FocusLineEdit* eCheque;
    morvane::FocusLineEdit* eC3;
    morvane::FocusPushButton* btProximo;
    QPushButton* btSair;
    QToolButton* btAjuda;
    QLabel* pnlStatusLeitor;
    QLabel* pnlStatusLinha;
    QLabel* pnlStatusCadastro;

private:
    // Handlers.
    void eCMC7Enter();
    void eCMC7Exit();
    void eCompeExit(QObject* campo);
    void btAjudaClick();

    void LimparCampos();
    void PreencherCampos();
    morvane::LinhaSuperior LinhaDosCampos() const;
    void MostrarLinha(const morvane::LinhaSuperior& linha);

    morvane::BuscaRegra regras_;
    std::function<QString(const QString&)> buscaDeRegistrado_;
};
