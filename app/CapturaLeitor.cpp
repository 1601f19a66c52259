// The reader's serial link and the configuration file, as seen from the window.
#include "app/Captura.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include "app/CursorOcupado.h"
#include "app/Falhas.h"
#include "app/PaginaConfiguracao.h"
#include "app/config/StrToInt.h"
#include "app/config/TextoResumido.h"
#include "cadastro/BandaImpressa.h"
#include "lib/Errors.h"
#include "lib/TextoAnsi.h"

using morvane::Configuracao;

namespace {

// Parity of each item of the parity list, in the list's order: "Par", "Marca", "Nenhuma",
// "Ímpar", "Espaço".
constexpr morvane::Comm::TParity TabelaParidade[] = {morvane::Comm::pEven, morvane::Comm::pMark,
                                                     morvane::Comm::pNone, morvane::Comm::pOdd,
                                                     morvane::Comm::pSpace};
static_assert(std::size(TabelaParidade) == std::size(morvane::itens::Paridades));

// "1" and "2" as whole numbers; "1.5" as itself, which the port runs as the nearest line the
// driver offers (1.5 with 5 data bits, 2 otherwise). Anything else fails as a whole number.
double StopBitsDoItem(const QString& texto) {
    if (texto == QLatin1String("1.5")) return 1.5;
    return morvane::StrToInt(texto);
}

} // namespace

// ---- Configuration ----------------------------------------------------------------------

void TfCaptura::LerConfiguracao() {
    LerDispositivos();
    if (!QFileInfo(morvane::arquivoConfiguracao(pastaDados_)).isFile()) return;
    const morvane::CursorOcupado cursor;
    Configuracao config = tbsLeitor->Escolhas();
    // The lists take what was read also when a value that is no whole number stops the reading.
    const auto mostrar = qScopeGuard([&] { tbsLeitor->MostrarEscolhas(config); });
    morvane::lerConfiguracao(pastaDados_, config);
}

void TfCaptura::GravarConfiguracao() {
    const morvane::CursorOcupado cursor;
    morvane::gravarConfiguracao(pastaDados_, tbsLeitor->Escolhas());
}

void TfCaptura::LerDispositivos() {
    Comm.setDeviceMap(morvane::lerPortas(pastaDados_));
    tbsLeitor->MostrarDispositivo();
}

// ---- Serial port --------------------------------------------------------------------------

void TfCaptura::AplicarPorta() {
    const Configuracao c = tbsLeitor->Escolhas();
    if (c.porta <= 0) return;
    if (Comm.Open()) Comm.setOpen(false);
    // Each setting is stored as soon as it converts: a failure leaves the earlier ones done.
    Comm.setComNumber(morvane::StrToInt(morvane::textoEscolhido(c, &Configuracao::porta).mid(3, 1)));
    Comm.setBaud(morvane::StrToInt(morvane::textoEscolhido(c, &Configuracao::velocidade)));
    // A list with no item chosen fails like the other lists' empty texts.
    if (c.paridade < 0 || c.paridade >= int(std::size(TabelaParidade)))
        throw morvane::Error(QStringLiteral("'%1' is not a valid integer value")
                                 .arg(morvane::textoEscolhido(c, &Configuracao::paridade))
                                 .toStdString());
    Comm.setParity(TabelaParidade[c.paridade]);
    Comm.setDataBits(morvane::StrToInt(morvane::textoEscolhido(c, &Configuracao::dataBits)));
    Comm.setStopBits(StopBitsDoItem(morvane::textoEscolhido(c, &Configuracao::stopBits)));
}

bool TfCaptura::AbrirPorta() {
    if (!Comm.Open()) {
        LerDispositivos();
        try {
            Comm.setOpen(true);
        } catch (const morvane::Error& e) {
            // The system's words say what went wrong, not where: the clerk needs the device, and
            // the file that named it, to put it right.
            throw morvane::Error(
                QStringLiteral("%1 (%2)").arg(QString::fromUtf8(e.what()), LugarDaPorta()).toStdString());
        }
    }
    return Comm.Open();
}

