#include "app/PaginaValidacao.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Aparencia.h"
#include "app/Falhas.h"
#include "app/ajuda/Ajuda.h"
#include "cadastro/Armazenamento.h"
#include "cadastro/NomesDosBancos.h"
#include "cadastro/Registro.h"
#include "controls/DataEdit.h"
#include "controls/DrovLinkLabel.h"
#include "controls/FocoDaJanela.h"
#include "controls/SemCaracteresDeControle.h"
#include "controls/ValorEdit.h"
#include "lib/Errors.h"

using morvane::FocusLineEdit;
using morvane::LinhaSuperior;

namespace {

// "<", 8 digits, ">", 10 digits, "<", 12 digits, ":", every digit optional, a blank in each
// unfilled position. The separators are escaped: unescaped "<" and ">" switch letter case.
const QString MascaraManual = QStringLiteral("\\<99999999\\>9999999999\\<999999999999\\:; ");

const QString StatusVaziaInicial = QStringLiteral("Banda Magnética VAZIA !");
const QString StatusVazia = QStringLiteral("Banda Magnética VAZIA!");
const QString StatusInvalida = QString::fromUtf8(morvane::cadastro::kBandaInvalida);
// A band read while the clerk types the cheque's data: Enter (leaving those fields) records it.
const QString StatusEsperando = QStringLiteral("Banda lida: tecle Enter");
const QString StatusConferindo = QStringLiteral("Banda lida: confira valor e emitente e tecle Enter");

} // namespace

