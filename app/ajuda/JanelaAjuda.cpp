/*
 * Shows the help pages in a window with a contents list, a word search and a browser. Whatever the
 * way to a page (list, link, search or history), the browser's sourceChanged ends in PaginaMudou,
 * which brings the list and the title into step. Searching and highlighting share Dobrar and
 * Palavras, so text typed without accents or capitals matches the pages. The search reads the
 * pages straight from the resources, while the browser loads them through loadResource, which
 * fills in the data folder.
 */
#include "app/ajuda/JanelaAjuda.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Aparencia.h"
#include "app/ajuda/Ajuda.h"

namespace morvane::ajuda {

namespace {

// Where the page "Sobre o Morvane" takes the data folder.
const QString MarcaDaPasta = QStringLiteral("{{pasta}}");

// Only these leave the help: a web page or a new mail. Any other address in a page is ignored.
bool Externo(const QUrl& link) {
    // QUrl keeps the scheme in lower case, so plain comparison is enough.
    const QString esquema = link.scheme();
    return esquema == QLatin1String("http") || esquema == QLatin1String("https") ||
           esquema == QLatin1String("mailto");
}

QStringList Palavras(const QString& texto) {
    // With Unicode properties, letters that Dobrar leaves outside ASCII still count as parts of a
    // word instead of splitting it.
    static const QRegularExpression separador(QStringLiteral("\\W+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    // Text that is empty or only punctuation gives an empty list; callers test for that before
    // using the first word.
    return Dobrar(texto).split(separador, Qt::SkipEmptyParts);
}

} // namespace

QString Dobrar(const QString& texto) {
    // Each character is replaced by exactly one, so "Validação" becomes "validacao", nine
    // characters both times. AbrirEncontrado relies on this to use offsets in the folded text as
    // positions in the page.
    QString dobrado = texto;
    for (QChar& c : dobrado) {
        const QString decomposto = c.decomposition();
        // Only a letter with marks on it is reduced; ligatures and the like stay as they are.
        if (c.decompositionTag() == QChar::Canonical && !decomposto.isEmpty() && decomposto.size() <= 2 &&
            decomposto.front().unicode() < 0x80)
            c = decomposto.front();
        // Applied to every character, also to those whose marks were kept.
        c = c.toCaseFolded();
    }
    return dobrado;
}

// ---- Browser ------------------------------------------------------------------------

QVariant NavegadorAjuda::loadResource(int tipo, const QUrl& nome) {
    QVariant recurso = QTextBrowser::loadResource(tipo, nome);
    // The name may be relative or point at an anchor. Resolved and without its fragment, it can be
    // compared with the topic's address.
    QUrl endereco = source().resolved(nome);
    endereco.setFragment(QString());
    if (tipo != QTextDocument::HtmlResource || endereco != EnderecoDoSobre()) return recurso;
    QString html = recurso.userType() == QMetaType::QString ? recurso.toString()
                                                            : QString::fromUtf8(recurso.toByteArray());
    // Asked for at each load, so a reload is enough to show a new folder. The path is escaped
    // because a folder name with & or < in it would be read as markup.
    const QString pasta = PastaDeDados();
    html.replace(MarcaDaPasta, pasta.isEmpty() ? QStringLiteral("(não definida)")
                                               : QDir::toNativeSeparators(pasta).toHtmlEscaped());
    return html;
}

// ---- Window -------------------------------------------------------------------------

JanelaAjuda::JanelaAjuda(QWidget* dono) : QWidget(dono, Qt::Window) {
    setObjectName(QStringLiteral("JanelaAjuda"));
    setWindowTitle(QStringLiteral("Ajuda"));
    setWindowIcon(Figura("ajuda"));
    // Its own type face and colours: the main window's small dialog font is hard to read in
    // running text.
    setFont(QFont());
    setPalette(QPalette());
    // Room for a page beside the lists, within a small or scaled screen.
    QSize tamanho(780, 560);
    // Without an owner the primary screen sets the limit. An available area of 800 by 600 allows
    // 720 by 540, and the window opens at that size instead of 780 by 560.
    if (const QScreen* tela = dono ? dono->screen() : QGuiApplication::primaryScreen())
        tamanho = tamanho.boundedTo(tela->availableGeometry().size() * 9 / 10);
    resize(tamanho);

    const auto botao = [this](const char* nome, const QString& texto, QStyle::StandardPixmap figura,
                              const QString& dica) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(nome));
        b->setText(texto);
        b->setIcon(style()->standardIcon(figura));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setToolTip(dica);
        return b;
    };
    btVoltar = botao("btVoltar", QStringLiteral("&Voltar"), QStyle::SP_ArrowBack,
                     QStringLiteral("Volta à página anterior (Alt+Esquerda)"));
    btAvancar = botao("btAvancar", QStringLiteral("&Avançar"), QStyle::SP_ArrowForward,
                      QStringLiteral("Vai de novo à página seguinte (Alt+Direita)"));
    btSumario = botao("btSumario", QStringLiteral("&Sumário"), QStyle::SP_DirHomeIcon,
                      QStringLiteral("Mostra o sumário da ajuda"));
    // There is no history yet; from here on the browser's backwardAvailable and forwardAvailable
    // switch both buttons.
    btVoltar->setEnabled(false);
    btAvancar->setEnabled(false);

