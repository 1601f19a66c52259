#pragma once
// The program's one window: band entry and the upper line on the validation page, the
// register and the bank rules on their pages, the options on the configuration page.
// Handlers carry the name of the control and the event; private routines do the work.
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "app/config/Configuracao.h"
#include "app/serial/Comm.h"
#include "cmc7/LinhaSuperior.h"
#include "controls/FocusNotice.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TDrovLinkLabel;

namespace morvane {
class DataEdit;
class ValorEdit;
} // namespace morvane
namespace morvane::data {
class Dataset;
} // namespace morvane::data

class TfCaptura : public QWidget {
    Q_OBJECT
public:
    // The band field's text under the manual-entry mask when nothing has been typed.
    static const QString TextoBandaVazia;

    // pastaDados: the folder of the tables and of MORVANE.INI (the executable's folder
    // unless the command line names another). Runs FormCreate.
    explicit TfCaptura(const QString& pastaDados, QWidget* parent = nullptr);
    ~TfCaptura() override;

    const QString& PastaDados() const { return pastaDados_; }
    // Whether Enter is taken by the window (off while the focus is on a grid page).
    bool KeyPreview() const { return keyPreview_; }
    // Text of a status bar panel: 0 "Leitor de Cheques", 1 the status line.
    QString TextoPainel(int indice) const;

    // The register (Cheques.dbf) and the bank-rules table (Bancos.dbf) of the data folder,
    // owned by the window for the whole run; the register is open while recording is on.
    morvane::data::Dataset& TabelaCheques() const { return *tbCheques; }
    morvane::data::Dataset& TabelaBancos() const { return *tbBancos; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

    // The bank-rules row of a three-digit bank code, if the bank has one.
    virtual std::optional<morvane::RegraBanco> RegraDoBanco(const std::string& banco);

private:
    friend class CapturaTest;

    void CriarPaginaValidacao();
    void CriarPaginaConfiguracao();
    void DefinirOrdemDeTabulacao();
    void LigarHandlers();
    // Connects a signal to a handler that runs inside the failure guard.
    template <class Emissor, class Sinal>
    void Ligar(Emissor* emissor, Sinal sinal, void (TfCaptura::*handler)());

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormKeyPress();
    void tbsBancosEnter();
    void tbsBancosExit();
    void btSairClick();
    void cbLeitorChange();
    void cbGravarChange();
    void cbPortaChange();
    void eCMC7Enter();
    void eCMC7Exit();
    void eCompeExit(QObject* campo);
    void eValorExit();
    void btProximoClick();
    void btProximoEnter();
    void btConfigurarClick();
    void btAjudaClick();
    // The focus moved inside the window: raises tbsBancosEnter/tbsBancosExit.
    void FocoMudou(QWidget* novo);

    // Private routines.
    void AtualizarLeitor();
    void AtualizarGravacao();
    void AtualizarVencto();
    void AtualizarPorta();
    void LimparCampos();
    void PreencherCampos();
    void GravarCheque();
    // The band field's text as it stands, blanks and literals of the mask included.
    QString TextoBanda() const;
    void EscreverStatus(const QString& texto);
    morvane::LinhaSuperior LinhaDosCampos() const;
    void MostrarLinha(const morvane::LinhaSuperior& linha);
    // The link as the status line shows it: "Com1,2400,Ímpar,7,1".
    QString DescricaoDaLigacao() const;

    // Steps the tables, the configuration file and the serial port fill in. Until then
    // they do nothing and the window keeps the values it was built with.
    void DefinirPastaDasTabelas();
    void AbrirTabelaBancos();
    void FecharTabelaBancos();
    void AbrirRegistro();
    void FecharRegistro();
    void GravarNoRegistro();
    void LerConfiguracao();
    void AplicarPorta();
    bool AbrirPorta();
    bool PortaAberta() const;
    void FecharPorta();
    int NumeroDaPorta() const;

    // The serial reader and the configuration file (CapturaLeitor.cpp).
    // Wires the port's notice and the device shown beside the port list; run once, while the
    // window is built.
    void LigarLeitor();
    void CommTriggerAvail(morvane::Comm* CP, quint16 Count);
    void GravarConfiguracao();
    morvane::ListasConfiguracao ListasDaConfiguracao() const;
    // Gives the port the devices named in MORVANE.INI and shows them on the configuration page.
    void LerDispositivos();
    void MostrarDispositivo();
    void AcrescentarNaBanda(char caractere);
    // The band has its 30 digits: on to the Next button.
    void IrParaProximo();

    QString pastaDados_;
    bool keyPreview_ = true;
    QWidget* paginaComFoco_ = nullptr;

    // The two tables, created closed with the window; FormCreate gives them their folder.
    std::unique_ptr<morvane::data::Dataset> tbCheques;
    std::unique_ptr<morvane::data::Dataset> tbBancos;

    QTabWidget* PageControl1;
    QWidget* tbsCapturar;
    QWidget* tbsCheques;
    QWidget* tbsBancos;
    QWidget* tbsLeitor;

    QGroupBox* grpValor;
    morvane::ValorEdit* eValor;
    morvane::DataEdit* eDeposito;
    QLabel* Label20;
    QLineEdit* edEmitente;
    QLabel* Label2;
    morvane::FocusLineEdit* eCMC7;
    QLabel* lblStatus;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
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
    QLabel* Label17;
    QToolButton* btAjuda;
    TDrovLinkLabel* DrovLinkLabel2;
    QStatusBar* StatusBar1;
    QLabel* pnlStatusLeitor;
    QLabel* pnlStatusLinha;

    QFrame* Panel1;
    QFrame* Panel2;
    QLabel* Label19;
    QComboBox* cbLeitor;
    QLabel* Label16;
    QComboBox* cbGravar;
    QLabel* Label15;
    QComboBox* cbGravarDireto;
    QLabel* Label18;
    QComboBox* cbVencto;
    QGroupBox* grpLigado;
    QLabel* Label1;
    QComboBox* cbPorta;
    QFrame* pnlConf;
    QLabel* Label3;
    QComboBox* cbVelocidade;
    QLabel* Label4;
    QComboBox* cbParidade;
    QLabel* Label5;
    QComboBox* cbDataBits;
    QLabel* Label6;
    QComboBox* cbStopBits;
    QFrame* pnlComprar;
    QPlainTextEdit* Memo1;
    TDrovLinkLabel* DrovLinkLabel1;
    QPushButton* btConfigurar;

    // The reader's serial port, and the device its chosen port number stands for.
    morvane::Comm Comm{this};
    QLabel* lblDispositivo = nullptr;
};