PaginaValidacao::PaginaValidacao(Julgamento julga, QWidget* parent)
    : QWidget(parent), julga_(std::move(julga)) {
    using namespace morvane;
    setObjectName(QStringLiteral("tbsCapturar"));

    grpValor = new QGroupBox(QStringLiteral("Valor e Data de depósito"), this);
    grpValor->setObjectName(QStringLiteral("grpValor"));
    grpValor->setGeometry(0, 5, 353, 92);
    TituloNaMoldura(grpValor);
    eValor = new ValorEdit(grpValor);
    eValor->setObjectName(QStringLiteral("eValor"));
    eValor->setGeometry(8, 17, 121, 21);
    eDeposito = new DataEdit(grpValor);
    eDeposito->setObjectName(QStringLiteral("eDeposito"));
    eDeposito->setGeometry(208, 16, 121, 21);
    Rotulo(grpValor, "Label20", QStringLiteral("Emitente:"), 8, 48);
    edEmitente = new FocusLineEdit(grpValor);
    edEmitente->setObjectName(QStringLiteral("edEmitente"));
    edEmitente->setGeometry(8, 64, 337, 21);
    edEmitente->setMaxLength(60);
    // A paste must not bring a line break or tab along: the slip would drop it from the issuer.
    edEmitente->setValidator(new morvane::SemCaracteresDeControle(edEmitente));
    edEmitente->SelecionarAoEntrar(true);

    Rotulo(this, "Label2", QStringLiteral("Banda Magnética do cheque"), 9, 119);
    eCMC7 = new FocusLineEdit(this);
    eCMC7->setObjectName(QStringLiteral("eCMC7"));
    eCMC7->setGeometry(8, 132, 337, 24);
    eCMC7->setFont(Fonte(13, true));
    Pintar(eCMC7, QPalette::Text, Marinho);
    // Whatever the band held is selected first; entering then empties the field (eCMC7Enter).
    eCMC7->SelecionarAoEntrar(true);
    lblStatus = new QLabel(StatusVaziaInicial, this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // Two lines for the longest status (a band held for checking), above the upper line's captions.
    lblStatus->setGeometry(8, 156, 177, 32);
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus->setFont(Fonte(13, true));
    Pintar(lblStatus, QPalette::WindowText, Vermelho);
    lblRegistrado = new QLabel(this);
    lblRegistrado->setObjectName(QStringLiteral("lblRegistrado"));
    lblRegistrado->setGeometry(188, 156, 165, 28);
    lblRegistrado->setFont(Fonte(10, true));
    lblRegistrado->setWordWrap(true);
    lblRegistrado->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Pintar(lblRegistrado, QPalette::WindowText, QColor(176, 80, 0));
    lblRegistrado->hide();
    lblNomeDoBanco = new QLabel(this);
    lblNomeDoBanco->setObjectName(QStringLiteral("lblNomeDoBanco"));
    lblNomeDoBanco->setGeometry(49, 218, 304, 15);
    lblNomeDoBanco->setFont(Fonte(8, false));
    lblDevolvidos = new QLabel(this);
    lblDevolvidos->setObjectName(QStringLiteral("lblDevolvidos"));
    lblDevolvidos->setGeometry(0, 264, 308, 28);
    lblDevolvidos->setFont(Fonte(8, true));
    lblDevolvidos->setWordWrap(true);
    lblDevolvidos->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Pintar(lblDevolvidos, QPalette::WindowText, Vermelho);
    lblDevolvidos->hide();

    struct Campo {
        const char* rotulo;
        const char* legenda;
        int xRotulo;
        const char* nome;
        QRect lugar;
        int largura;
        bool digito;
        FocusLineEdit** destino;
    };
    const Campo campos[] = {
        {"Label7", "Compe", 10, "eCompe", {11, 197, 32, 21}, LarguraCompe, false, &eCompe},
        {"Label8", "Banco", 49, "eBanco", {49, 197, 32, 21}, LarguraBanco, false, &eBanco},
        {"Label9", "Agência", 85, "eAgencia", {85, 197, 39, 21}, LarguraAgencia, false, &eAgencia},
        {"Label10", "C1", 131, "eC1", {131, 197, 14, 21}, LarguraC1, true, &eC1},
        {"Label11", "Conta", 157, "eConta", {156, 197, 84, 21}, LarguraConta, false, &eConta},
        {"Label12", "C2", 243, "eC2", {243, 197, 16, 21}, LarguraC2, true, &eC2},
        {"Label13", "Cheque", 270, "eCheque", {269, 197, 52, 21}, LarguraCheque, false, &eCheque},
        {"Label14", "C3", 327, "eC3", {327, 197, 14, 21}, LarguraC3, true, &eC3},
    };
    for (const Campo& c : campos) {
        Rotulo(this, c.rotulo, QString::fromUtf8(c.legenda), c.xRotulo, 184);
        auto* campo = new FocusLineEdit(this);
        campo->setObjectName(QLatin1String(c.nome));
        campo->setGeometry(c.lugar);
        campo->setFont(Fonte(11, true));
        Pintar(campo, QPalette::Text, c.digito ? Vermelho : Azul);
        // Optional digit positions, "_" where nothing is typed; the text is the digits alone.
        campo->setInputMask(QString(c.largura, u'9') + QStringLiteral(";_"));
        campo->setFocusPolicy(Qt::ClickFocus);
        campo->setTextMargins(-2, 0, -2, 0);
        if (c.digito) campo->setText(QStringLiteral("0"));
        *c.destino = campo;
    }

    btProximo = new FocusPushButton(Figura("proximo"), QStringLiteral("&Próximo"), this);
    btProximo->setObjectName(QStringLiteral("btProximo"));
    btProximo->setGeometry(80, 234, 80, 30);
    btSair = new QPushButton(Figura("sair"), QStringLiteral("&Sair"), this);
    btSair->setObjectName(QStringLiteral("btSair"));
    btSair->setGeometry(200, 234, 80, 30);
    for (QPushButton* b : {static_cast<QPushButton*>(btProximo), btSair}) {
        b->setIconSize(QSize(24, 24));
        b->setAutoDefault(false);
    }

    Rotulo(this, "Label17", QStringLiteral("Versão 1.04"), 144, 280);
    btAjuda = new QToolButton(this);
    btAjuda->setObjectName(QStringLiteral("btAjuda"));
    btAjuda->setGeometry(312, 281, 40, 30);
    btAjuda->setIcon(Figura("ajuda"));
    btAjuda->setIconSize(QSize(24, 24));
    btAjuda->setAutoRaise(true);
    btAjuda->setFocusPolicy(Qt::NoFocus);
    btAjuda->setToolTip(QStringLiteral("Ajuda"));

    auto* DrovLinkLabel2 = new TDrovLinkLabel(this);
    DrovLinkLabel2->setObjectName(QStringLiteral("DrovLinkLabel2"));
    QFont fonteLink = Fonte(13);
    fonteLink.setUnderline(true);
    DrovLinkLabel2->setFont(fonteLink);
    DrovLinkLabel2->setURL(TDrovLinkLabel::EnderecoPadrao);
    DrovLinkLabel2->setGeometry(101, 293, 148, 16);
    AoMenosOTexto(DrovLinkLabel2);

    // The status bar lies along the bottom edge of the page whatever its height.
    auto* StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(19);
    pnlStatusLeitor = new QLabel(QStringLiteral("Leitor de Cheques"), StatusBar1);
    // 95 pixels, or what its caption needs in a wider face.
    pnlStatusLeitor->setMinimumWidth(95);
    pnlStatusLinha = new QLabel(StatusBar1);
    pnlStatusCadastro = new QLabel(QStringLiteral("Somente leitura"), StatusBar1);
    pnlStatusCadastro->setObjectName(QStringLiteral("pnlStatusCadastro"));
    pnlStatusCadastro->setFont(Fonte(11, true));
    Pintar(pnlStatusCadastro, QPalette::WindowText, Vermelho);
    pnlStatusCadastro->setToolTip(
        QStringLiteral("O cadastro de cheques está somente para leitura: os cheques não são gravados."));
    pnlStatusCadastro->hide();
    pnlStatusPasta = new QLabel(QStringLiteral("Pasta sem resposta"), StatusBar1);
    pnlStatusPasta->setObjectName(QStringLiteral("pnlStatusPasta"));
    pnlStatusPasta->setFont(Fonte(11, true));
    Pintar(pnlStatusPasta, QPalette::WindowText, Vermelho);
    pnlStatusPasta->hide();
    for (QLabel* painel : {pnlStatusLeitor, pnlStatusLinha, pnlStatusCadastro, pnlStatusPasta})
        painel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(pnlStatusLeitor);
    StatusBar1->addWidget(pnlStatusLinha, 1);
    StatusBar1->addWidget(pnlStatusCadastro);
    StatusBar1->addWidget(pnlStatusPasta);
    // The controls keep their places among themselves, centred when the window grows.
    Centralizar(this, QSize(387, 344 - 19), StatusBar1);

    Ligar(eCMC7->Foco(), &FocusNotice::entered, this, &PaginaValidacao::eCMC7Enter);
    Ligar(eCMC7->Foco(), &FocusNotice::left, this, &PaginaValidacao::eCMC7Exit);
    for (FocusLineEdit* campo : {eCompe, eBanco, eAgencia, eConta, eCheque})
        connect(campo->Foco(), &FocusNotice::left, this,
                [this, campo] { Protegido([&] { eCompeExit(campo); }); });
    Ligar(btAjuda, &QToolButton::clicked, this, &PaginaValidacao::btAjudaClick);
    for (QWidget* campo : std::initializer_list<QWidget*>{eValor, eDeposito, edEmitente})
        campo->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* novo) { Protegido([&] { FocoMudou(novo); }); });
}