    lstConteudo = new QListWidget(this);
    lstConteudo->setObjectName(QStringLiteral("lstConteudo"));
    for (const Topico& t : Topicos()) {
        auto* item = new QListWidgetItem(t.titulo, lstConteudo);
        // The address travels with the entry: the click handlers open it and PaginaMudou finds the
        // entry by it.
        item->setData(Qt::UserRole, t.endereco);
    }
    auto* rotuloConteudo = new QLabel(QStringLiteral("&Conteúdo:"), this);
    rotuloConteudo->setBuddy(lstConteudo);

    edProcurar = new QLineEdit(this);
    edProcurar->setObjectName(QStringLiteral("edProcurar"));
    edProcurar->setPlaceholderText(QStringLiteral("palavras a procurar"));
    edProcurar->setClearButtonEnabled(true);
    auto* rotuloProcurar = new QLabel(QStringLiteral("&Procurar nas páginas:"), this);
    rotuloProcurar->setBuddy(edProcurar);
    lstEncontrados = new QListWidget(this);
    lstEncontrados->setObjectName(QStringLiteral("lstEncontrados"));

    txtPagina = new NavegadorAjuda(this);
    txtPagina->setObjectName(QStringLiteral("txtPagina"));
    // Links are followed here: pages of the help inside the window, web and mail addresses by
    // the desktop, anything else not at all.
    txtPagina->setOpenLinks(false);

    auto* barra = new QHBoxLayout;
    barra->addWidget(btVoltar);
    barra->addWidget(btAvancar);
    barra->addWidget(btSumario);
    barra->addStretch();

    auto* lado = new QWidget(this);
    auto* colunaLado = new QVBoxLayout(lado);
    colunaLado->setContentsMargins(0, 0, 0, 0);
    colunaLado->addWidget(rotuloConteudo);
    colunaLado->addWidget(lstConteudo, 3);
    colunaLado->addWidget(rotuloProcurar);
    colunaLado->addWidget(edProcurar);
    colunaLado->addWidget(lstEncontrados, 2);

    auto* divisao = new QSplitter(this);
    divisao->addWidget(lado);
    divisao->addWidget(txtPagina);
    // Extra width goes to the page, while the lists keep theirs. The starting widths add up to the
    // default 780.
    divisao->setStretchFactor(1, 1);
    divisao->setSizes({220, 560});

    auto* coluna = new QVBoxLayout(this);
    coluna->addLayout(barra);
    coluna->addWidget(divisao, 1);

