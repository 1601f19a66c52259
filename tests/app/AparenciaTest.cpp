// The window's own look as the clerk meets it: pages whose controls stay together in the middle when
// the window grows, group captions on their frames, and the window's size and place kept between runs
// outside MORVANE.INI.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/Aparencia.h"
#include "app/Captura.h"
#include "app/GradeDados.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"

namespace {

class AparenciaTest : public JanelaNaTela {
protected:
    void SetUp() override { ASSERT_TRUE(pasta_.isValid()); }
    void TearDown() override {
        JanelaNaTela::TearDown();
        // The next test's window starts at the size and place it is built with.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Morvane"),
                  QStringLiteral("janela"))
            .clear();
    }
    TfCaptura& Abrir() { return AbrirEm(pasta_.path()); }
    // Where a control stands within its page.
    QPoint NaPagina(const char* controle, const char* pagina) {
        return W(controle)->mapTo(W(pagina), QPoint(0, 0));
    }

    QTemporaryDir pasta_;
    MensageiroFalso caixas_;
};

// The validation and configuration pages keep their controls in their places among themselves, the
// whole block in the middle of the page however large the window; the status bar stays along the
// bottom edge.
TEST_F(AparenciaTest, PagesKeepTheirControlsTogetherInTheMiddleAsTheWindowGrows) {
    TfCaptura& j = Abrir();
    const struct {
        const char* pagina;
        const char* controle;
        QPoint lugar; // in the page as designed
        int altura;   // of the block of controls
    } casos[] = {
        {"tbsCapturar", "grpValor", {0, 5}, 344 - 19},
        {"tbsCapturar", "btProximo", {80, 234}, 344 - 19},
        {"tbsLeitor", "Panel1", {0, 0}, 344},
        {"tbsLeitor", "btConfigurar", {104, 240}, 344},
    };
    for (const QSize tamanho : {QSize(395, 372), QSize(1000, 760)}) {
        j.resize(tamanho);
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.controle) + " at " + std::to_string(tamanho.width()));
            W<QTabWidget>("PageControl1")->setCurrentWidget(W(c.pagina));
            QApplication::processEvents();
            QWidget* pagina = W(c.pagina);
            const QPoint meio((pagina->width() - 387) / 2,
                              (pagina->height() - (344 - c.altura) - c.altura) / 2);
            // An odd pixel left over goes to one side or the other.
            EXPECT_LE((NaPagina(c.controle, c.pagina) - (meio + c.lugar)).manhattanLength(), 1)
                << NaPagina(c.controle, c.pagina).x() << "," << NaPagina(c.controle, c.pagina).y();
        }
    }
    EXPECT_GT(W("tbsCapturar")->width(), 900);
    QStatusBar* barra = W<QStatusBar>("StatusBar1");
    EXPECT_EQ(barra->width(), W("tbsCapturar")->width());
    EXPECT_EQ(NaPagina("StatusBar1", "tbsCapturar").y() + barra->height(), W("tbsCapturar")->height());
}

// A group's caption sits on its frame's top line, as in the classic dialogs, and the controls placed
// just below the caption stand inside the frame: its top line runs above them.
TEST_F(AparenciaTest, GroupCaptionsSitOnTheirFramesAboveTheControls) {
    Abrir();
    W<QTabWidget>("PageControl1")->setCurrentWidget(W("tbsLeitor"));
    for (const auto& [grupo, primeiro] :
         {std::pair{"grpValor", "eValor"}, std::pair{"grpLigado", "cbPorta"}}) {
        SCOPED_TRACE(grupo);
        QGroupBox* g = W<QGroupBox>(grupo);
        const QImage imagem = g->grab().toImage();
        // The frame's top line, right of the caption and of the controls: the first pixel down that is
        // not the background.
        const int x = imagem.width() - 10;
        const QRgb fundo = imagem.pixel(x, imagem.height() / 2);
        int linha = -1;
        for (int y = 0; y < imagem.height() && linha < 0; ++y)
            if (imagem.pixel(x, y) != fundo) linha = y;
        const int altura = g->fontMetrics().height();
        EXPECT_GE(linha, altura / 2 - 2);
        EXPECT_LE(linha, altura / 2 + 2) << "through the middle of the caption";
        EXPECT_LT(linha, W(primeiro)->y());
    }
}

// The size and place the clerk gave the window come back at the next start. They are the desktop's,
// not the register's: MORVANE.INI, which the clerk saves with "Salvar Configuração", is not written.
TEST_F(AparenciaTest, TheWindowComesBackAtTheSizeAndPlaceItWasClosedIn) {
    TfCaptura& j = Abrir();
    const QSize inicial = j.size();
    j.resize(700, 520);
    j.move(60, 40);
    QApplication::processEvents();
    const QRect deixada = j.geometry();
    ASSERT_EQ(deixada.size(), QSize(700, 520));
    j.close();

    TfCaptura& outra = Abrir();
    EXPECT_EQ(outra.geometry(), deixada);
    EXPECT_TRUE(QDir(pasta_.path()).entryList({QStringLiteral("*.INI"), QStringLiteral("*.ini")}).isEmpty());

    // Not closed (ended some other way): nothing is kept.
    outra.resize(inicial);
    QApplication::processEvents();
    TfCaptura& terceira = Abrir();
    EXPECT_EQ(terceira.geometry(), deixada);
    EXPECT_TRUE(caixas_.caixas.empty());
}

