#include "app/Captura.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "app/Falhas.h"
#include "cmc7/CMC7Lib.h"
#include "controls/DataEdit.h"
#include "controls/DrovLinkLabel.h"
#include "controls/FocusNotice.h"
#include "controls/ValorEdit.h"
#include "data/Dataset.h"
#include "data/Registro.h"
#include "data/RegrasBanco.h"
#include "data/Tables.h"
#include "lib/Biblioteca.h"
#include "lib/TextoAnsi.h"

// Resources live in the static library: they must be registered by name, outside any namespace.
static void RegistrarRecursos() {
    Q_INIT_RESOURCE(morvane);
}

using morvane::FocusLineEdit;
using morvane::LinhaSuperior;

const QString TfCaptura::TextoBandaVazia = QStringLiteral("<        >          <            :");

namespace {

// "<", 8 digits, ">", 10 digits, "<", 12 digits, ":", every digit optional, a blank in each
// unfilled position. The separators are escaped: unescaped "<" and ">" switch letter case.
const QString MascaraManual = QStringLiteral("\\<99999999\\>9999999999\\<999999999999\\:; ");

const QString StatusVaziaInicial = QStringLiteral("Banda Magnética VAZIA !");
const QString StatusVazia = QStringLiteral("Banda Magnética VAZIA!");
const QString StatusInvalida = QStringLiteral("Banda Magnética Inválida !");

const QColor Marinho(0, 0, 128);
const QColor Vermelho(255, 0, 0);
const QColor Azul(0, 0, 255);

// The window's typeface: the classic Windows dialog font where it exists, a plain sans face
// of similar width elsewhere.
QFont Fonte(int pixels, bool negrito = false) {
    static const bool substituida = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Arial")});
        return true;
    }();
    (void)substituida;
    QFont fonte(QStringLiteral("MS Sans Serif"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPixelSize(pixels);
    fonte.setBold(negrito);
    // The common Linux fallback is much wider than the Windows face: its condensed cut
    // keeps the captions inside the places the layout gives them.
    if (QFontInfo(fonte).family().startsWith(QLatin1String("DejaVu"))) fonte.setStretch(QFont::Condensed);
    return fonte;
}

void Pintar(QWidget* w, QPalette::ColorRole papel, const QColor& cor) {
    QPalette p = w->palette();
    p.setColor(papel, cor);
    w->setPalette(p);
}

QLabel* Rotulo(QWidget* pai, const char* nome, const QString& texto, int x, int y) {
    auto* rotulo = new QLabel(texto, pai);
    rotulo->setObjectName(QLatin1String(nome));
    rotulo->move(x, y);
    rotulo->adjustSize();
    return rotulo;
}

QComboBox* Lista(QWidget* pai, const char* nome, const QStringList& itens, int indice, QRect lugar) {
    auto* lista = new QComboBox(pai);
    lista->setObjectName(QLatin1String(nome));
    lista->addItems(itens);
    lista->setCurrentIndex(indice);
    lista->setGeometry(lugar);
    return lista;
}

QFrame* Painel(QWidget* pai, const char* nome) {
    auto* painel = new QFrame(pai);
    painel->setObjectName(QLatin1String(nome));
    painel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return painel;
}

QPixmap Figura(const char* nome) {
    return QPixmap(QStringLiteral(":/figuras/%1.xpm").arg(QLatin1String(nome)));
}

bool EhEnter(const QKeyEvent* tecla) {
    // Ctrl+Enter is a line feed and Alt+Enter no character at all: only a plain Enter is a
    // carriage return.
    return (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
           !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

QString Texto(std::string_view ansi) {
    return QString::fromStdString(morvane::DeAnsi(ansi));
}
std::string Ansi(const QString& texto) {
    return morvane::ParaAnsi(texto.toStdString());
}

} // namespace

TfCaptura::TfCaptura(const QString& pastaDados, QWidget* parent)
    : QWidget(parent), pastaDados_(pastaDados), tbCheques(morvane::data::makeChequesTable()),
      tbBancos(morvane::data::makeBancosTable()) {
    RegistrarRecursos();
    setObjectName(QStringLiteral("fCaptura"));
    setWindowTitle(QStringLiteral("Morvane - validação de cheques"));
    setFont(Fonte(11));
    resize(395, 372);
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - QPoint(395 / 2, 372 / 2));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFont(Fonte(11));
    Pintar(PageControl1, QPalette::WindowText, Qt::black);
    auto* janela = new QVBoxLayout(this);
    janela->setContentsMargins(0, 0, 0, 0);
    janela->addWidget(PageControl1);

    auto pagina = [this](const char* nome, const QString& titulo) {
        auto* p = new QWidget(PageControl1);
        p->setObjectName(QLatin1String(nome));
        PageControl1->addTab(p, titulo);
        return p;
    };
    tbsCapturar = pagina("tbsCapturar", QStringLiteral("&Validação"));
    tbsCheques = pagina("tbsCheques", QStringLiteral("C&heques"));
    tbsBancos = pagina("tbsBancos", QStringLiteral("&Bancos"));
    tbsLeitor = pagina("tbsLeitor", QStringLiteral("&Configurar"));
    // The register and banks pages get their grids from the data pages.
    new QVBoxLayout(tbsCheques);
    new QVBoxLayout(tbsBancos);

    CriarPaginaValidacao();
    CriarPaginaConfiguracao();
    DefinirOrdemDeTabulacao();
    LigarLeitor();
    PageControl1->setCurrentWidget(tbsCapturar);

    // Key preview: the window sees every key of its controls before they do.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* novo) { morvane::Protegido([&] { FocoMudou(novo); }); });

    morvane::Protegido([this] { FormCreate(); });
    // The option lists report the clerk's own choices only, so reading the settings into
    // them never runs their handlers.
    LigarHandlers();
}

TfCaptura::~TfCaptura() {
    qApp->removeEventFilter(this);
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The controls go before the tables: the grids of the register and banks pages are bound
    // to tbCheques and tbBancos and let go of them as they are destroyed.
    delete PageControl1;
}

void TfCaptura::CriarPaginaValidacao() {
    QWidget* p = tbsCapturar;

    grpValor = new QGroupBox(QStringLiteral("Valor e Data de depósito"), p);
    grpValor->setObjectName(QStringLiteral("grpValor"));
    grpValor->setGeometry(0, 5, 353, 92);
    eValor = new morvane::ValorEdit(grpValor);
    eValor->setObjectName(QStringLiteral("eValor"));
    eValor->setGeometry(8, 17, 121, 21);
    eDeposito = new morvane::DataEdit(grpValor);
    eDeposito->setObjectName(QStringLiteral("eDeposito"));
    eDeposito->setGeometry(208, 16, 121, 21);
    Label20 = Rotulo(grpValor, "Label20", QStringLiteral("Emitente:"), 8, 48);
    edEmitente = new QLineEdit(grpValor);
    edEmitente->setObjectName(QStringLiteral("edEmitente"));
    edEmitente->setGeometry(8, 64, 337, 21);
    edEmitente->setMaxLength(60);

    Label2 = Rotulo(p, "Label2", QStringLiteral("Banda Magnética do cheque"), 9, 119);
    eCMC7 = new FocusLineEdit(p);
    eCMC7->setObjectName(QStringLiteral("eCMC7"));
    eCMC7->setGeometry(8, 132, 337, 24);
    eCMC7->setFont(Fonte(13, true));
    Pintar(eCMC7, QPalette::Text, Marinho);
    lblStatus = new QLabel(StatusVaziaInicial, p);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(8, 156, 177, 16);
    lblStatus->setFont(Fonte(13, true));
    Pintar(lblStatus, QPalette::WindowText, Vermelho);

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
    QLabel* rotulos[8];
    const Campo campos[] = {
        {"Label7", "Compe", 10, "eCompe", {11, 197, 32, 21}, morvane::LarguraCompe, false, &eCompe},
        {"Label8", "Banco", 49, "eBanco", {49, 197, 32, 21}, morvane::LarguraBanco, false, &eBanco},
        {"Label9", "Agência", 85, "eAgencia", {85, 197, 39, 21}, morvane::LarguraAgencia, false, &eAgencia},
        {"Label10", "C1", 131, "eC1", {131, 197, 14, 21}, morvane::LarguraC1, true, &eC1},
        {"Label11", "Conta", 157, "eConta", {156, 197, 84, 21}, morvane::LarguraConta, false, &eConta},
        {"Label12", "C2", 243, "eC2", {243, 197, 16, 21}, morvane::LarguraC2, true, &eC2},
        {"Label13", "Cheque", 270, "eCheque", {269, 197, 52, 21}, morvane::LarguraCheque, false, &eCheque},
        {"Label14", "C3", 327, "eC3", {327, 197, 14, 21}, morvane::LarguraC3, true, &eC3},
    };
    int i = 0;
    for (const Campo& c : campos) {
        rotulos[i++] = Rotulo(p, c.rotulo, QString::fromUtf8(c.legenda), c.xRotulo, 184);
        auto* campo = new FocusLineEdit(p);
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
    Label7 = rotulos[0];
    Label8 = rotulos[1];
    Label9 = rotulos[2];
    Label10 = rotulos[3];
    Label11 = rotulos[4];
    Label12 = rotulos[5];
    Label13 = rotulos[6];
    Label14 = rotulos[7];

    btProximo = new morvane::FocusPushButton(QIcon(Figura("proximo")), QStringLiteral("&Próximo"), p);
    btProximo->setObjectName(QStringLiteral("btProximo"));
    btProximo->setGeometry(80, 234, 80, 30);
    btSair = new QPushButton(QIcon(Figura("sair")), QStringLiteral("&Sair"), p);
    btSair->setObjectName(QStringLiteral("btSair"));
    btSair->setGeometry(200, 234, 80, 30);
    for (QPushButton* b : {static_cast<QPushButton*>(btProximo), btSair}) {
        b->setIconSize(QSize(24, 24));
        b->setAutoDefault(false);
    }

    Label17 = Rotulo(p, "Label17", QStringLiteral("Versão 1.04"), 144, 280);
    btAjuda = new QToolButton(p);
    btAjuda->setObjectName(QStringLiteral("btAjuda"));
    btAjuda->setGeometry(312, 281, 40, 30);
    btAjuda->setIcon(QIcon(Figura("ajuda")));
    btAjuda->setIconSize(QSize(24, 24));
    btAjuda->setAutoRaise(true);
    btAjuda->setFocusPolicy(Qt::NoFocus);
    btAjuda->setToolTip(QStringLiteral("Ajuda"));

    DrovLinkLabel2 = new TDrovLinkLabel(p);
    DrovLinkLabel2->setObjectName(QStringLiteral("DrovLinkLabel2"));
    QFont fonteLink = Fonte(13);
    fonteLink.setUnderline(true);
    DrovLinkLabel2->setFont(fonteLink);
    DrovLinkLabel2->setURL(TDrovLinkLabel::EnderecoPadrao);
    DrovLinkLabel2->setGeometry(101, 293, 148, 16);

    // The status bar lies along the bottom edge of the page whatever its height.
    StatusBar1 = new QStatusBar(p);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(19);
    pnlStatusLeitor = new QLabel(QStringLiteral("Leitor de Cheques"), StatusBar1);
    pnlStatusLeitor->setFixedWidth(95);
    pnlStatusLinha = new QLabel(StatusBar1);
    for (QLabel* painel : {pnlStatusLeitor, pnlStatusLinha})
        painel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(pnlStatusLeitor);
    StatusBar1->addWidget(pnlStatusLinha, 1);
    auto* rodape = new QVBoxLayout(p);
    rodape->setContentsMargins(0, 0, 0, 0);
    rodape->addStretch();
    rodape->addWidget(StatusBar1);
}

void TfCaptura::CriarPaginaConfiguracao() {
    QWidget* p = tbsLeitor;
    const QStringList simNao{QStringLiteral("SIM"), QStringLiteral("NÃO")};

    // Bands stacked from the top: the options, the port, then the line settings or the
    // advice to buy a reader in the place that is left. Hiding the port moves them up.
    Panel1 = Painel(p, "Panel1");
    Panel1->setGeometry(0, 0, 387, 225);
    auto* pilha = new QVBoxLayout(Panel1);
    pilha->setContentsMargins(1, 1, 1, 1);
    pilha->setSpacing(0);

    Panel2 = Painel(Panel1, "Panel2");
    Panel2->setFixedHeight(56);
    pilha->addWidget(Panel2);
    Label19 = Rotulo(Panel2, "Label19", QStringLiteral("Utilizar Leitor ?"), 6, 8);
    cbLeitor = Lista(Panel2, "cbLeitor", simNao, 0, {79, 4, 55, 21});
    Label16 = Rotulo(Panel2, "Label16", QStringLiteral("Gravar os Cheques ?"), 189, 6);
    cbGravar = Lista(Panel2, "cbGravar", simNao, 0, {291, 2, 55, 21});
    Label15 = Rotulo(Panel2, "Label15", QStringLiteral("Gravar sem Confirmação?"), 168, 28);
    cbGravarDireto = Lista(Panel2, "cbGravarDireto", simNao, 0, {290, 26, 55, 21});
    Label18 = Rotulo(Panel2, "Label18", QStringLiteral("Digitar Vencto?"), 5, 30);
    cbVencto = Lista(Panel2, "cbVencto", simNao, 0, {79, 28, 55, 21});

    grpLigado = new QGroupBox(QStringLiteral("Ligação do leitor:"), Panel1);
    grpLigado->setObjectName(QStringLiteral("grpLigado"));
    grpLigado->setFixedHeight(41);
    pilha->addWidget(grpLigado);
    Label1 = Rotulo(grpLigado, "Label1", QStringLiteral("Porta:"), 114, 17);
    QStringList portas{QStringLiteral("Teclado")};
    for (int n = 1; n <= 9; ++n)
        portas << QStringLiteral("Com%1").arg(n);
    cbPorta = Lista(grpLigado, "cbPorta", portas, 0, {145, 14, 70, 21});

    auto* resto = new QWidget(Panel1);
    auto* mesmoLugar = new QGridLayout(resto);
    mesmoLugar->setContentsMargins(0, 0, 0, 0);
    pilha->addWidget(resto, 1);

    pnlConf = Painel(resto, "pnlConf");
    mesmoLugar->addWidget(pnlConf, 0, 0);
    Label3 = Rotulo(pnlConf, "Label3", QStringLiteral("Velocidade:"), 87, 15);
    cbVelocidade =
        Lista(pnlConf, "cbVelocidade",
              {"150", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}, 4,
              {145, 11, 70, 21});
    Label4 = Rotulo(pnlConf, "Label4", QStringLiteral("Paridade:"), 100, 40);
    cbParidade = Lista(pnlConf, "cbParidade",
                       {QStringLiteral("Par"), QStringLiteral("Marca"), QStringLiteral("Nenhuma"),
                        QStringLiteral("Ímpar"), QStringLiteral("Espaço")},
                       3, {146, 36, 70, 21});
    Label5 = Rotulo(pnlConf, "Label5", QStringLiteral("DataBits:"), 101, 65);
    cbDataBits = Lista(pnlConf, "cbDataBits", {"5", "6", "7", "8"}, 2, {146, 61, 70, 21});
    Label6 = Rotulo(pnlConf, "Label6", QStringLiteral("StopBits:"), 102, 90);
    cbStopBits = Lista(pnlConf, "cbStopBits", {"1", "1.5", "2"}, 0, {146, 86, 70, 21});

    pnlComprar = Painel(resto, "pnlComprar");
    mesmoLugar->addWidget(pnlComprar, 0, 0);
    Memo1 = new QPlainTextEdit(pnlComprar);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(1, 1, 383, 110);
    Memo1->setFont(Fonte(11));
    Pintar(Memo1, QPalette::Text, Qt::black);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setTabChangesFocus(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(QStringList{
        QStringLiteral("A primeira verificação de segurança de um cheque é a leitura da banda"),
        QStringLiteral("magnética através de um Leitor,  então recomendo a utilização de um"),
        QStringLiteral("leitor de cheques junto com este programa. Fazendo isto você fará 2"),
        QStringLiteral("verificações importantes no cheque:"),
        QStringLiteral("1)Banda é realmente magnética ( Leitor de cheques )"),
        QStringLiteral("2)Banda é válida ( Este programa )"),
        QString(),
        QStringLiteral("COMPRE O LEITOR NA LOJA VIRTUAL ABAIXO:"),
    }
                            .join(u'\n'));
    DrovLinkLabel1 = new TDrovLinkLabel(pnlComprar);
    DrovLinkLabel1->setObjectName(QStringLiteral("DrovLinkLabel1"));
    QFont fonteLink = Fonte(11, true);
    fonteLink.setUnderline(true);
    DrovLinkLabel1->setFont(fonteLink);
    DrovLinkLabel1->setURL(QStringLiteral("http://loja.example.com.br"));
    DrovLinkLabel1->setGeometry(5, 113, 158, 13);

    btConfigurar = new QPushButton(QIcon(Figura("configurar")), QStringLiteral("&Salvar Configuração"), p);
    btConfigurar->setObjectName(QStringLiteral("btConfigurar"));
    btConfigurar->setGeometry(104, 240, 137, 30);
    btConfigurar->setIconSize(QSize(24, 24));
    btConfigurar->setAutoDefault(false);
}

void TfCaptura::DefinirOrdemDeTabulacao() {
    const QList<QWidget*> ordem{eValor,      eDeposito,    edEmitente, eCMC7,      eCompe,         eBanco,
                                eAgencia,    eC1,          eConta,     eC2,        eCheque,        eC3,
                                btProximo,   btSair,       cbLeitor,   cbGravar,   cbGravarDireto, cbVencto,
                                cbPorta,     cbVelocidade, cbParidade, cbDataBits, cbStopBits,     Memo1,
                                btConfigurar};
    for (qsizetype i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);
}

template <class Emissor, class Sinal>
void TfCaptura::Ligar(Emissor* emissor, Sinal sinal, void (TfCaptura::*handler)()) {
    connect(emissor, sinal, this, [this, handler] { morvane::Protegido([&] { (this->*handler)(); }); });
}

void TfCaptura::LigarHandlers() {
    Ligar(btSair, &QPushButton::clicked, &TfCaptura::btSairClick);
    Ligar(cbLeitor, &QComboBox::activated, &TfCaptura::cbLeitorChange);
    Ligar(cbVencto, &QComboBox::activated, &TfCaptura::cbLeitorChange);
    Ligar(cbGravar, &QComboBox::activated, &TfCaptura::cbGravarChange);
    Ligar(cbGravarDireto, &QComboBox::activated, &TfCaptura::cbGravarChange);
    Ligar(cbPorta, &QComboBox::activated, &TfCaptura::cbPortaChange);
    Ligar(eCMC7->Foco(), &morvane::FocusNotice::entered, &TfCaptura::eCMC7Enter);
    Ligar(eCMC7->Foco(), &morvane::FocusNotice::left, &TfCaptura::eCMC7Exit);
    for (FocusLineEdit* campo : {eCompe, eBanco, eAgencia, eConta, eCheque})
        connect(campo->Foco(), &morvane::FocusNotice::left, this,
                [this, campo] { morvane::Protegido([&] { eCompeExit(campo); }); });
    Ligar(eValor->Foco(), &morvane::FocusNotice::left, &TfCaptura::eValorExit);
    Ligar(btProximo, &QPushButton::clicked, &TfCaptura::btProximoClick);
    Ligar(btProximo->Foco(), &morvane::FocusNotice::entered, &TfCaptura::btProximoEnter);
    Ligar(btConfigurar, &QPushButton::clicked, &TfCaptura::btConfigurarClick);
    Ligar(btAjuda, &QToolButton::clicked, &TfCaptura::btAjudaClick);
}

QString TfCaptura::TextoPainel(int indice) const {
    return indice == 0 ? pnlStatusLeitor->text() : pnlStatusLinha->text();
}

// ---- Window events ------------------------------------------------------------------

bool TfCaptura::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress || objeto != QApplication::focusWidget()) return false;
    auto* controle = static_cast<QWidget*>(objeto);
    if (controle->window() != this) return false;
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    if (!EhEnter(tecla)) return false;
    // A focused push button takes Enter as its click, whatever the key preview.
    if (auto* botao = qobject_cast<QPushButton*>(controle)) {
        botao->click();
        return true;
    }
    if (!keyPreview_) return false;
    morvane::Protegido([this] { FormKeyPress(); });
    return true; // the control never receives the Enter
}

void TfCaptura::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (!evento->spontaneous()) morvane::Protegido([this] { FormShow(); });
}

void TfCaptura::closeEvent(QCloseEvent* evento) {
    if (morvane::Protegido([this] { FormClose(); }))
        evento->accept();
    else
        evento->ignore(); // a failed close keeps the window open
}

void TfCaptura::FocoMudou(QWidget* novo) {
    // Only moves between controls of this window count: a message box or another program
    // taking the focus for a while is no exit from the page.
    if (!novo || novo->window() != this) return;
    QWidget* pagina = nullptr;
    for (QWidget* grade : {tbsCheques, tbsBancos})
        if (grade->isAncestorOf(novo)) pagina = grade;
    if (pagina == paginaComFoco_) return;
    const bool saiu = paginaComFoco_ != nullptr;
    paginaComFoco_ = pagina;
    if (saiu) tbsBancosExit();
    if (pagina) tbsBancosEnter();
}

// ---- Handlers -----------------------------------------------------------------------

void TfCaptura::FormCreate() {
    DefinirPastaDasTabelas();
    eDeposito->setDate(QDate::currentDate());
    LerConfiguracao();
    if (cbPorta->currentIndex() != 0) AplicarPorta();
    AtualizarPorta();
    AtualizarLeitor();
    AtualizarGravacao();
    AtualizarVencto();
    AbrirTabelaBancos();
}

void TfCaptura::FormShow() {
    PageControl1->setCurrentWidget(tbsCapturar);
    if (cbGravar->currentIndex() == 0) btProximo->setText(QStringLiteral("Gravar"));
    if (!grpValor->isHidden())
        eValor->setFocus();
    else
        eCMC7->setFocus();
}

void TfCaptura::FormClose() {
    if (PortaAberta()) FecharPorta();
    FecharTabelaBancos();
    FecharRegistro();
}

void TfCaptura::FormKeyPress() {
    focusNextPrevChild(true);
}

void TfCaptura::tbsBancosEnter() {
    keyPreview_ = false;
}

void TfCaptura::tbsBancosExit() {
    keyPreview_ = true;
}

void TfCaptura::btSairClick() {
    close();
}

void TfCaptura::cbLeitorChange() {
    AtualizarLeitor();
}

void TfCaptura::cbGravarChange() {
    AtualizarGravacao();
}

void TfCaptura::cbPortaChange() {
    AtualizarPorta();
}

void TfCaptura::eCMC7Enter() {
    eCMC7->setText(QString());
    // Typing starts at the first position: under the mask the cursor would otherwise sit
    // after the last blank, where nothing can be typed.
    eCMC7->home(false);
}

void TfCaptura::eCMC7Exit() {
    const QString texto = TextoBanda();
    if (texto.isEmpty() || texto == TextoBandaVazia) return;
    if (morvane::ValidaCMC7(morvane::TextoCurto(Ansi(texto)))) {
        PreencherCampos();
        return;
    }
    LimparCampos();
    lblStatus->setText(StatusInvalida);
    // Taken back at once, from inside the exit: the control the clerk was moving to never
    // gets the focus, so its enter handler (recording, for the Next button) does not run.
    eCMC7->setFocus();
}

void TfCaptura::eCompeExit(QObject* campo) {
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

void TfCaptura::eValorExit() {}

void TfCaptura::btProximoClick() {
    GravarCheque();
}

void TfCaptura::btProximoEnter() {
    if (cbGravarDireto->currentIndex() == 0) btProximo->click();
}

void TfCaptura::btAjudaClick() {
    // The help file is looked for in the current folder; whether something opens it is the
    // desktop's business.
    try {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Morvane.hlp"))));
    } catch (const std::exception& e) {
        morvane::Mensagens().mensagem(morvane::MensagemDe(e));
    }
}

// ---- Private routines ---------------------------------------------------------------

void TfCaptura::AtualizarLeitor() {
    if (cbLeitor->currentIndex() == 1) {
        grpLigado->hide();
        pnlConf->hide();
        pnlComprar->show();
        EscreverStatus(QStringLiteral("Não utiliza Leitor, digitação manual."));
        eCMC7->setInputMask(MascaraManual);
    } else {
        pnlComprar->hide();
        grpLigado->show();
        AtualizarPorta();
        eCMC7->setInputMask(QString());
    }
}

void TfCaptura::AtualizarGravacao() {
    if (cbGravar->currentIndex() == 0) {
        AbrirRegistro();
        grpValor->show();
        btProximo->setText(QStringLiteral("&Gravar"));
    } else {
        FecharRegistro();
        grpValor->hide();
        btProximo->setText(QStringLiteral("&Próximo"));
    }
}

void TfCaptura::AtualizarVencto() {
    eDeposito->setEnabled(cbVencto->currentIndex() != 1);
}

void TfCaptura::AtualizarPorta() {
    if (cbPorta->currentIndex() == 0) {
        pnlConf->hide();
        EscreverStatus(QStringLiteral("Ligado ao Teclado"));
        return;
    }
    pnlConf->show();
    if (AbrirPorta()) EscreverStatus(DescricaoDaLigacao());
}

QString TfCaptura::DescricaoDaLigacao() const {
    return QStringLiteral("Com%1,%2,%3,%4,%5")
        .arg(QString::number(NumeroDaPorta()), cbVelocidade->currentText(), cbParidade->currentText(),
             cbDataBits->currentText(), cbStopBits->currentText());
}

void TfCaptura::LimparCampos() {
    for (QLineEdit* campo : {eCompe, eBanco, eAgencia, eC1, eConta, eC2, eCheque, eC3})
        campo->setText(QString());
}

void TfCaptura::PreencherCampos() {
    const morvane::BuscaRegra busca = [this](const std::string& banco) { return RegraDoBanco(banco); };
    MostrarLinha(morvane::DerivaLinhaSuperior(morvane::TextoCurto(Ansi(TextoBanda())), busca));
}

void TfCaptura::GravarCheque() {
    if (cbGravar->currentIndex() == 0 && morvane::ValidaCMC7(morvane::TextoCurto(Ansi(TextoBanda()))))
        GravarNoRegistro();
    eCMC7->setText(QString());
    lblStatus->setText(StatusVazia);
    if (!grpValor->isHidden())
        eValor->setFocus();
    else
        eCMC7->setFocus();
}

QString TfCaptura::TextoBanda() const {
    // Under the mask the display text is the band with its literals and blanks; without it
    // the two texts are the same.
    return eCMC7->displayText();
}

void TfCaptura::EscreverStatus(const QString& texto) {
    pnlStatusLinha->setText(texto);
}

LinhaSuperior TfCaptura::LinhaDosCampos() const {
    return {Ansi(eCompe->text()), Ansi(eBanco->text()), Ansi(eAgencia->text()), Ansi(eC1->text()),
            Ansi(eConta->text()), Ansi(eC2->text()),    Ansi(eCheque->text()),  Ansi(eC3->text())};
}

void TfCaptura::MostrarLinha(const LinhaSuperior& linha) {
    eCompe->setText(Texto(linha.compe));
    eBanco->setText(Texto(linha.banco));
    eAgencia->setText(Texto(linha.agencia));
    eC1->setText(Texto(linha.c1));
    eConta->setText(Texto(linha.conta));
    eC2->setText(Texto(linha.c2));
    eCheque->setText(Texto(linha.cheque));
    eC3->setText(Texto(linha.c3));
}

std::optional<morvane::RegraBanco> TfCaptura::RegraDoBanco(const std::string& banco) {
    // A closed bank-rules table (it failed to open at start-up) holds no rules: the account
    // is then taken as the band gives it.
    return morvane::data::RegrasDe(*tbBancos)(banco);
}

// ---- Steps of the tables, the configuration file and the serial port --------------------

void TfCaptura::DefinirPastaDasTabelas() {
    // Both tables are still closed here, the only moment their folder may change.
    std::string pasta = QFile::encodeName(QDir(pastaDados_).absolutePath()).toStdString();
    if (!pasta.ends_with('/')) pasta += '/';
    tbCheques->setFilePath(pasta);
    tbBancos->setFilePath(pasta);
}

void TfCaptura::AbrirTabelaBancos() {
    tbBancos->open();
}

void TfCaptura::FecharTabelaBancos() {
    tbBancos->close();
}

void TfCaptura::AbrirRegistro() {
    tbCheques->open();
}

void TfCaptura::FecharRegistro() {
    if (tbCheques->active()) tbCheques->close();
}

void TfCaptura::GravarNoRegistro() {
    // A value still being typed counts as shown: the button's accelerator clicks it without
    // the focus ever leaving the value field, which is when the field takes what was typed.
    eValor->interpretText();
    const auto dia = [](const QDate& d) -> std::optional<std::chrono::year_month_day> {
        if (!d.isValid()) return std::nullopt;
        return std::chrono::year_month_day{std::chrono::year{d.year()},
                                           std::chrono::month{static_cast<unsigned>(d.month())},
                                           std::chrono::day{static_cast<unsigned>(d.day())}};
    };
    morvane::data::ChequeParaGravar cheque;
    cheque.cmc7 = TextoBanda().toStdString();
    cheque.comp = eCompe->text().toStdString();
    cheque.banco = eBanco->text().toStdString();
    cheque.agencia = eAgencia->text().toStdString();
    cheque.c1 = eC1->text().toStdString();
    cheque.conta = eConta->text().toStdString();
    cheque.c2 = eC2->text().toStdString();
    cheque.cheque = eCheque->text().toStdString();
    cheque.c3 = eC3->text().toStdString();
    cheque.valor = eValor->value();
    cheque.deposito = dia(eDeposito->date());
    cheque.inclusao = dia(QDate::currentDate());
    cheque.emitente = edEmitente->text().toStdString();
    morvane::data::GravaNoRegistro(*tbCheques, cheque);
}