    connect(btVoltar, &QToolButton::clicked, txtPagina, &QTextBrowser::backward);
    connect(btAvancar, &QToolButton::clicked, txtPagina, &QTextBrowser::forward);
    connect(btSumario, &QToolButton::clicked, this, [this] { Abrir(EnderecoDoSumario()); });
    connect(txtPagina, &QTextBrowser::backwardAvailable, btVoltar, &QWidget::setEnabled);
    connect(txtPagina, &QTextBrowser::forwardAvailable, btAvancar, &QWidget::setEnabled);
    connect(txtPagina, &QTextBrowser::anchorClicked, this, &JanelaAjuda::LinkClicado);
    connect(txtPagina, &QTextBrowser::sourceChanged, this, &JanelaAjuda::PaginaMudou);
    // Enter in the list arrives as itemActivated, a single click as itemClicked. Where the desktop
    // activates on one click both come, and the same topic is simply asked for twice.
    connect(lstConteudo, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Abrir(item->data(Qt::UserRole).toUrl()); });
    connect(lstConteudo, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Abrir(item->data(Qt::UserRole).toUrl()); });
    connect(edProcurar, &QLineEdit::textChanged, this, &JanelaAjuda::MostrarEncontrados);
    // Enter in the search box takes the first hit along the same path as choosing it in the list.
    connect(edProcurar, &QLineEdit::returnPressed, this, [this] {
        if (lstEncontrados->count() > 0) emit lstEncontrados->itemActivated(lstEncontrados->item(0));
    });
    const auto abrirEncontrado = [this](QListWidgetItem* item) {
        // The "(nenhuma página)" entry carries no address, so Enter in the search box does nothing
        // when that is the first entry.
        const QUrl topico = item->data(Qt::UserRole).toUrl();
        if (!topico.isEmpty()) AbrirEncontrado(topico, edProcurar->text());
    };
    connect(lstEncontrados, &QListWidget::itemActivated, this, abrirEncontrado);
    connect(lstEncontrados, &QListWidget::itemClicked, this, abrirEncontrado);

    auto* procurar = new QShortcut(QKeySequence::Find, this);
    connect(procurar, &QShortcut::activated, this, [this] {
        edProcurar->setFocus();
        edProcurar->selectAll();
    });
    // Closing only hides the window, as it is not set to delete itself: JanelaDe finds it again
    // with its page and history.
    auto* fechar = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(fechar, &QShortcut::activated, this, &QWidget::close);

    // Comes after the connections, so that PaginaMudou marks the first entry and sets the title
    // for this page too.
    Abrir(EnderecoDoSumario());
}

void JanelaAjuda::Abrir(const QUrl& topico) {
    txtPagina->setSource(topico);
}

QUrl JanelaAjuda::Endereco() const {
    QUrl endereco = txtPagina->source();
    // A page opened at an anchor still compares equal to its topic's address.
    endereco.setFragment(QString());
    return endereco;
}

void JanelaAjuda::Recarregar() {
    txtPagina->reload();
}

QList<QUrl> JanelaAjuda::Procurar(const QString& texto) const {
    const QStringList palavras = Palavras(texto);
    if (palavras.isEmpty()) return {};
    const QList<Topico>& topicos = Topicos();
    // The word lists are built at the first search and kept, since the pages are compiled in and
    // don't change.
    if (textos_.isEmpty()) {
        for (const Topico& t : topicos) {
            // A topic's path, such as "/ajuda/index.html", becomes the resource name
            // ":/ajuda/index.html".
            QFile arquivo(QLatin1Char(':') + t.endereco.path());
            QTextDocument documento;
            if (arquivo.open(QIODevice::ReadOnly)) documento.setHtml(QString::fromUtf8(arquivo.readAll()));
            // Added even when the page could not be opened: textos_[i] must belong to topicos[i].
            // Joining with single spaces gives each word but the first a space before it.
            textos_ << Palavras(documento.toPlainText()).join(u' ');
        }
    }
    QList<QUrl> encontrados;
    for (qsizetype i = 0; i < topicos.size(); ++i) {
        // The leading space lets the page's first word match as well.
        const QString texto = u' ' + textos_[i] + u' ';
        // Whole words, or the start of one: "cheque" finds "cheques", not "tcheque".
        const bool todas = std::all_of(palavras.begin(), palavras.end(),
                                       [&](const QString& p) { return texto.contains(u' ' + p); });
        if (todas) encontrados << topicos[i].endereco;
    }
    return encontrados;
}