// The application's focus notice outlives the page: its fields, destroyed after this class's part,
// give up the focus as they go, and the notice would reach a page that is no longer one.
PaginaValidacao::~PaginaValidacao() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

bool PaginaValidacao::eventFilter(QObject* objeto, QEvent* evento) {
    // What the clerk types into the cheque's data, not what the program or a drop-down puts there.
    if (evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if ((!tecla->text().isEmpty() && tecla->text().at(0).isPrint()) ||
            tecla->key() == Qt::Key_Backspace || tecla->key() == Qt::Key_Delete)
            digitou_ = true;
    }
    return QWidget::eventFilter(objeto, evento);
}

QList<QWidget*> PaginaValidacao::OrdemDeTabulacao() const {
    return {eValor, eDeposito, edEmitente, eCMC7,   eCompe, eBanco,    eAgencia,
            eC1,    eConta,    eC2,        eCheque, eC3,    btProximo, btSair};
}

// ---- Handlers -----------------------------------------------------------------------

void PaginaValidacao::eCMC7Enter() {
    // A band held for the clerk's typing is the cheque being finished: Enter from the issuer
    // passes through here on its way to the Next button (FocoMudou).
    if (esperando_) return;
    porGravar_ = conferindo_ = false;
    bandaDaLinha_.reset();
    eCMC7->setText(QString());
    EsconderAvisoDeRegistrado();
    emit BandaEsvaziada();
    // Typing starts at the first position: under the mask the cursor would otherwise sit
    // after the last blank, where nothing can be typed.
    eCMC7->home(false);
}

