// The reader's serial link and the configuration file, as seen from the window.
#include "app/Captura.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/Falhas.h"
#include "app/config/StrToInt.h"
#include "cmc7/CMC7Lib.h"
#include "lib/Biblioteca.h"
#include "lib/Errors.h"
#include "lib/TextoAnsi.h"

namespace {

// Parity of each item of the parity list, in the list's order: "Par", "Marca", "Nenhuma",
// "Ímpar", "Espaço".
constexpr morvane::Comm::TParity TabelaParidade[] = {morvane::Comm::pEven, morvane::Comm::pMark,
                                                     morvane::Comm::pNone, morvane::Comm::pOdd,
                                                     morvane::Comm::pSpace};

// The reader's answer for a cheque it rejects, when it is all the band field holds.
const QString RespostaRejeitado = QStringLiteral("N,");

// The band rules read no further than this: a longer band text changes nothing anywhere (the
// register keeps 36 characters of it), so the reader's characters stop being appended here.
// Line noise (a wrong speed, a loose cable) would otherwise grow the field without end and
// slow every further character.
constexpr qsizetype MaximoDaBanda = qsizetype(morvane::TamanhoTextoCurto);

std::string Ansi(const QString& texto) {
    return morvane::ParaAnsi(texto.toStdString());
}

// "1" and "2" as whole numbers; "1.5" as itself, which the port runs as the nearest line the
// driver offers (1.5 with 5 data bits, 2 otherwise). Anything else fails as a whole number.
double StopBitsDoItem(const QString& texto) {
    if (texto == QLatin1String("1.5")) return 1.5;
    return morvane::StrToInt(texto);
}

} // namespace

// ---- Wiring -------------------------------------------------------------------------------

void TfCaptura::LigarLeitor() {
    Comm.setObjectName(QStringLiteral("Comm"));
    connect(&Comm, &morvane::Comm::TriggerAvail, this, [this](morvane::Comm* cp, quint16 count) {
        morvane::Protegido([&] { CommTriggerAvail(cp, count); });
    });

    lblDispositivo = new QLabel(grpLigado);
    lblDispositivo->setObjectName(QStringLiteral("lblDispositivo"));
    lblDispositivo->setGeometry(222, 14, 158, 21);
    // Only what the list shows: choosing an item is still the clerk's (cbPortaChange).
    connect(cbPorta, &QComboBox::currentIndexChanged, this, [this] { MostrarDispositivo(); });
    MostrarDispositivo();
}

// ---- Configuration ----------------------------------------------------------------------

morvane::ListasConfiguracao TfCaptura::ListasDaConfiguracao() const {
    return {cbLeitor,     cbVencto,   cbGravar,   cbGravarDireto, cbPorta,
            cbVelocidade, cbParidade, cbDataBits, cbStopBits};
}

void TfCaptura::LerConfiguracao() {
    LerDispositivos();
    morvane::lerConfiguracao(pastaDados_, ListasDaConfiguracao());
}

void TfCaptura::GravarConfiguracao() {
    morvane::gravarConfiguracao(pastaDados_, ListasDaConfiguracao());
}

void TfCaptura::btConfigurarClick() {
    if (cbPorta->currentIndex() > 0) AplicarPorta();
    GravarConfiguracao();
    LerConfiguracao();
    AtualizarPorta();
    AtualizarLeitor();
    AtualizarGravacao();
    AtualizarVencto();
    if (cbGravar->currentIndex() == 0) AbrirRegistro();
    morvane::Mensagens().mensagem(
        QStringLiteral("LEITOR CONFIGURADO !\n\nConfiguração salva em Morvane.INI"));
}

void TfCaptura::LerDispositivos() {
    Comm.setDeviceMap(morvane::lerPortas(pastaDados_));
    MostrarDispositivo();
}

void TfCaptura::MostrarDispositivo() {
    for (int n = 1; n < cbPorta->count(); ++n)
        cbPorta->setItemData(n, Comm.deviceFor(n), Qt::ToolTipRole);
    const int indice = cbPorta->currentIndex();
    lblDispositivo->setText(indice > 0 ? Comm.deviceFor(indice) : QString());
}

// ---- Serial port --------------------------------------------------------------------------

void TfCaptura::AplicarPorta() {
    if (cbPorta->currentIndex() <= 0) return;
    if (Comm.Open()) Comm.setOpen(false);
    // Each setting is stored as soon as it converts: a failure leaves the earlier ones done.
    Comm.setComNumber(morvane::StrToInt(cbPorta->currentText().mid(3, 1)));
    Comm.setBaud(morvane::StrToInt(cbVelocidade->currentText()));
    const int paridade = cbParidade->currentIndex();
    // A list with no item chosen fails like the other lists' empty texts.
    if (paridade < 0 || paridade >= int(std::size(TabelaParidade)))
        throw morvane::Error(
            QStringLiteral("'%1' is not a valid integer value").arg(cbParidade->currentText()).toStdString());
    Comm.setParity(TabelaParidade[paridade]);
    Comm.setDataBits(morvane::StrToInt(cbDataBits->currentText()));
    Comm.setStopBits(StopBitsDoItem(cbStopBits->currentText()));
}

bool TfCaptura::AbrirPorta() {
    if (!Comm.Open()) {
        LerDispositivos();
        Comm.setOpen(true);
    }
    return Comm.Open();
}

bool TfCaptura::PortaAberta() const {
    return Comm.Open();
}

void TfCaptura::FecharPorta() {
    Comm.setOpen(false);
}

int TfCaptura::NumeroDaPorta() const {
    return Comm.ComNumber();
}

// ---- Received characters ------------------------------------------------------------------

void TfCaptura::CommTriggerAvail(morvane::Comm* CP, quint16 Count) {
    for (quint16 i = 0; i < Count; ++i) {
        // A run nested in a message box below may already have taken the rest of this notice.
        if (!CP->CharReady()) break;
        AcrescentarNaBanda(CP->GetChar());
        if (TextoBanda() == RespostaRejeitado) {
            morvane::Mensagens().mensagem(QStringLiteral("Cheque Rejeitado !"));
            eCMC7->setText(QString());
        }
        if (morvane::SoNumeros(morvane::TextoCurto(Ansi(TextoBanda()))).size() == 30) IrParaProximo();
    }
}

void TfCaptura::AcrescentarNaBanda(char caractere) {
    // Under the manual-entry mask the text already fills the mask's 34 positions: a character
    // set after them is dropped by the field. The mask is never given the new text, since it
    // would move the band's digits to the next matching positions.
    if (!eCMC7->inputMask().isEmpty()) return;
    const QString texto = eCMC7->text();
    if (texto.size() >= MaximoDaBanda) return;
    eCMC7->setText(texto + QString::fromStdString(morvane::DeAnsi(std::string_view(&caractere, 1))));
}

void TfCaptura::IrParaProximo() {
    const bool jaNoProximo = btProximo->hasFocus();
    if (!jaNoProximo && (!btProximo->isVisible() || !btProximo->isEnabled()))
        throw morvane::Error("Cannot focus a disabled or invisible window");
    // Leaving the band field fills the upper line of a valid band. A band that comes while
    // another control has the focus never leaves the field, and the Next button would record
    // it with the previous cheque's upper line: it is filled here instead.
    if (!eCMC7->hasFocus() && morvane::ValidaCMC7(morvane::TextoCurto(Ansi(TextoBanda())))) PreencherCampos();
    if (!jaNoProximo) btProximo->setFocus();
}