void JanelaAjuda::AbrirEncontrado(const QUrl& topico, const QString& texto) {
    Abrir(topico);
    const QStringList palavras = Palavras(texto);
    // The page stays open with nothing selected.
    if (palavras.isEmpty()) return;
    // The plain text has one character for each position of the document, and folding keeps the
    // count, so offsets found here serve the cursor below.
    const QString pagina = Dobrar(txtPagina->document()->toPlainText());
    qsizetype onde = -1;
    // A hit in the middle of a word is passed over and the search resumes one character later. For
    // "cheque" in "tcheque cheques" the hit at 1 follows a "t" and is refused; the one at 8 is
    // taken.
    for (qsizetype de = 0; (de = pagina.indexOf(palavras.front(), de)) >= 0; ++de)
        if (de == 0 || !pagina[de - 1].isLetterOrNumber()) {
            onde = de;
            break;
        }
    if (onde < 0) return;
    // The whole word the search found the start of.
    qsizetype fim = onde + palavras.front().size();
    // In the same example fim starts at 14 and moves to 15, taking in the final "s".
    while (fim < pagina.size() && pagina[fim].isLetterOrNumber())
        ++fim;
    QTextCursor cursor(txtPagina->document());
    // The first call sets both ends of the selection; the second moves only the position and
    // leaves the anchor at the word's start.
    cursor.setPosition(int(onde));
    cursor.setPosition(int(fim), QTextCursor::KeepAnchor);
    txtPagina->setTextCursor(cursor);
    txtPagina->ensureCursorVisible();
}

void JanelaAjuda::LinkClicado(const QUrl& link) {
    // A relative link such as "bancos.html" takes the scheme and folder of the current page, and
    // so is recognised as a page of the help.
    const QUrl alvo = txtPagina->source().resolved(link);
    if (alvo.scheme() == QLatin1String("qrc"))
        txtPagina->setSource(alvo);
    else if (Externo(alvo))
        QDesktopServices::openUrl(alvo);
}

void JanelaAjuda::PaginaMudou(const QUrl& novo) {
    QUrl endereco = novo;
    endereco.setFragment(QString());
    for (int i = 0; i < lstConteudo->count(); ++i) {
        QListWidgetItem* item = lstConteudo->item(i);
        if (item->data(Qt::UserRole).toUrl() != endereco) continue;
        // The list follows the page here, so its signals are held back while the entry is set.
        const QSignalBlocker calado(lstConteudo);
        lstConteudo->setCurrentItem(item);
        setWindowTitle(QStringLiteral("Ajuda - %1").arg(item->text()));
        return;
    }
    // For a page outside the contents the title goes back to the plain one, and the list keeps its
    // last entry.
    setWindowTitle(QStringLiteral("Ajuda"));
}

void JanelaAjuda::MostrarEncontrados() {
    // Runs at each change of the text, so the previous hits go first.
    lstEncontrados->clear();
    const QList<QUrl> encontrados = Procurar(edProcurar->text());
    for (const QUrl& endereco : encontrados)
        for (const Topico& t : Topicos())
            if (t.endereco == endereco) {
                auto* item = new QListWidgetItem(t.titulo, lstEncontrados);
                item->setData(Qt::UserRole, endereco);
            }
    // The notice appears only when there were words to look for; an empty box leaves an empty
    // list. Without flags the entry can't be selected.
    if (encontrados.isEmpty() && !Palavras(edProcurar->text()).isEmpty())
        (new QListWidgetItem(QStringLiteral("(nenhuma página)"), lstEncontrados))->setFlags(Qt::NoItemFlags);
}

} // namespace morvane::ajuda