void PaginaValidacao::eCMC7Exit() {
    const QString texto = TextoBanda();
    if (texto.isEmpty() || texto == TextoBandaVazia) return;
    if (const morvane::cadastro::BandaJulgada banda = Julgar(); banda.valida) {
        // Filled already from this band (the reader's): the clerk's corrections stay.
        if (!CamposDe(banda)) PreencherCampos(banda);
        return;
    }
    LimparCampos();
    lblStatus->setText(StatusInvalida);
    // Taken back at once, from inside the exit: the control the clerk was moving to never
    // gets the focus, so its enter handler (recording, for the Next button) does not run.
    morvane::MoverFoco(eCMC7);
}

void PaginaValidacao::eCompeExit(QObject* campo) {
    using morvane::CampoEditavel;
    CampoEditavel qual = CampoEditavel::Compe;
    if (campo == eBanco) qual = CampoEditavel::Banco;
    if (campo == eAgencia) qual = CampoEditavel::Agencia;
    if (campo == eConta) qual = CampoEditavel::Conta;
    if (campo == eCheque) qual = CampoEditavel::Cheque;
    LinhaSuperior linha = LinhaDosCampos();
    morvane::SaidaDeCampo(linha, qual);
    MostrarLinha(linha);
}

void PaginaValidacao::btAjudaClick() {
    // The program's own help window, at its contents: no help file in the current folder that
    // nothing on this desktop would open.
    try {
        morvane::ajuda::MostrarAjuda(this, morvane::ajuda::EnderecoDoSumario());
    } catch (const std::exception& e) {
        morvane::Mensagens().mensagem(morvane::MensagemDe(e));
    }
}

// ---- Routines -----------------------------------------------------------------------

QString PaginaValidacao::TextoBanda() const {
    // Under the mask the display text is the band with its literals and blanks; without it
    // the two texts are the same.
    return eCMC7->displayText();
}

void PaginaValidacao::UsarMascaraManual(bool manual) {
    eCMC7->setInputMask(manual ? MascaraManual : QString());
}

QString PaginaValidacao::TextoPainel(int indice) const {
    return indice == 0 ? pnlStatusLeitor->text() : pnlStatusLinha->text();
}

void PaginaValidacao::EscreverStatus(const QString& texto) {
    pnlStatusLinha->setText(texto);
}

void PaginaValidacao::MostrarCadastroSomenteLeitura(bool somenteLeitura) {
    pnlStatusCadastro->setVisible(somenteLeitura);
}

