/*
 * Checks the help from both ends: what F1 and the help button of the main window open, and how the
 * help window searches, follows links and goes back and forward. AjudaTest opens the main window
 * on a temporary data folder, gives a control the focus, presses F1 and compares the address the
 * help window then shows. JanelaAjudaTest builds a help window on a bare parent and drives its
 * fields and lists directly. The tests without a fixture check the context numbers, the pages
 * themselves and Qt's translation. Expected addresses come from Pagina, and Conteudo reads such an
 * address as a resource file.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include "app/Aparencia.h"
#include "app/Captura.h"
#include "app/ajuda/Ajuda.h"
#include "app/ajuda/JanelaAjuda.h"
#include "app/ajuda/Traducao.h"
#include "controls/DrovLinkLabel.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"
#include "tests/support/UrlRecorder.h"

using morvane::ajuda::JanelaAjuda;

namespace {

QUrl Pagina(const char* arquivo) {
    return QUrl(QStringLiteral("qrc:/ajuda/") + QLatin1String(arquivo));
}

// QFile does not take the qrc scheme, so the address is turned into a resource path:
// qrc:/ajuda/bancos.html has the path /ajuda/bancos.html and is opened as :/ajuda/bancos.html. A
// page that cannot be opened gives an empty string, the same as an empty page, so the caller has
// to check for that.
QString Conteudo(const QUrl& pagina) {
    QFile arquivo(QLatin1Char(':') + pagina.path());
    return arquivo.open(QIODevice::ReadOnly) ? QString::fromUtf8(arquivo.readAll()) : QString();
}

class AjudaTest : public JanelaNaTela {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no window is opened on a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(pasta_.isValid()); }

    TfCaptura& Abrir() { return AbrirEm(pasta_.path()); }

    // The focus to a control of the main window, active again as the clerk finds it after
    // looking at the help.
    void Focar(QWidget* controle) {
        // Activation arrives later, through the window system. Without the wait the focus could
        // still be in the help window, and the F1 that follows would go there. A failed ASSERT
        // returns from this helper alone; the calling test runs on.
        janela_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela_.get()));
        controle->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), controle) << controle->objectName().toStdString();
    }
    // The key goes to whatever holds the focus at that moment, so a control must have been given
    // it first, normally through Focar.
    static void F1() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1); }
    // Looked up afresh on each call and null until a help window has been opened, which is why the
    // tests assert on it before reading from it.
    JanelaAjuda* Ajuda() { return morvane::ajuda::JanelaDe(janela_.get()); }

    QTemporaryDir pasta_;
    MensageiroFalso caixas_;
};

// The help window on its own, as the pages are read in it.
class JanelaAjudaTest : public ::testing::Test {
protected:
    // Declared before ajuda_ on purpose: members are destroyed in reverse order, so the help
    // window is gone before its parent. The other way round the parent would delete a child that
    // was never allocated on the heap.
    QWidget dono_;
    JanelaAjuda ajuda_{&dono_};
};

TEST_F(AjudaTest, F1OpensTheTopicOfThePageThatHoldsTheFocus) {
    TfCaptura& j = Abrir();
    QTabWidget* paginas = W<QTabWidget>("PageControl1");
    // A control of each page, nested in its boxes and panels. Where a page has no control that
    // takes the focus of its own, one is put in a frame on it: F1 must still find the page.
    const auto controleEm = [&](const char* pagina, const char* nome) -> QWidget* {
        QWidget* p = W(pagina);
        if (QWidget* w = p->findChild<QWidget*>(QLatin1String(nome))) return w;
        // Second choice when the page has no control of that name: its grid, found by type.
        if (auto* grade = p->findChild<QAbstractItemView*>()) return grade;
        auto* moldura = new QFrame(p);
        auto* campo = new QLineEdit(moldura);
        // A child added to a parent that is already on screen stays hidden until shown, and a
        // hidden field cannot take the focus. Showing the frame shows the field inside it too.
        // Both belong to the page and are deleted with it.
        moldura->show();
        return campo;
    };
    const struct {
        const char* pagina;
        const char* controle;
        const char* topico;
    } casos[] = {
        {"tbsCapturar", "eCMC7", "validacao.html"},  {"tbsCapturar", "edEmitente", "validacao.html"},
        {"tbsCheques", "DBGrid2", "cheques.html"},   {"tbsBancos", "DBGrid1", "bancos.html"},
        {"tbsLeitor", "cbPorta", "configurar.html"}, {"tbsLeitor", "btConfigurar", "configurar.html"},
        {"tbsCapturar", "btSair", "validacao.html"},
    };
    for (const auto& c : casos) {
        // The page has to be in front first, since a control on a hidden page does not get the
        // focus.
        paginas->setCurrentWidget(W(c.pagina));
        Focar(controleEm(c.pagina, c.controle));
        F1();
        ASSERT_NE(Ajuda(), nullptr) << c.controle;
        // The last case goes from configurar.html back to validacao.html, so a window that is
        // already open must also change its page and not just be raised.
        EXPECT_EQ(Ajuda()->Endereco(), Pagina(c.topico)) << c.controle;
        EXPECT_TRUE(Ajuda()->isVisible());
    }
    EXPECT_EQ(j.findChildren<JanelaAjuda*>().size(), 1) << "one help window, raised again";
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(AjudaTest, F1OnTheTabStripOpensNothing) {
    Abrir();
    // The strip belongs to the tab widget and lies on none of its pages, so there is no page whose
    // topic F1 could open.
    QTabBar* abas = W<QTabWidget>("PageControl1")->tabBar();
    Focar(abas);
    F1();
    EXPECT_EQ(Ajuda(), nullptr);

    // Nor does it move a help window that is already open.
    W<QToolButton>("btAjuda")->click();
    ASSERT_NE(Ajuda(), nullptr);
    // None of the contexts tested further down leads to leitor.html. An F1 that was answered after
    // all would therefore show as a changed address.
    Ajuda()->Abrir(Pagina("leitor.html"));
    Focar(abas);
    F1();
    EXPECT_EQ(Ajuda()->Endereco(), Pagina("leitor.html"));
}

TEST_F(AjudaTest, F1InTheMiddleOfABandIsNoLeavingOfTheBandField) {
    Abrir();
    Focar(W("eCMC7"));
    // Eight characters of an unfinished band. Had going to the help counted as leaving the field,
    // they would have been judged, the status changed and the field emptied.
    Digitar(QStringLiteral("<0012345"));
    F1();
    ASSERT_NE(Ajuda(), nullptr);
    // Waiting until the help window is really active makes sure the main window has lost the
    // activation; otherwise the test could pass without the field ever being left.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Ajuda()));
    janela_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela_.get()));
    EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
    EXPECT_EQ(Texto("eCMC7"), QStringLiteral("<0012345")) << "neither judged nor emptied";
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), QStringLiteral("Banda Magnética VAZIA !"));
}

TEST_F(AjudaTest, HelpButtonShowsTheContentsInTheOneHelpWindow) {
    TfCaptura& j = Abrir();
    Focar(W("eCMC7"));
    F1();
    ASSERT_NE(Ajuda(), nullptr);
    ASSERT_EQ(Ajuda()->Endereco(), Pagina("validacao.html"));
    // Closing must hide the window and not delete it: JanelaDe has to find the same one
    // afterwards, so that the button shows it again and the count stays at one.
    Ajuda()->close();

    W<QToolButton>("btAjuda")->click();
    EXPECT_EQ(j.findChildren<JanelaAjuda*>().size(), 1);
    EXPECT_TRUE(Ajuda()->isVisible()) << "a closed help window opens again";
    EXPECT_EQ(Ajuda()->Endereco(), morvane::ajuda::EnderecoDoSumario());
}

TEST_F(AjudaTest, AboutShowsTheWindowsDataFolder) {
    TfCaptura& j = Abrir();
    JanelaAjuda* ajuda = morvane::ajuda::MostrarAjuda(&j, morvane::ajuda::EnderecoDoSobre());
    EXPECT_TRUE(ajuda->txtPagina->toPlainText().contains(QDir::toNativeSeparators(j.PastaDados())));

    // A folder whose name looks like markup is shown as it is, and an open "Sobre" follows a change.
    const QString outra = QStringLiteral("/srv/caixa <2> & \"filial\"");
    morvane::ajuda::DefinirPastaDeDados(outra);
    EXPECT_TRUE(ajuda->txtPagina->toPlainText().contains(outra));
    // The folder is set through a free function and not on this window, so the window's own folder
    // is put back once the check is done.
    morvane::ajuda::DefinirPastaDeDados(j.PastaDados());
}

TEST_F(AjudaTest, TheWindowsLinkLabelsKeepTheirOwnLookOverTheLabelsDefaults) {
    Abrir();
    const struct {
        const char* nome;
        int pixels;
        bool negrito;
    } casos[] = {{"DrovLinkLabel2", 13, false}, {"DrovLinkLabel1", 11, true}};
    // Size and weight differ from label to label; the underline, the blue, the hand cursor and a
    // text equal to the address are expected of both.
    for (const auto& c : casos) {
        auto* rotulo = W<TDrovLinkLabel>(c.nome);
        ASSERT_NE(rotulo, nullptr);
        EXPECT_EQ(rotulo->font().pixelSize(), c.pixels) << c.nome;
        EXPECT_EQ(rotulo->font().bold(), c.negrito) << c.nome;
        EXPECT_TRUE(rotulo->font().underline()) << c.nome;
        EXPECT_EQ(rotulo->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << c.nome;
        EXPECT_EQ(rotulo->cursor().shape(), Qt::PointingHandCursor) << c.nome;
        EXPECT_TRUE(rotulo->URL().startsWith(QLatin1String("http://"))) << c.nome;
        EXPECT_EQ(rotulo->text(), rotulo->URL()) << c.nome;
    }
    EXPECT_NE(W<TDrovLinkLabel>("DrovLinkLabel1")->URL(), TDrovLinkLabel::EnderecoPadrao)
        << "the shop's address replaces the default one";
    EXPECT_EQ(W<TDrovLinkLabel>("DrovLinkLabel2")->URL(), TDrovLinkLabel::EnderecoPadrao);
}

// The button pictures are drawn for the screen's scale, not enlarged from 24 pixels: at 200% each
// is drawn on 48 device pixels, with its transparent background kept.
TEST_F(AjudaTest, ButtonPicturesAreDrawnAtTheScreensScale) {
    Abrir();
    for (const char* nome : {"proximo", "sair", "ajuda", "configurar"}) {
        const QIcon figura = morvane::Figura(nome);
        ASSERT_FALSE(figura.isNull()) << nome;
        // The scale is passed in, so the result does not hang on the screen the test runs on: 24
        // points at 2.0 make 48 device pixels, which is what size() of the image counts.
        const QImage imagem = figura.pixmap(QSize(24, 24), 2.0).toImage();
        ASSERT_EQ(imagem.size(), QSize(48, 48)) << nome;
        EXPECT_EQ(qAlpha(imagem.pixel(0, 0)), 0) << nome;
        // Counts fully opaque pixels, leaving out smoothed edges. More than a quarter of the
        // picture, 576 of 2304 pixels, must be drawn, so a blank picture fails although its size
        // and its transparent corner are right.
        int opacos = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                opacos += qAlpha(imagem.pixel(x, y)) == 255;
        EXPECT_GT(opacos, 48 * 48 / 4) << nome;
    }
}

TEST(PaginasDeAjuda, EveryContextHasItsPageAndOnlyThePagesCarryOne) {
    const struct {
        int contexto;
        const char* topico;
    } casos[] = {{1, "validacao.html"}, {5, "bancos.html"}, {6, "cheques.html"}, {7, "configurar.html"}};
    for (const auto& c : casos)
        EXPECT_EQ(morvane::ajuda::EnderecoDoContexto(c.contexto), Pagina(c.topico)) << c.contexto;
    // Numbers without a page, including those just outside the range, give an empty address and
    // not the contents page.
    for (int semPagina : {0, 2, 3, 4, 8, -1})
        EXPECT_TRUE(morvane::ajuda::EnderecoDoContexto(semPagina).isEmpty()) << semPagina;

    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    TfCaptura janela(pasta.path());
    int comContexto = 0;
    for (const QWidget* w : janela.findChildren<QWidget*>())
        if (morvane::ajuda::ContextoDe(w) != 0) ++comContexto;
    // The window is built but never shown, as contexts are there from construction. Four widgets
    // carry one, as many as there are contexts with a page; findChildren leaves out the window
    // itself, which is checked on its own.
    EXPECT_EQ(comContexto, 4);
    EXPECT_EQ(morvane::ajuda::ContextoDe(&janela), 0);
}

TEST(PaginasDeAjuda, EveryPageExistsAndEveryLinkResolves) {
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    // Starts with the contents page, which need not link to itself to count as reached.
    QSet<QUrl> alcancadas{morvane::ajuda::EnderecoDoSumario()};
    for (const auto& t : morvane::ajuda::Topicos()) {
        const QString html = Conteudo(t.endereco);
        ASSERT_FALSE(html.isEmpty()) << t.endereco.toString().toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<h1>"))) << t.endereco.toString().toStdString();
        for (auto m = link.globalMatch(html); m.hasNext();) {
            // Links are written relative to their page: leitor.html found in
            // qrc:/ajuda/bancos.html becomes qrc:/ajuda/leitor.html. An address with a scheme of
            // its own comes through unchanged.
            const QUrl alvo = t.endereco.resolved(QUrl(m.next().captured(1)));
            const std::string onde =
                t.endereco.fileName().toStdString() + " -> " + alvo.toString().toStdString();
            if (alvo.scheme() != QLatin1String("qrc")) {
                EXPECT_TRUE(alvo.scheme() == QLatin1String("http") ||
                            alvo.scheme() == QLatin1String("https") ||
                            alvo.scheme() == QLatin1String("mailto"))
                    << onde;
                continue;
            }
            // path() drops a fragment, so a link into the middle of a page is checked for its file
            // and not for the anchor.
            EXPECT_TRUE(QFile::exists(QLatin1Char(':') + alvo.path())) << onde;
            if (t.endereco == morvane::ajuda::EnderecoDoSumario()) alcancadas.insert(alvo);
        }
    }
    // A second pass, because the set of linked pages is complete only once the contents page has
    // been read, wherever it stands among the topics.
    for (const auto& t : morvane::ajuda::Topicos())
        EXPECT_TRUE(alcancadas.contains(t.endereco))
            << t.endereco.toString().toStdString() << " is not linked from the contents";
}

TEST_F(JanelaAjudaTest, SearchListsThePagesWithEveryWordIgnoringCaseAndAccents) {
    // Lists are compared in order as well, so for "reindexar" arquivos.html has to come before
    // linha-de-comando.html.
    const auto todas = [](std::initializer_list<const char*> arquivos) {
        QList<QUrl> r;
        for (const char* a : arquivos)
            r << Pagina(a);
        return r;
    };
    const struct {
        const char* texto;
        QList<QUrl> esperado;
    } casos[] = {
        {"dialout", todas({"leitor.html"})},
        {"DIALOUT", todas({"leitor.html"})},
        {"ttyUSB0 PORTAS", todas({"leitor.html"})},
        // Accents and case do not count, both ways.
        {"Calcular razao", todas({"bancos.html"})},
        {"razão CALCULAR", todas({"bancos.html"})},
        {"reindexar", todas({"arquivos.html", "linha-de-comando.html"})},
        {"xyzzy", {}},
        {"dialout xyzzy", {}},
        {"  ", {}},
        {"", {}},
    };
    // One word that is found nowhere empties the result, as "dialout xyzzy" shows. A search
    // without words gives no page, though every page would trivially contain all of none.
    for (const auto& c : casos)
        EXPECT_EQ(ajuda_.Procurar(QString::fromUtf8(c.texto)), c.esperado) << c.texto;
}

TEST_F(JanelaAjudaTest, SearchFieldListsTheFoundPagesAndOpensOneWithTheWordSelected) {
    // Setting the text is enough to fill the list; no Enter or button is involved. The selection
    // checked below has the page's spelling, "dialout", not the one typed.
    ajuda_.edProcurar->setText(QStringLiteral("Dialout"));
    ASSERT_EQ(ajuda_.lstEncontrados->count(), 1);
    emit ajuda_.lstEncontrados->itemActivated(ajuda_.lstEncontrados->item(0));
    EXPECT_EQ(ajuda_.Endereco(), Pagina("leitor.html"));
    EXPECT_EQ(ajuda_.txtPagina->textCursor().selectedText(), QStringLiteral("dialout"));

    // The selection is found through the accents too, and takes the whole word begun.
    ajuda_.AbrirEncontrado(Pagina("bancos.html"), QStringLiteral("razao"));
    EXPECT_EQ(ajuda_.txtPagina->textCursor().selectedText(), QStringLiteral("Razão"));
    ajuda_.AbrirEncontrado(Pagina("leitor.html"), QStringLiteral("PORTA"));
    EXPECT_EQ(ajuda_.txtPagina->textCursor().selectedText(), QStringLiteral("Porta"));
    ajuda_.AbrirEncontrado(Pagina("leitor.html"), QStringLiteral("permiss"));
    EXPECT_EQ(ajuda_.txtPagina->textCursor().selectedText(), QStringLiteral("permissão"));

    ajuda_.edProcurar->setText(QStringLiteral("xyzzy"));
    // The list is not left empty: one disabled row stands for the message, and being disabled it
    // cannot be activated like a found page.
    ASSERT_EQ(ajuda_.lstEncontrados->count(), 1);
    EXPECT_FALSE(ajuda_.lstEncontrados->item(0)->flags() & Qt::ItemIsEnabled)
        << "only says nothing was found";
}

TEST_F(JanelaAjudaTest, BackForwardContentsAndLinks) {
    // The schemes that must stay inside are recorded too, so a file or ftp link handed to the
    // desktop by mistake would be counted.
    UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                         QStringLiteral("file"), QStringLiteral("ftp")});
    ASSERT_EQ(ajuda_.Endereco(), morvane::ajuda::EnderecoDoSumario());
    EXPECT_FALSE(ajuda_.btVoltar->isEnabled());

    // A link of a page is resolved against it and followed inside the window.
    emit ajuda_.txtPagina->anchorClicked(QUrl(QStringLiteral("leitor.html")));
    EXPECT_EQ(ajuda_.Endereco(), Pagina("leitor.html"));
    EXPECT_EQ(ajuda_.lstConteudo->currentItem()->data(Qt::UserRole).toUrl(), Pagina("leitor.html"));
    ajuda_.lstConteudo->setCurrentRow(1);
    // setCurrentRow does not emit itemClicked, so the click is emitted by hand. Row 1 must open
    // the second topic, which ties the order of the list to that of Topicos().
    emit ajuda_.lstConteudo->itemClicked(ajuda_.lstConteudo->item(1));
    EXPECT_EQ(ajuda_.Endereco(), morvane::ajuda::Topicos()[1].endereco);

    ASSERT_TRUE(ajuda_.btVoltar->isEnabled());
    // The history now holds the contents, leitor.html and the second topic. One step back lands on
    // leitor.html, and one forward on the last page, where the forward button goes off.
    ajuda_.btVoltar->click();
    EXPECT_EQ(ajuda_.Endereco(), Pagina("leitor.html"));
    ASSERT_TRUE(ajuda_.btAvancar->isEnabled());
    ajuda_.btAvancar->click();
    EXPECT_EQ(ajuda_.Endereco(), morvane::ajuda::Topicos()[1].endereco);
    EXPECT_FALSE(ajuda_.btAvancar->isEnabled());
    ajuda_.btSumario->click();
    EXPECT_EQ(ajuda_.Endereco(), morvane::ajuda::EnderecoDoSumario());

    // Web and mail addresses go to the desktop; nothing else leaves the help.
    const struct {
        const char* link;
        bool aberto;
    } externos[] = {
        {"https://www.example.com.br/leitor", true},
        {"mailto:suporte@example.com.br", true},
        {"file:///etc/passwd", false},
        {"ftp://example.com.br/x", false},
    };
    for (const auto& e : externos) {
        // Cleared for each link, so the count is 1 or 0 for that link alone. The page shown must
        // stay the contents in either case.
        desktop.abertos.clear();
        emit ajuda_.txtPagina->anchorClicked(QUrl(QString::fromUtf8(e.link)));
        EXPECT_EQ(desktop.abertos.size(), e.aberto ? 1 : 0) << e.link;
        EXPECT_EQ(ajuda_.Endereco(), morvane::ajuda::EnderecoDoSumario()) << e.link;
    }
}

TEST(Traducao, QtsOwnButtonsSpeakPortuguese) {
    QTranslator* traducao = morvane::ajuda::InstalarTraducaoDoQt();
    ASSERT_NE(traducao, nullptr) << "qtbase_pt_BR.qm from qt6-translations-l10n";
    const struct {
        QDialogButtonBox::StandardButton botao;
        const char* texto;
    } casos[] = {
        {QDialogButtonBox::Cancel, "Cancelar"},
        {QDialogButtonBox::Yes, "&Sim"},
        {QDialogButtonBox::No, "&Não"},
        {QDialogButtonBox::Close, "Fechar"},
    };
    for (const auto& c : casos) {
        QDialogButtonBox caixa(c.botao);
        EXPECT_EQ(caixa.button(c.botao)->text(), QString::fromUtf8(c.texto));
    }
    // The translator works for the whole application. It is taken out and deleted here, since the
    // caller owns it, and the English text below confirms that it no longer acts on later tests.
    QCoreApplication::removeTranslator(traducao);
    delete traducao;
    QDialogButtonBox semTraducao(QDialogButtonBox::Cancel);
    EXPECT_EQ(semTraducao.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

} // namespace
