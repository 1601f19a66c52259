#pragma once
// The page "&Validação": value, deposit date and issuer of the cheque, the band field with its
// status, the upper line derived from the band, the Next and Exit buttons, the help button, the
// maker's link and the status bar. The page judges the band and keeps the upper line in step
// with it; recording, the options and the reader belong to the window, which takes the cheque
// from the page as one value (DadosDoCheque) and gives its orders through the routines below.
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "cadastro/BandaJulgada.h"
#include "cadastro/FichaDaConta.h"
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
    // The cheque as the page holds it, ready for the register. Texts are UTF-8.
    struct Cheque {
        morvane::cadastro::BandaJulgada banda;
        // The register's row the notice of a cheque presented twice was looked up for; 0 when none was
        // found or looked for.
        uint32_t linhaNoRegistro = 0;
        // The upper line of that band: the fields as derived from it, with the clerk's corrections,
        // or derived here when the fields show another band's.
        morvane::LinhaSuperior linha;
        double valor = 0;
        QDate deposito;
        QString depositoMostrado; // the date's text as the field shows it
        QString emitente;
    };
    // What became of a band from the reader.
    enum class Leitura {
        Invalida,  // reported in the status; nothing goes on
        Seguiu,    // validated; the focus went on to the Next button
        Esperando, // validated; the clerk is still typing the cheque's data, and leaving it goes on
        Conferindo // validated; on the Next button, which waits for the clerk to check the data shown
    };

    // The band field's text under the manual-entry mask when nothing has been typed.
    static inline const QString TextoBandaVazia = QStringLiteral("<        >          <            :");

    // How a band's text (UTF-8) is judged, its upper line derived with the bank rules.
    using Julgamento = std::function<morvane::cadastro::BandaJulgada(const std::string& banda)>;
    PaginaValidacao(Julgamento julga, QWidget* parent);
    ~PaginaValidacao() override;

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
    // The data folder does not answer (`aviso` says which and why); empty: it answers again.
    void MostrarPastaSemResposta(const QString& aviso);
    // The focus to the value field while it is shown, to the band field otherwise.
    void IrParaOInicio();
    // The cheque was recorded or passed over: the band emptied, the status reset, the focus back
    // where the next cheque starts.
    void ProximoCheque();
    // The band being read by the serial reader so far; its first character clears what the
    // previous band left on the page. A band still to be recorded stays shown meanwhile.
    void MostrarLeitura(const QString& texto, bool inicio);
    // A band completed by the reader, whatever control has the focus: validated at once, then on to
    // the Next button, or held while the clerk is typing the value, date or issuer. With `conferir`
    // (read while the clerk saw another page) a valid band is held on the Next button until the
    // clerk has checked the value and issuer shown and presses it: its focus does not record.
    Leitura ReceberBanda(const QString& banda, bool conferir = false);
    // A band held for the clerk to check (ReceberBanda with `conferir`) waits on the Next button.
    bool Conferindo() const { return conferindo_; }
    // A valid band from the reader is shown that the Next button has not yet taken.
    bool TemBandaPorGravar() const { return porGravar_; }
    // The reader rejected the cheque: nothing of the previous one stays on show.
    void MostrarRejeicao();
    // The band has its 30 digits: on to the Next button.
    void IrParaProximo();
    // The cheque to record; a value still being typed counts as shown.
    Cheque DadosDoCheque();
    // The band the field shows, judged: the one judged when it arrived while the field still shows it.
    morvane::cadastro::BandaJulgada BandaDoCampo();
    // Orders of the window's options and buttons.
    void DefinirDeposito(const QDate& data);
    void HabilitarDeposito(bool habilitado);
    // The value, date and issuer shown (recording on) or hidden.
    void MostrarValor(bool mostrar);
    void LegendaDoProximo(const QString& legenda);
    // The Next button pressed, as by the clerk.
    void ClicarProximo();
    // Where a valid band is looked up in the register: the row and notice of a band recorded before,
    // or nothing (a new band, recording off). The recording writes into the row found.
    void UsarBuscaDeRegistrado(
        std::function<morvane::cadastro::ChequeNoRegistro(const morvane::cadastro::BandaJulgada& banda)>
            busca);
    void EsconderAvisoDeRegistrado();
    // Where the account of a valid band is looked up (bank, branch, account as the fields show them,
    // UTF-8): its cheques' returns are warned of beside the upper line, and an empty issuer is filled
    // with the last name recorded for it.
    void UsarFichaDaConta(std::function<morvane::cadastro::FichaDaConta(
                              const std::string& banco, const std::string& agencia, const std::string& conta)>
                              busca);
    // The account's returns at other offices, answered by the central after the band was validated:
    // the warning beside the upper line takes them in, while that account is still the one shown.
    void AcrescentarDevolucoesDeOutrasFiliais(
        const std::string& banco, const std::string& agencia, const std::string& conta,
        const std::vector<morvane::cadastro::DevolucaoDeOutraFilial>& outras);
    // Whether the band field carries the manual-entry mask.
    bool ComMascaraManual() const;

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
    // Under the upper line: the bank's short name, and in red the returns of the account's cheques.
    QLabel* lblNomeDoBanco;
    QLabel* lblDevolvidos;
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
    QLabel* pnlStatusPasta;

signals:
    // The band field was emptied for a new band: a band the reader had begun is dropped with it.
    void BandaEsvaziada();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // Handlers.
    void eCMC7Enter();
    void eCMC7Exit();
    void eCompeExit(QObject* campo);
    void btAjudaClick();

    void LimparCampos();
    // The upper line of a valid band shown, and the band looked up in the register: once per band.
    void PreencherCampos(const morvane::cadastro::BandaJulgada& banda);
    // The band the field shows now, judged unless it is the band the fields were filled from.
    morvane::cadastro::BandaJulgada Julgar();
    // The upper-line fields were filled from this band, or from another text of the same cheque.
    bool CamposDe(const morvane::cadastro::BandaJulgada& banda) const;
    morvane::LinhaSuperior LinhaDosCampos() const;
    void MostrarLinha(const morvane::LinhaSuperior& linha);

    // The clerk is in the value, date or issuer field and has typed there since the last cheque.
    bool Digitando() const;
    // The focus left the value, date and issuer fields for another control of the page: a band held
    // for them goes on.
    void FocoMudou(QWidget* novo);

    Julgamento julga_;
    std::function<morvane::cadastro::ChequeNoRegistro(const morvane::cadastro::BandaJulgada&)>
        buscaDeRegistrado_;
    std::function<morvane::cadastro::FichaDaConta(const std::string&, const std::string&, const std::string&)>
        buscaDaFicha_;
    // The issuer this page put in the field from the account's record: replaced by the next band's
    // while the clerk leaves it as it is, never once the clerk typed another.
    QString emitentePreenchido_;
    void MostrarFichaDaConta();
    void MostrarAvisoDaConta(const QString& aviso);
    // The account's record last shown (its account empty when none is), which the other offices'
    // returns are added to when they come.
    morvane::cadastro::FichaDaConta fichaMostrada_;
    // The band the upper-line fields were filled from, and where the register holds it.
    std::optional<morvane::cadastro::BandaJulgada> bandaDaLinha_;
    morvane::cadastro::ChequeNoRegistro registrado_;
    bool digitou_ = false;    // typed into value, date or issuer since the last cheque
    bool esperando_ = false;  // a band from the reader held until the clerk leaves those fields
    bool porGravar_ = false;  // a valid band from the reader not yet taken by the Next button
    bool conferindo_ = false; // that band waits on the Next button for the clerk to check its data
};
