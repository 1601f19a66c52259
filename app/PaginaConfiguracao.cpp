/*
 * Builds the settings page and turns its option lists into a Configuracao value and back. The
 * constructor lays out the controls and starts the lists on the indexes of a default Configuracao;
 * from then on the page keeps no other copy of the choices. Reading collects the lists' indexes
 * and showing sets them, both by walking one table that ties a list to its field. A change of the
 * port list also refreshes the device text, asked again from the Comm, which the page holds by
 * reference and which must outlive it.
 */
#include "app/PaginaConfiguracao.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Aparencia.h"
#include "app/config/TextoResumido.h"
#include "app/serial/Comm.h"
#include "controls/DrovLinkLabel.h"

using morvane::Configuracao;

PaginaConfiguracao::PaginaConfiguracao(const morvane::Comm& comm, QWidget* parent)
    : QWidget(parent), comm_(comm) {
    using namespace morvane;
    setObjectName(QStringLiteral("tbsLeitor"));
    const Configuracao nova;
    // The member pointer does two jobs: itensDe takes it to give the list's items, and nova.*campo
    // reads the starting index.
    const auto lista = [&nova](QWidget* pai, const char* nome, int Configuracao::*campo, QRect lugar) {
        return Lista(pai, nome, itensDe(campo), nova.*campo, lugar);
    };

    // Bands stacked from the top: the options, the port, then the line settings or the
    // advice to buy a reader in the place that is left. Hiding the port moves them up.
    QFrame* Panel1 = Painel(this, "Panel1");
    Panel1->setGeometry(0, 0, 387, 225);
    auto* pilha = new QVBoxLayout(Panel1);
    pilha->setContentsMargins(1, 1, 1, 1);
    pilha->setSpacing(0);

    QFrame* Panel2 = Painel(Panel1, "Panel2");
    Panel2->setFixedHeight(56);
    pilha->addWidget(Panel2);
    QLabel* Label19 = Rotulo(Panel2, "Label19", QStringLiteral("Utilizar Leitor ?"), 6, 8);
    cbLeitor = lista(Panel2, "cbLeitor", &Configuracao::leitor, {79, 4, 55, 21});
    QLabel* Label16 = Rotulo(Panel2, "Label16", QStringLiteral("Gravar os Cheques ?"), 189, 6);
    cbGravar = lista(Panel2, "cbGravar", &Configuracao::gravar, {291, 2, 55, 21});
    QLabel* Label15 = Rotulo(Panel2, "Label15", QStringLiteral("Gravar sem Confirmação?"), 168, 28);
    cbGravarDireto = lista(Panel2, "cbGravarDireto", &Configuracao::gravarDireto, {290, 26, 55, 21});
    QLabel* Label18 = Rotulo(Panel2, "Label18", QStringLiteral("Digitar Vencto?"), 5, 30);
    cbVencto = lista(Panel2, "cbVencto", &Configuracao::digitarVencto, {79, 28, 55, 21});
    // Only the first pair spells out its type. Inside this loop the name lista means the pair's
    // QComboBox and hides the lambda above.
    for (const auto& [rotulo, lista] : {std::pair<QLabel*, QComboBox*>{Label19, cbLeitor},
                                        {Label16, cbGravar},
                                        {Label15, cbGravarDireto},
                                        {Label18, cbVencto}})
        AntesDe(rotulo, lista);

    grpLigado = new QGroupBox(QStringLiteral("Ligação do leitor:"), Panel1);
    grpLigado->setObjectName(QStringLiteral("grpLigado"));
    grpLigado->setFixedHeight(41);
    TituloNaMoldura(grpLigado);
    pilha->addWidget(grpLigado);
    QLabel* Label1 = Rotulo(grpLigado, "Label1", QStringLiteral("Porta:"), 114, 17);
    cbPorta = lista(grpLigado, "cbPorta", &Configuracao::porta, {145, 14, 70, 21});
    AntesDe(Label1, cbPorta);
    lblDispositivo = new QLabel(grpLigado);
    lblDispositivo->setObjectName(QStringLiteral("lblDispositivo"));
    lblDispositivo->setGeometry(222, 14, 158, 21);

    auto* resto = new QWidget(Panel1);
    // Both panels go into cell 0,0 and lie on top of each other, so showing one means hiding the
    // other; nothing here hides either.
    auto* mesmoLugar = new QGridLayout(resto);
    mesmoLugar->setContentsMargins(0, 0, 0, 0);
    // The stretch gives resto what the fixed heights leave: 225 less 2 of margins, 56 and 41 is
    // 126 pixels, less any frame of Panel1, and 41 more while grpLigado is hidden.
    pilha->addWidget(resto, 1);

    pnlConf = Painel(resto, "pnlConf");
    mesmoLugar->addWidget(pnlConf, 0, 0);
    QLabel* Label3 = Rotulo(pnlConf, "Label3", QStringLiteral("Velocidade:"), 87, 15);
    cbVelocidade = lista(pnlConf, "cbVelocidade", &Configuracao::velocidade, {145, 11, 70, 21});
    AntesDe(Label3, cbVelocidade);
    QLabel* Label4 = Rotulo(pnlConf, "Label4", QStringLiteral("Paridade:"), 100, 40);
    cbParidade = lista(pnlConf, "cbParidade", &Configuracao::paridade, {146, 36, 70, 21});
    AntesDe(Label4, cbParidade);
    QLabel* Label5 = Rotulo(pnlConf, "Label5", QStringLiteral("DataBits:"), 101, 65);
    cbDataBits = lista(pnlConf, "cbDataBits", &Configuracao::dataBits, {146, 61, 70, 21});
    AntesDe(Label5, cbDataBits);
    QLabel* Label6 = Rotulo(pnlConf, "Label6", QStringLiteral("StopBits:"), 102, 90);
    cbStopBits = lista(pnlConf, "cbStopBits", &Configuracao::stopBits, {146, 86, 70, 21});
    AntesDe(Label6, cbStopBits);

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
    // With both bars off nothing shows that a line is cut, so a longer text has to be fitted to
    // the 383 by 110 pixels by hand.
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
    auto* DrovLinkLabel1 = new TDrovLinkLabel(pnlComprar);
    DrovLinkLabel1->setObjectName(QStringLiteral("DrovLinkLabel1"));
    QFont fonteLink = Fonte(11, true);
    fonteLink.setUnderline(true);
    DrovLinkLabel1->setFont(fonteLink);
    DrovLinkLabel1->setURL(QStringLiteral("http://loja.example.com.br"));
    DrovLinkLabel1->setGeometry(5, 113, 158, 13);
    AoMenosOTexto(DrovLinkLabel1);

    // The button belongs to the page and not to Panel1, so hiding a band does not move it; its top
    // at 240 is clear of the panel's end at 225.
    btConfigurar = new QPushButton(Figura("configurar"), QStringLiteral("&Salvar Configuração"), this);
    btConfigurar->setObjectName(QStringLiteral("btConfigurar"));
    btConfigurar->setGeometry(104, 240, 137, 30);
    btConfigurar->setIconSize(QSize(24, 24));
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter in another
    // control could then press it.
    btConfigurar->setAutoDefault(false);

    // The controls keep their places among themselves, centred when the window grows.
    Centralizar(this, QSize(387, 344));

    // Only what the list shows: choosing an item is still the clerk's (the window's cbPortaChange).
    connect(cbPorta, &QComboBox::currentIndexChanged, this, [this] { MostrarDispositivo(); });
    // The port's starting index was set before the connection existed, so no signal has filled the
    // label and the hints yet.
    MostrarDispositivo();
}