void PaginaValidacao::MostrarPastaSemResposta(const QString& aviso) {
    pnlStatusPasta->setToolTip(aviso);
    pnlStatusPasta->setVisible(!aviso.isEmpty());
}

void PaginaValidacao::IrParaOInicio() {
    if (!grpValor->isHidden())
        morvane::MoverFoco(eValor);
    else
        morvane::MoverFoco(eCMC7);
}

void PaginaValidacao::ProximoCheque() {
    esperando_ = porGravar_ = conferindo_ = digitou_ = false;
    bandaDaLinha_.reset();
    eCMC7->setText(QString());
    lblStatus->setText(StatusVazia);
    IrParaOInicio();
}

void PaginaValidacao::MostrarLeitura(const QString& texto, bool inicio) {
    // Under the manual-entry mask the field keeps what the clerk types; a band still to be
    // recorded stays in view until it is.
    if (ComMascaraManual() || esperando_ || porGravar_) return;
    if (inicio) LimparCampos();
    eCMC7->setText(texto);
}

PaginaValidacao::Leitura PaginaValidacao::ReceberBanda(const QString& banda, bool conferir) {
    esperando_ = porGravar_ = conferindo_ = false;
    eCMC7->setText(banda);
    // Judged here once: the steps after take this value while the field shows the band.
    const morvane::cadastro::BandaJulgada julgada = julga_(TextoBanda().toStdString());
    if (!julgada.valida) {
        LimparCampos();
        lblStatus->setText(StatusInvalida);
        return Leitura::Invalida;
    }
    PreencherCampos(julgada);
    porGravar_ = true;
    if (conferir) {
        // Set before the focus moves, so that the Next button's entry does not record it.
        conferindo_ = true;
        lblStatus->setText(StatusConferindo);
        IrParaProximo();
        return Leitura::Conferindo;
    }
    // Recording now would take a half-typed value or issuer, and the rest of it would land in the
    // next cheque: the band waits until the clerk leaves those fields, as Enter does.
    if (Digitando()) {
        esperando_ = true;
        lblStatus->setText(StatusEsperando);
        return Leitura::Esperando;
    }
    IrParaProximo();
    return Leitura::Seguiu;
}

void PaginaValidacao::MostrarRejeicao() {
    esperando_ = porGravar_ = conferindo_ = false;
    eCMC7->setText(QString());
    LimparCampos();
}

bool PaginaValidacao::Digitando() const {
    if (!digitou_ || grpValor->isHidden()) return false;
    const QWidget* foco = QApplication::focusWidget();
    if (!foco || foco->window() != window()) foco = window()->focusWidget();
    return foco && grpValor->isAncestorOf(foco);
}

void PaginaValidacao::FocoMudou(QWidget* novo) {
    // The clerk goes to correct the value, date or issuer of a band held for checking: leaving
    // those fields then goes on as for a band read while typing, and Enter records as ever.
    if (conferindo_ && novo && grpValor->isAncestorOf(novo)) {
        conferindo_ = false;
        esperando_ = true;
        return;
    }
    if (!esperando_ || !novo || !isAncestorOf(novo) || grpValor->isAncestorOf(novo)) return;
    esperando_ = false;
    IrParaProximo();
}

bool PaginaValidacao::ComMascaraManual() const {
    return !eCMC7->inputMask().isEmpty();
}

morvane::cadastro::BandaJulgada PaginaValidacao::Julgar() {
    const std::string texto = TextoBanda().toStdString();
    if (bandaDaLinha_ && bandaDaLinha_->texto == texto) return *bandaDaLinha_;
    return julga_(texto);
}

morvane::cadastro::BandaJulgada PaginaValidacao::BandaDoCampo() {
    return Julgar();
}

bool PaginaValidacao::CamposDe(const morvane::cadastro::BandaJulgada& banda) const {
    return bandaDaLinha_ && (bandaDaLinha_->texto == banda.texto ||
                             (!banda.digitos.empty() && bandaDaLinha_->digitos == banda.digitos));
}