QString TfCaptura::LugarDaPorta() const {
    const int numero = Comm.ComNumber();
    QString lugar = QStringLiteral("porta Com%1, dispositivo %2")
                        .arg(QString::number(numero), morvane::TextoResumido(Comm.deviceFor(numero)));
    if (Comm.deviceMapped(numero))
        lugar += QStringLiteral(", seção [%1] de %2")
                     .arg(QLatin1String(morvane::SecaoPortas),
                          QDir::toNativeSeparators(
                              QFileInfo(morvane::arquivoConfiguracao(pastaDados_)).absoluteFilePath()));
    return lugar;
}

// ---- Received characters ------------------------------------------------------------------

void TfCaptura::CommTriggerAvail(morvane::Comm* CP, quint16 Count) {
    for (quint16 i = 0; i < Count; ++i) {
        // A run nested in a message box below may already have taken the rest of this notice.
        if (!CP->CharReady()) break;
        const char caractere = CP->GetChar();
        if (tbsCapturar->ComMascaraManual()) {
            // The masked field takes no character but the clerk's; a band the clerk has typed
            // whole moves on as a band from the reader would.
            if (!morvane::cadastro::DigitosDaBanda(tbsCapturar->TextoBanda().toStdString()).empty())
                tbsCapturar->IrParaProximo();
            continue;
        }
        for (const auto& evento : leitor_.Receber(caractere))
            EventoDoLeitor(evento);
    }
}

void TfCaptura::EventoDoLeitor(const morvane::LeitorDeBanda::Evento& evento) {
    using Evento = morvane::LeitorDeBanda::Evento;
    const QString texto = QString::fromStdString(morvane::DeAnsi(evento.texto));
    switch (evento.tipo) {
    case Evento::Caractere:
        tbsCapturar->MostrarLeitura(texto, evento.texto.size() == 1);
        break;
    case Evento::BandaCompleta:
        BandaLida(texto);
        break;
    case Evento::Rejeitado:
        ChequeRejeitado();
        break;
    }
}

void TfCaptura::ChequeRejeitado() {
    tbsCapturar->MostrarRejeicao();
    // The clerk may be working in another program: the taskbar entry asks for attention.
    QApplication::alert(this);
    morvane::Mensagens().mensagem(QStringLiteral("Cheque Rejeitado !"));
    // What arrived while the message was open is dropped with the rejected cheque.
    leitor_.Esvaziar();
    tbsCapturar->MostrarRejeicao();
}

void TfCaptura::BandaLida(const QString& banda) {
    // Read while another page is shown: the band is the validation page's business, and the clerk
    // sees it there, also when it waits its turn.
    const bool outraPagina = PageControl1->currentWidget() != tbsCapturar;
    if (outraPagina) PageControl1->setCurrentWidget(tbsCapturar);
    registrador_->PorNaFila({banda, outraPagina});
    TomarBandaDaFila();
}

void TfCaptura::TomarBanda(const Registrador::BandaNaFila& lida) {
    const bool outraPagina = PageControl1->currentWidget() != tbsCapturar;
    if (outraPagina) PageControl1->setCurrentWidget(tbsCapturar);
    // The clerk did not see the value and issuer it would be recorded with: with recording on it
    // waits for the clerk to check them.
    const bool conferir = (lida.outraPagina || outraPagina) && tbsLeitor->cbGravar->currentIndex() == 0;
    if (tbsCapturar->ReceberBanda(lida.banda, conferir) == PaginaValidacao::Leitura::Invalida)
        QApplication::alert(this); // as a rejection does, for a clerk working in another program
}

void TfCaptura::TomarBandaDaFila() {
    // With recording on, a band shown and not yet recorded is a cheque in hand: the next one waits
    // its turn rather than take its place; the bands read meanwhile follow in the order read.
    while (registrador_->TemNaFila() &&
           !(tbsLeitor->cbGravar->currentIndex() == 0 && tbsCapturar->TemBandaPorGravar()))
        TomarBanda(registrador_->TirarDaFila());
}