// Holds controls of both panels that share one place, so some of them can be hidden while the
// order is in use.
QList<QWidget*> PaginaConfiguracao::OrdemDeTabulacao() const {
    return {cbLeitor,   cbGravar,   cbGravarDireto, cbVencto, cbPorta,     cbVelocidade,
            cbParidade, cbDataBits, cbStopBits,     Memo1,    btConfigurar};
}

// The one table behind Escolhas and MostrarEscolhas: a setting missing from it would be neither
// read nor shown. The array's size must match the rows, since surplus entries would hold null
// pointers that both loops dereference. The order of the rows has no effect.
std::array<PaginaConfiguracao::ListaDoCampo, 9> PaginaConfiguracao::Listas() const {
    return {{{cbLeitor, &Configuracao::leitor},
             {cbVencto, &Configuracao::digitarVencto},
             {cbGravar, &Configuracao::gravar},
             {cbGravarDireto, &Configuracao::gravarDireto},
             {cbPorta, &Configuracao::porta},
             {cbVelocidade, &Configuracao::velocidade},
             {cbParidade, &Configuracao::paridade},
             {cbDataBits, &Configuracao::dataBits},
             {cbStopBits, &Configuracao::stopBits}}};
}

// Starts from a default Configuracao, so a field outside Listas keeps its default. A list with no
// item chosen puts -1 into the result as it is.
Configuracao PaginaConfiguracao::Escolhas() const {
    Configuracao config;
    for (const ListaDoCampo& l : Listas())
        config.*l.campo = l.lista->currentIndex();
    return config;
}

// setCurrentIndex emits currentIndexChanged when the index really changes, which runs
// MostrarDispositivo for cbPorta. It does not emit activated, the signal of a user's choice.
void PaginaConfiguracao::MostrarEscolhas(const Configuracao& config) {
    for (const ListaDoCampo& l : Listas())
        l.lista->setCurrentIndex(config.*l.campo);
}

void PaginaConfiguracao::MostrarDispositivo() {
    // A device name comes from a file the clerk may have filled with anything.
    using morvane::TextoResumido;
    // Item n is port n and item 0 has no device, so the hints start at 1.
    for (int n = 1; n < cbPorta->count(); ++n)
        cbPorta->setItemData(n, TextoResumido(comm_.deviceFor(n)), Qt::ToolTipRole);
    // The label is empty for item 0 and also for -1, when nothing is chosen. Index 3 shows the
    // device of port 3, the same text as that item's hint.
    const int indice = cbPorta->currentIndex();
    lblDispositivo->setText(indice > 0 ? TextoResumido(comm_.deviceFor(indice)) : QString());
}