PaginaValidacao::Cheque PaginaValidacao::DadosDoCheque() {
    eValor->interpretText();
    morvane::cadastro::BandaJulgada banda = Julgar();
    // The fields with the clerk's corrections when they are this band's; the band's own line when they
    // show another band's.
    const bool dosCampos = CamposDe(banda);
    const LinhaSuperior linha = dosCampos ? LinhaDosCampos() : banda.linha;
    const uint32_t linhaNoRegistro = dosCampos ? registrado_.linha : 0;
    return {std::move(banda),         linhaNoRegistro,   linha, eValor->value(), eDeposito->date(),
            eDeposito->displayText(), edEmitente->text()};
}

void PaginaValidacao::DefinirDeposito(const QDate& data) {
    eDeposito->setDate(data);
}

void PaginaValidacao::HabilitarDeposito(bool habilitado) {
    eDeposito->setEnabled(habilitado);
}

void PaginaValidacao::MostrarValor(bool mostrar) {
    grpValor->setVisible(mostrar);
}

void PaginaValidacao::LegendaDoProximo(const QString& legenda) {
    btProximo->setText(legenda);
}

void PaginaValidacao::ClicarProximo() {
    btProximo->click();
}

void PaginaValidacao::IrParaProximo() {
    // The focus of the window, also while the clerk works in another program: a band read then
    // is validated and recorded at once, not when the clerk next clicks into the window.
    const bool jaNoProximo = morvane::TemFoco(btProximo);
    if (!jaNoProximo && (!btProximo->isVisible() || !btProximo->isEnabled()))
        throw morvane::Error("Cannot focus a disabled or invisible window");
    // Leaving the band field fills the upper line of a valid band. A band that comes while
    // another control has the focus never leaves the field, and the Next button would record
    // it with the previous cheque's upper line: it is filled here instead.
    if (!morvane::TemFoco(eCMC7) && !(bandaDaLinha_ && bandaDaLinha_->texto == TextoBanda().toStdString()))
        if (const morvane::cadastro::BandaJulgada banda = Julgar(); banda.valida && !CamposDe(banda))
            PreencherCampos(banda);
    if (!jaNoProximo) morvane::MoverFoco(btProximo);
}

void PaginaValidacao::UsarBuscaDeRegistrado(
    std::function<morvane::cadastro::ChequeNoRegistro(const morvane::cadastro::BandaJulgada& banda)> busca) {
    buscaDeRegistrado_ = std::move(busca);
}

void PaginaValidacao::EsconderAvisoDeRegistrado() {
    lblRegistrado->clear();
    lblRegistrado->hide();
    lblDevolvidos->clear();
    lblDevolvidos->hide();
    lblNomeDoBanco->clear();
    fichaMostrada_ = {};
}

void PaginaValidacao::UsarFichaDaConta(
    std::function<morvane::cadastro::FichaDaConta(const std::string&, const std::string&, const std::string&)>
        busca) {
    buscaDaFicha_ = std::move(busca);
}

void PaginaValidacao::MostrarFichaDaConta() {
    const std::string banco = eBanco->text().toStdString();
    const QString nome = QString::fromStdString(std::string(morvane::cadastro::NomeCurtoDoBanco(banco)));
    lblNomeDoBanco->setText(nome.isEmpty() ? QString()
                                           : QStringLiteral("Banco %1: %2").arg(eBanco->text(), nome));
    lblDevolvidos->clear();
    lblDevolvidos->hide();
    fichaMostrada_ = {};
    fichaMostrada_.banco = banco;
    fichaMostrada_.agencia = eAgencia->text().toStdString();
    fichaMostrada_.conta = eConta->text().toStdString();
    if (!buscaDaFicha_) return;
    // An aid, as the notice of a band recorded before: a register that cannot be read now leaves it off.
    morvane::cadastro::FichaDaConta ficha;
    try {
        ficha = buscaDaFicha_(banco, fichaMostrada_.agencia, fichaMostrada_.conta);
    } catch (const std::exception&) {
        return;
    }
    fichaMostrada_.devolucoes = ficha.devolucoes;
    MostrarAvisoDaConta(QString::fromStdString(morvane::cadastro::AvisoDaConta(ficha)));
    const QString ultimo = QString::fromStdString(ficha.ultimoEmitente);
    const QString agora = edEmitente->text();
    if (!ultimo.isEmpty() && (agora.isEmpty() || agora == emitentePreenchido_)) {
        edEmitente->setText(ultimo);
        emitentePreenchido_ = ultimo;
    }
}

