#pragma once
// The program's one window: its four pages, the reader's serial port, and the routines that span
// the pages: start-up, show and close, Enter and key preview, applying the options, the
// configuration file and the characters of the reader. The tables, the folder's watcher, the band
// queue and the recording itself are the Registrador's; the window's handlers delegate to it.
// Handlers carry the name of the control and the event; private routines do the work.
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "app/PaginaValidacao.h"
#include "app/Registrador.h"
#include "app/config/Configuracao.h"
#include "app/serial/Comm.h"
#include "app/serial/LeitorDeBanda.h"
#include "cmc7/LinhaSuperior.h"

class QTabWidget;
class VigiaDaPasta;
class PaginaBancos;
class PaginaCheques;
class PaginaConfiguracao;

namespace morvane::data {
class Dataset;
} // namespace morvane::data
namespace morvane {
class EnvioCentral;
} // namespace morvane

class TfCaptura : public QWidget {
    Q_OBJECT
public:
    // The band field's text under the manual-entry mask when nothing has been typed.
    static constexpr const QString& TextoBandaVazia = PaginaValidacao::TextoBandaVazia;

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
    morvane::data::Dataset& TabelaCheques() const { return registrador_->TabelaCheques(); }
    morvane::data::Dataset& TabelaBancos() const { return registrador_->TabelaBancos(); }

    // Where the window opens on a screen whose free area is `tela` when no size and place were kept:
    // wide enough for every column of the register page (as much of it as the screen has), centred.
    QRect LugarComTodasAsColunas(const QRect& tela) const;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

    // The bank-rules row of a three-digit bank code, if the bank has one.
    virtual std::optional<morvane::RegraBanco> RegraDoBanco(const std::string& banco);
    // A band's text (UTF-8) judged, its upper line derived with RegraDoBanco: once per band arriving.
    virtual morvane::cadastro::BandaJulgada JulgarBanda(const std::string& banda);
    // Where the register holds a valid band's cheque, for its notice and its recording: once per band.
    virtual morvane::cadastro::ChequeNoRegistro
    ProcurarNoRegistro(const morvane::cadastro::BandaJulgada& banda);

private:
    friend class CapturaTest;

    void DefinirOrdemDeTabulacao();
    void LigarHandlers();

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
    void btProximoClick();
    void btProximoEnter();
    void btConfigurarClick();
    // The focus moved inside the window: raises tbsBancosEnter/tbsBancosExit.
    void FocoMudou(QWidget* novo);

    // Private routines.
    void AtualizarLeitor();
    void AtualizarGravacao();
    void AtualizarVencto();
    void AtualizarPorta();
    // The register opened or closed for the recording choice; opened read-only (a medium or file
    // that may only be read), the clerk is told once and the validation page keeps a sign of it.
    void AbrirRegistro();
    void FecharRegistro();
    void GravarCheque();
    // For the life of the scope, a wait of the register for another copy's lock is shown: the busy
    // cursor, the status bar saying what it waits for, the window painted; the status the clerk saw
    // comes back after.
    class EsperaMostrada;
    class EsperaNaJanela;
    std::unique_ptr<EsperaNaJanela> esperaNaJanela_;
    // The link as the status line shows it: "Com1,2400,Ímpar,7,1".
    QString DescricaoDaLigacao() const;
    // The data folder stopped answering, or answers again: the pages say so, and the tables are
    // opened again by path (their old openings stay dead after a share's server went away).
    void PastaParou();
    void PastaVoltou();

    // The serial reader and the configuration file (CapturaLeitor.cpp).
    void LerConfiguracao();
    void GravarConfiguracao();
    // Gives the port the devices named in MORVANE.INI and shows them on the configuration page.
    void LerDispositivos();
    void AplicarPorta();
    bool AbrirPorta();
    // Where the port that failed to open is: its number, its device and, when MORVANE.INI names
    // that device, the file.
    QString LugarDaPorta() const;
    void CommTriggerAvail(morvane::Comm* CP, quint16 Count);
    // What the reader's bytes meant, in order.
    void EventoDoLeitor(const morvane::LeitorDeBanda::Evento& evento);
    // A band completed by the reader: taken on the validation page at once, or after the band shown
    // there is recorded.
    void BandaLida(const QString& banda);
    void TomarBanda(const Registrador::BandaNaFila& lida);
    void TomarBandaDaFila();
    void ChequeRejeitado();

    QString pastaDados_;
    bool keyPreview_ = true;
    // No size and place were kept from another run: the first showing gives them.
    bool semLugarGuardado_ = false;
    // During start-up, once the port could not be set up or opened: the later steps show the port
    // choice without trying the port again, so its error is told once.
    bool portaRecusada_ = false;
    QWidget* paginaComFoco_ = nullptr;

    // The two tables (created closed with the window; FormCreate gives them their folder), the
    // folder's watcher, the band queue and the recording.
    Registrador* registrador_;
    // The sending to the central server; null without [CENTRAL] in MORVANE.INI.
    morvane::EnvioCentral* envioCentral_ = nullptr;

    // The reader's serial port, and what its bytes mean.
    morvane::Comm Comm{this};
    morvane::LeitorDeBanda leitor_;

    QTabWidget* PageControl1;
    PaginaValidacao* tbsCapturar;
    PaginaCheques* tbsCheques;
    PaginaBancos* tbsBancos;
    PaginaConfiguracao* tbsLeitor;
    VigiaDaPasta* vigia_; // the Registrador's
};