// With no size kept from another run, the window opens wide enough for all thirteen columns of the
// register page on a 1280 x 800 screen, and as wide as a smaller screen allows.
TEST_F(AparenciaTest, TheFirstWindowShowsEveryColumnOfTheRegister) {
    TfCaptura& j = Abrir();
    const QRect tela = j.screen()->availableGeometry();
    EXPECT_EQ(j.width(), j.LugarComTodasAsColunas(tela).width()) << "opened so";
    EXPECT_GE(j.width(), std::min(tela.width() - 16, 900));

    const QRect lugar = j.LugarComTodasAsColunas(QRect(0, 0, 1280, 800));
    EXPECT_LE(lugar.width(), 1280);
    EXPECT_LE((lugar.center() - QPoint(639, 399)).manhattanLength(), 2) << "centred";
    j.setGeometry(lugar);
    W<QTabWidget>("PageControl1")->setCurrentWidget(W("tbsCheques"));
    QApplication::processEvents();
    const GradeDados* grade = W<GradeDados>("DBGrid2");
    EXPECT_LE(grade->horizontalHeader()->length(), grade->viewport()->width());
    EXPECT_EQ(grade->horizontalHeader()->sectionViewportPosition(12) + grade->columnWidth(12),
              grade->horizontalHeader()->length())
        << "EMITENTE, the last column, whole and not scrolled";
}

// The widths the clerk drags columns of both grids to come back at the next start, in the desktop's
// settings beside the window's place; the other columns keep the widths their fields give.
TEST_F(AparenciaTest, DraggedColumnWidthsComeBackAtTheNextStart) {
    Abrir();
    GradeDados* cheques = W<GradeDados>("DBGrid2");
    GradeDados* bancos = W<GradeDados>("DBGrid1");
    const int comp = cheques->columnWidth(1);
    cheques->horizontalHeader()->resizeSection(0, 333); // what a drag of the title's border does
    bancos->horizontalHeader()->resizeSection(2, 80);   // "Razão", 50 pixels as designed
    janela_->close();

    Abrir();
    cheques = W<GradeDados>("DBGrid2");
    bancos = W<GradeDados>("DBGrid1");
    EXPECT_EQ(cheques->columnWidth(0), 333);
    EXPECT_EQ(cheques->columnWidth(1), comp);
    EXPECT_EQ(bancos->columnWidth(2), 80);
    EXPECT_EQ(bancos->columnWidth(3), 50) << "Tamanho, never dragged";
    cheques->setFont(morvane::Fonte(13)); // widths worked out again from the fields keep the dragged
    EXPECT_EQ(cheques->columnWidth(0), 333);
    const QSettings guardadas(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Morvane"),
                              QStringLiteral("janela"));
    EXPECT_EQ(guardadas.value(QStringLiteral("larguras/DBGrid2/CMC7")).toInt(), 333);
    EXPECT_TRUE(guardadas.contains(QStringLiteral("janela/geometria")));
}

// The window in the face a clerk's desktop gives when it has the metric-compatible Arial of the office
// suites (wider than the condensed face of a bare system), instead of the one the pages were drawn for.
class NumaFonteMaisLarga : public AparenciaTest {
protected:
    static constexpr const char* kLarga = "Nimbus Sans";
    void SetUp() override {
        AparenciaTest::SetUp();
        morvane::Fonte(11); // the window's own substitutions first
        antes_ = QFont::substitutes(QStringLiteral("MS Sans Serif"));
        QFont::removeSubstitutions(QStringLiteral("MS Sans Serif"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QLatin1String(kLarga));
        EsqueceFontes();
        ASSERT_TRUE(QFontInfo(morvane::Fonte(11)).family().startsWith(QLatin1String(kLarga)))
            << "fonts-urw-base35";
    }
    void TearDown() override {
        AparenciaTest::TearDown();
        QFont::removeSubstitutions(QStringLiteral("MS Sans Serif"));
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), antes_);
        EsqueceFontes();
    }
    // Faces already chosen for a family are kept: adding a font makes them be chosen again.
    static void EsqueceFontes() {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (id >= 0) QFontDatabase::removeApplicationFont(id);
    }
    QStringList antes_;
};

// Every caption of the four pages shows whole: as wide as its text needs, and clear of the control
// beside it. Reader "NÃO" shows the configuration page's advice and its shop link too.
TEST_F(NumaFonteMaisLarga, NoCaptionIsCutOrCoveredByTheControlBesideIt) {
    Abrir();
    Escolher("cbLeitor", 1);
    QTabWidget* paginas = W<QTabWidget>("PageControl1");
    for (int p = 0; p < paginas->count(); ++p) {
        paginas->setCurrentIndex(p);
        QApplication::processEvents();
        for (QLabel* rotulo : paginas->widget(p)->findChildren<QLabel*>()) {
            if (!rotulo->isVisible() || rotulo->text().isEmpty() || rotulo->wordWrap()) continue;
            SCOPED_TRACE(rotulo->objectName().toStdString() + " \"" + rotulo->text().toStdString() + "\"");
            EXPECT_GE(rotulo->width(), rotulo->sizeHint().width()) << "the text is cut";
            for (QWidget* vizinho :
                 rotulo->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (vizinho == rotulo || !vizinho->isVisible() || qobject_cast<QLabel*>(vizinho)) continue;
                // Beside it: on the caption's line. A field below a caption only meets its descent.
                const QRect texto(rotulo->pos(), rotulo->sizeHint());
                const QRect lugar = vizinho->geometry();
                if (texto.center().y() < lugar.top() || texto.center().y() > lugar.bottom()) continue;
                EXPECT_FALSE(texto.intersects(lugar)) << "covered by " << vizinho->objectName().toStdString();
            }
        }
    }
}

} // namespace