void PaginaValidacao::MostrarAvisoDaConta(const QString& aviso) {
    lblDevolvidos->setText(aviso);
    lblDevolvidos->setToolTip(aviso);
    lblDevolvidos->setVisible(!aviso.isEmpty());
}

void PaginaValidacao::AcrescentarDevolucoesDeOutrasFiliais(
    const std::string& banco, const std::string& agencia, const std::string& conta,
    const std::vector<morvane::cadastro::DevolucaoDeOutraFilial>& outras) {
    // An answer for an account no longer shown (another band, or none) is of no use.
    if (outras.empty() || fichaMostrada_.banco.empty() || fichaMostrada_.banco != banco ||
        fichaMostrada_.agencia != agencia || fichaMostrada_.conta != conta)
        return;
    MostrarAvisoDaConta(QString::fromStdString(morvane::cadastro::AvisoDaConta(fichaMostrada_, outras)));
}

void PaginaValidacao::LimparCampos() {
    EsconderAvisoDeRegistrado();
    bandaDaLinha_.reset();
    for (QLineEdit* campo : {eCompe, eBanco, eAgencia, eC1, eConta, eC2, eCheque, eC3})
        campo->setText(QString());
}

void PaginaValidacao::PreencherCampos(const morvane::cadastro::BandaJulgada& banda) {
    MostrarLinha(banda.linha);
    bandaDaLinha_ = banda;
    registrado_ = {};
    // Neither a band left invalid before nor an empty field is what the clerk now sees: the band
    // stands in the field, valid, until it is recorded or passed over (which says the field is empty
    // again), also when recording it fails.
    lblStatus->clear();
    // Every valid band, by whatever road it came, is looked up once here. The notice is an aid: a
    // register that cannot be read now leaves it off and the cheque goes on as the clerk wants.
    if (buscaDeRegistrado_) try {
            registrado_ = buscaDeRegistrado_(banda);
        } catch (const std::exception&) {
        }
    const QString aviso = QString::fromStdString(registrado_.aviso);
    lblRegistrado->setText(aviso);
    lblRegistrado->setVisible(!aviso.isEmpty());
    MostrarFichaDaConta();
}

LinhaSuperior PaginaValidacao::LinhaDosCampos() const {
    // The fields take digits alone (their masks): the same text in UTF-8 and in the band's code page.
    const auto t = [](const QLineEdit* campo) { return campo->text().toStdString(); };
    return {t(eCompe), t(eBanco), t(eAgencia), t(eC1), t(eConta), t(eC2), t(eCheque), t(eC3)};
}

void PaginaValidacao::MostrarLinha(const LinhaSuperior& linha) {
    const auto poe = [](QLineEdit* campo, const std::string& texto) {
        campo->setText(QString::fromStdString(texto));
    };
    poe(eCompe, linha.compe);
    poe(eBanco, linha.banco);
    poe(eAgencia, linha.agencia);
    poe(eC1, linha.c1);
    poe(eConta, linha.conta);
    poe(eC2, linha.c2);
    poe(eCheque, linha.cheque);
    poe(eC3, linha.c3);
}
