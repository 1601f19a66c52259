// The register page in the real window: the grid with recording off and on, the orders chosen by
// clicking titles, a title drag that is no click, Enter reaching the grid, a cheque recorded on the
// validation page becoming the grid's current row, a row another program appends showing up by
// itself, and bands and new rows typed into the grid judged as a recording judges them.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "app/AgendaDepositos.h"
#include "app/GradeDados.h"
#include "app/PaginaCheques.h"
#include "cadastro/Tables.h"
#include "controls/DataEdit.h"
#include "controls/Navegador.h"
#include "controls/ValorEdit.h"
#include "data/Dataset.h"
#include "tests/support/CasaDoCaixa.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/LeitorXlsx.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"
#include "tests/support/TextoNumerado.h"
#include "tests/support/TextosDaJanela.h"
#include "tests/support/TravaDeOutraCopia.h"
#include "tests/support/UrlRecorder.h"

namespace {

using morvane::data::Dataset;

using morvane::testing::Texto;
namespace cheques = morvane::cadastro::cheques;
using namespace std::chrono;

// The register's rows before the window starts: value and deposit day (of May 2024), row i + 1.
struct Cheque {
    double valor;
    unsigned dia;
};
const std::vector<Cheque> Cheques = {{50, 20}, {7.5, 3}, {1200, 11}, {0, 3}, {300, 1}, {99.99, 28}};

void Grava(const std::string& pasta, const std::vector<Cheque>& lista, int primeiro = 1) {
    auto tb = morvane::cadastro::makeChequesTable();
    tb->setFilePath(pasta);
    tb->open();
    int i = primeiro;
    for (const Cheque& c : lista) {
        tb->insert();
        tb->fieldByName(cheques::CMC7).setAsString(Texto("banda ", i));
        tb->fieldByName(cheques::BANCO).setAsString(std::to_string(400 - i));
        tb->fieldByName(cheques::VALOR).setAsFloat(c.valor);
        tb->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 5 / c.dia);
        tb->fieldByName(cheques::EMITENTE).setAsString(Texto("Emitente ", i++));
        tb->post();
    }
}

class GradeChequesTest : public JanelaNaTela {
protected:
    void SetUp() override { ASSERT_TRUE(pasta_.isValid()); }

    std::string Pasta() const { return pasta_.path().toStdString() + '/'; }
    TfCaptura& Abrir() { return AbrirEm(pasta_.path()); }

    PaginaCheques* Pagina() { return W<PaginaCheques>("tbsCheques"); }
    GradeDados* Grade() { return Pagina()->DBGrid2; }
    // The register page in front, the focus in its grid.
    void NaGrade() {
        W<QTabWidget>("PageControl1")->setCurrentWidget(Pagina());
        Grade()->setFocus();
        QApplication::processEvents();
    }
    // The row numbers the grid shows, top to bottom.
    std::vector<uint32_t> Linhas() {
        std::vector<uint32_t> v;
        for (int l = 0; l < Grade()->model()->rowCount(); ++l)
            v.push_back(Grade()->modelo()->recNoDaLinha(l));
        return v;
    }
    // Row numbers (1-based) of Cheques sorted by `chave`, equal keys in the order they were added.
    template <class Chave> static std::vector<uint32_t> OrdenadoPor(Chave chave) {
        std::vector<uint32_t> v(Cheques.size());
        std::iota(v.begin(), v.end(), 1u);
        std::stable_sort(v.begin(), v.end(), [&](uint32_t a, uint32_t b) {
            return chave(Cheques[a - 1]) < chave(Cheques[b - 1]);
        });
        return v;
    }
    QPoint MeioDoTitulo(int coluna) {
        QHeaderView* h = Grade()->horizontalHeader();
        return {h->sectionViewportPosition(coluna) + h->sectionSize(coluna) / 2, h->height() / 2};
    }
    void ClicaTitulo(const char* campo) {
        const int coluna = Coluna(campo);
        Grade()->scrollTo(Grade()->model()->index(0, coluna));
        QTest::mouseClick(Grade()->horizontalHeader()->viewport(), Qt::LeftButton, {}, MeioDoTitulo(coluna));
    }
    int Coluna(const char* campo) {
        for (int c = 0; c < Grade()->model()->columnCount(); ++c)
            if (Grade()->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String(campo)) return c;
        ADD_FAILURE() << campo;
        return 0;
    }

    QTemporaryDir pasta_;
    MensageiroFalso caixas_;
};

TEST_F(GradeChequesTest, RecordingOffShowsOnlyTitlesAndATitleClickOrdersTheNextOpening) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    Escolher("cbGravar", NAO);
    ASSERT_FALSE(j.TabelaCheques().active());
    NaGrade();
    QStringList titulos;
    for (int c = 0; c < Grade()->model()->columnCount(); ++c)
        titulos << Grade()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titulos, (QStringList{"CMC7", "COMP", "BANCO", "AGENCIA", "C1", "CONTA", "C2", "CHEQUE", "C3",
                                    "VALOR", "DEPOSITO", "INCLUSAO", "EMITENTE"}));
    EXPECT_EQ(Grade()->model()->rowCount(), 0);
    for (QAbstractButton* b : Pagina()->DBNavigator2->findChildren<QAbstractButton*>())
        EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();
    // Keys on the empty grid of a closed register do nothing.
    QTest::keyClick(Grade(), Qt::Key_Down);
    QTest::keyClick(Grade(), Qt::Key_Insert);
    EXPECT_EQ(Grade()->model()->rowCount(), 0);

    ClicaTitulo("BANCO");
    EXPECT_EQ(j.TabelaCheques().indexName(), "BANCO");
    Escolher("cbGravar", SIM);
    ASSERT_TRUE(j.TabelaCheques().active());
    // Bank codes fall as rows were added: the bank order is the rows backwards.
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GradeChequesTest, TitleClicksChooseTheOrderAndKeepTheCurrentRow) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    NaGrade();
    EXPECT_EQ(Linhas(), OrdenadoPor([](const Cheque& c) { return c.dia; })) << "deposit order at first";
    Grade()->setCurrentIndex(Grade()->model()->index(2, 0));
    const uint32_t atual = j.TabelaCheques().recNo();
    ASSERT_EQ(Grade()->modelo()->recNoDaLinha(2), atual);

    struct Caso {
        const char* titulo;
        const char* indice;
        std::vector<uint32_t> linhas;
    } casos[] = {
        {"VALOR", "VALOR", OrdenadoPor([](const Cheque& c) { return c.valor; })},
        {"EMITENTE", "", {1, 2, 3, 4, 5, 6}},
        {"DEPOSITO", "DEPOSITO", OrdenadoPor([](const Cheque& c) { return c.dia; })},
        {"DEPOSITO", "DEPOSITO", OrdenadoPor([](const Cheque& c) { return c.dia; })},
        {"CMC7", "", {1, 2, 3, 4, 5, 6}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.titulo);
        ClicaTitulo(c.titulo);
        EXPECT_EQ(j.TabelaCheques().indexName(), c.indice);
        EXPECT_EQ(Linhas(), c.linhas);
        EXPECT_EQ(Grade()->modelo()->recNoDaLinha(Grade()->currentIndex().row()), atual);
        EXPECT_EQ(j.TabelaCheques().recNo(), atual);
        EXPECT_FALSE(Grade()->horizontalHeader()->isSortIndicatorShown());
    }
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GradeChequesTest, DraggingATitleBorderIsNoClick) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    NaGrade();
    QHeaderView* h = Grade()->horizontalHeader();
    QSignalSpy cliques(Grade(), &GradeDados::tituloClicado);
    const int largura = h->sectionSize(1);
    const QPoint borda(h->sectionViewportPosition(2) - 1, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, borda);
    QTest::mouseMove(h->viewport(), borda + QPoint(25, 0));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, borda + QPoint(25, 0));
    EXPECT_EQ(h->sectionSize(1), largura + 25) << "the column was widened";
    EXPECT_EQ(cliques.count(), 0);
    EXPECT_EQ(j.TabelaCheques().indexName(), "DEPOSITO");

    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, MeioDoTitulo(1));
    ASSERT_EQ(cliques.count(), 1);
    EXPECT_EQ(cliques[0][0].toString(), QStringLiteral("COMP"));
    EXPECT_EQ(j.TabelaCheques().indexName(), "");
}

TEST_F(GradeChequesTest, EnterReachesTheGridAndTogglesItsEditor) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    NaGrade();
    EXPECT_FALSE(j.KeyPreview());
    Enter();
    EXPECT_TRUE(Grade()->editorAberto());
    Enter();
    EXPECT_FALSE(Grade()->editorAberto());
    QWidget* foco = QApplication::focusWidget();
    EXPECT_TRUE(foco == Grade() || Grade()->isAncestorOf(foco));
}

// A deposit date typed into its cell is taken as the validation page's date field takes it; a
// date the calendar does not have is refused by the register and the row keeps its date.
TEST_F(GradeChequesTest, DateCellsTakeWhatTheDateFieldTakes) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    NaGrade();
    const struct {
        const char* digitado;
        const char* gravado;
        std::size_t caixas;
    } casos[] = {{"25122024", "25/12/2024", 0}, {"5/3/2027", "05/03/2027", 0}, {"31022027", "05/03/2027", 1}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitado);
        Grade()->setCurrentIndex(Grade()->model()->index(0, Coluna("DEPOSITO")));
        Enter();
        ASSERT_TRUE(Grade()->editorAberto());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        Digitar(QString::fromLatin1(c.digitado));
        Enter();
        if (Grade()->editorAberto()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(caixas_.caixas.size(), c.caixas);
        EXPECT_EQ(j.TabelaCheques().fieldByName(cheques::DEPOSITO).asString(), c.gravado);
    }
}

// A value shows with its two decimals ("7,50", "1200,00"), and its cell editor opens with that text,
// takes it back unchanged and takes a value typed the same way.
TEST_F(GradeChequesTest, ValuesShowWithTwoDecimalsAndTheEditorTakesWhatTheyShow) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    NaGrade();
    j.TabelaCheques().setIndexName("");
    const int valor = Coluna("VALOR");
    const char* mostrados[] = {"50,00", "7,50", "1200,00", "0,00", "300,00", "99,99"};
    for (int l = 0; l < 6; ++l)
        EXPECT_EQ(Grade()->model()->index(l, valor).data().toString(), QLatin1String(mostrados[l]));

    Grade()->setCurrentIndex(Grade()->model()->index(1, valor));
    Enter();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("7,50"));
    Enter(); // left as it came: nothing changes
    EXPECT_EQ(j.TabelaCheques().state(), morvane::data::DatasetState::Browse);

    Enter();
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    Digitar(QStringLiteral("99,90"));
    EXPECT_EQ(editor->text(), QStringLiteral("99,90"));
    Enter();
    QTest::keyClick(Grade(), Qt::Key_Down); // moving on writes the row
    EXPECT_TRUE(caixas_.caixas.empty());
    ASSERT_TRUE(j.TabelaCheques().moveToRecNo(2));
    EXPECT_DOUBLE_EQ(j.TabelaCheques().fieldByName(cheques::VALOR).asFloat(), 99.9);
    EXPECT_EQ(Grade()->model()->index(1, valor).data().toString(), QStringLiteral("99,90"));
}

TEST_F(GradeChequesTest, ChequeRecordedOnTheValidationPageBecomesTheCurrentRow) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    NaGrade();
    Grade()->setCurrentIndex(Grade()->model()->index(0, 0));
    W<QTabWidget>("PageControl1")->setCurrentIndex(0);
    W("eValor")->setFocus();
    W<morvane::ValorEdit>("eValor")->selectAll();
    Digitar(QStringLiteral("10,00"));
    Enter();
    Digitar(QStringLiteral("02052024"));
    Enter();
    Digitar(QStringLiteral("Novo"));
    Enter();
    Digitar(BandaValida);
    Enter();
    ASSERT_EQ(j.TabelaCheques().recordCount(), 7u);
    EXPECT_EQ(Grade()->model()->rowCount(), 7);
    const int linha = Grade()->currentIndex().row();
    EXPECT_EQ(Grade()->modelo()->recNoDaLinha(linha), 7u);
    EXPECT_EQ(Grade()->model()->data(Grade()->model()->index(linha, Coluna("EMITENTE"))).toString(),
              QStringLiteral("Novo"));
    // Deposited on 2 May: after the cheque of 1 May, before those of 3 May.
    EXPECT_EQ(linha, 1);
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GradeChequesTest, RowAppendedByAnotherProgramAppearsWithoutDisturbingTheClerk) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    NaGrade();
    const int coluna = Coluna("EMITENTE");
    Grade()->setCurrentIndex(Grade()->model()->index(3, coluna));
    const uint32_t atual = j.TabelaCheques().recNo();
    Digitar(QStringLiteral("Meio"));
    ASSERT_TRUE(Grade()->editorAberto());

    const std::string pasta = Pasta();
    morvane::data::testing::ChildProcess outro([pasta](morvane::data::testing::ChildProcess&) {
        Grava(pasta, {{5, 31}}, 7);
    });
    ASSERT_EQ(outro.finish(), 0);

    EXPECT_TRUE(QTest::qWaitFor([&] { return Grade()->model()->rowCount() == 7; }, 3000));
    EXPECT_EQ(Linhas().back(), 7u) << "31 May is the last deposit day";
    EXPECT_EQ(Grade()->modelo()->recNoDaLinha(Grade()->currentIndex().row()), atual);
    ASSERT_TRUE(Grade()->editorAberto());
    EXPECT_EQ(qobject_cast<QLineEdit*>(Grade()->editor())->text(), QStringLiteral("Meio"));
    Enter();
    EXPECT_EQ(j.TabelaCheques().fieldByName(cheques::EMITENTE).asString(), "Meio");
    EXPECT_TRUE(caixas_.caixas.empty());
}

// Rows another program adds above the clerk's row, or moves from below it to above, push the lines
// down: the clerk's row stays where it is on the screen, not one line lower each time, also with the
// grid scrolled to its end.
TEST_F(GradeChequesTest, RowsAnotherProgramAddsOrMovesAboveKeepTheCurrentRowInItsPlaceOnScreen) {
    std::vector<Cheque> muitos;
    for (unsigned i = 0; i < 60; ++i)
        muitos.push_back({double(i), 10 + i % 20});
    Grava(Pasta(), muitos);
    TfCaptura& j = Abrir();
    NaGrade();
    // Near the end, scrolled as far as it goes: the last row at the bottom edge, and the clerk's row
    // neither the first line shown nor the last.
    Grade()->setCurrentIndex(Grade()->model()->index(55, 0));
    Grade()->verticalScrollBar()->setValue(Grade()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const uint32_t atual = j.TabelaCheques().recNo();
    const auto naTela = [&] { return Grade()->visualRect(Grade()->currentIndex()).top(); };
    const int topo = naTela();
    ASSERT_GT(topo, 0);
    ASSERT_LT(topo, Grade()->viewport()->height() - Grade()->rowHeight(0));

    const std::string pasta = Pasta();
    struct Caso {
        const char* nome;
        std::function<void()> outroPrograma;
        int linhas;
    } casos[] = {
        {"added above",
         [&] {
             Grava(pasta, {{1, 1}}, 61);
         },
         61},
        {"added below",
         [&] {
             Grava(pasta, {{1, 31}}, 62);
         },
         62},
        // The row just added below leaves the view that row's room to follow with.
        {"moved from below to above",
         [&] {
             auto tb = morvane::cadastro::makeChequesTable();
             tb->setFilePath(pasta);
             tb->open();
             tb->setIndexName(cheques::DEPOSITO);
             tb->last();
             tb->edit();
             tb->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 5 / 2);
             tb->post();
         },
         62},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::vector<uint32_t> antes = Linhas();
        morvane::data::testing::ChildProcess outro(
            [&c](morvane::data::testing::ChildProcess&) { c.outroPrograma(); });
        ASSERT_EQ(outro.finish(), 0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Grade()->model()->rowCount() == c.linhas && Linhas() != antes; }, 3000));
        QApplication::processEvents();
        EXPECT_EQ(Grade()->modelo()->recNoDaLinha(Grade()->currentIndex().row()), atual);
        EXPECT_EQ(naTela(), topo);
    }
    EXPECT_TRUE(caixas_.caixas.empty());
}

// The walk of an export ends on the last row, which the grid shows once the workbook is in the
// clerk's hands; a workbook no program shows leaves the clerk's row current.
TEST_F(GradeChequesTest, AnExportNobodySeesLeavesTheCurrentRowWhereItWas) {
    Grava(Pasta(), Cheques);
    CasaDoCaixa casa;
    UrlRecorder abertos{{QStringLiteral("file")}};
    TfCaptura& j = Abrir();
    NaGrade();
    const int coluna = Coluna("VALOR");
    Grade()->setCurrentIndex(Grade()->model()->index(2, coluna));
    const uint32_t atual = j.TabelaCheques().recNo();

    Pagina()->btExcel->click(); // no program for .xlsx files on this desktop
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Informacao);
    EXPECT_EQ(j.TabelaCheques().recNo(), atual);
    EXPECT_EQ(Grade()->currentIndex(), Grade()->model()->index(2, coluna));

    casa.RegistraPrograma();
    Pagina()->btExcel->click();
    EXPECT_EQ(abertos.abertos.size(), 1);
    EXPECT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(j.TabelaCheques().recNo(), Linhas().back());
    EXPECT_EQ(Grade()->currentIndex().row(), Grade()->model()->rowCount() - 1);
}

// A band with its separators, wider than as many digits, shows whole in its column.
TEST_F(GradeChequesTest, TheBandColumnShowsAWholeBand) {
    Abrir();
    const int margens =
        2 * (Grade()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grade()) + 1);
    for (const QString& banda : {BandaValida, QStringLiteral("<23723451<0180001235>500000000067:")})
        EXPECT_GE(Grade()->columnWidth(Coluna("CMC7")),
                  Grade()->fontMetrics().horizontalAdvance(banda) + margens)
            << banda.toStdString();
}

TEST_F(GradeChequesTest, AgendaButtonOpensTheScheduleInAWindowOfItsOwn) {
    Grava(Pasta(), Cheques);
    Abrir();
    NaGrade();
    EXPECT_EQ(Pagina()->btAgenda->text(), QStringLiteral("Agenda de &depósitos"));
    EXPECT_EQ(Pagina()->btExcel->text(), QStringLiteral("&Enviar para &Excel"));
    Pagina()->btAgenda->click();
    const auto agendas = Pagina()->findChildren<AgendaDepositos*>();
    ASSERT_EQ(agendas.size(), 1);
    EXPECT_TRUE(agendas[0]->isWindow());
    EXPECT_TRUE(agendas[0]->isVisible());
    EXPECT_TRUE(agendas[0]->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(caixas_.caixas.empty());
}

} // namespace

TEST_F(GradeChequesTest, LocalizarShowsOnlyTheRowsFoundReadOnlyAndEscapeBringsAllBackKeepingTheRow) {
    Grava(Pasta(), Cheques);
    {
        auto tb = morvane::cadastro::makeChequesTable();
        tb->setFilePath(Pasta());
        tb->open();
        for (const auto& [r, emitente] : {std::pair{2u, "JOÃO DA SILVA"}, std::pair{5u, "Ana Joãozinho"}}) {
            ASSERT_TRUE(tb->moveToRecNo(r));
            tb->edit();
            tb->fieldByName(cheques::EMITENTE).setAsString(emitente);
            tb->post();
        }
    }
    TfCaptura& j = Abrir();
    NaGrade();
    const std::vector<uint32_t> todas = Linhas();
    ASSERT_EQ(todas, OrdenadoPor([](const Cheque& c) { return c.dia; }));
    ModeloTabela* modelo = Grade()->modelo();
    // The clerk stands on a row the text will not find.
    Grade()->setCurrentIndex(modelo->index(modelo->linhaDoRecNo(1), 0));
    ASSERT_EQ(j.TabelaCheques().recNo(), 1u);

    QTest::keyClick(Grade(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), Pagina()->edLocalizar);
    QTest::keyClicks(Pagina()->edLocalizar, "joao");
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{5, 2})) << "deposit order kept among the rows found";
    EXPECT_TRUE(Pagina()->lbLocalizar->text().startsWith("2 de 6 cheques"))
        << Pagina()->lbLocalizar->text().toStdString();
    EXPECT_EQ(j.TabelaCheques().recNo(), 5u) << "the first row found becomes current";
    EXPECT_EQ(modelo->recNoDaLinha(Grade()->currentIndex().row()), 5u);
    EXPECT_FALSE(modelo->flags(modelo->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(Pagina()->DBNavigator2->isEnabled());
    const int antes = modelo->rowCount();
    Grade()->setFocus();
    QTest::keyClick(Grade(), Qt::Key_Insert);
    EXPECT_EQ(modelo->rowCount(), antes) << "no new row among the rows found";

    Grade()->setCurrentIndex(modelo->index(1, 0));
    ASSERT_EQ(j.TabelaCheques().recNo(), 2u);
    Pagina()->edLocalizar->setFocus();
    QTest::keyClick(Pagina()->edLocalizar, Qt::Key_X);
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_TRUE(Linhas().empty());
    EXPECT_TRUE(Pagina()->lbLocalizar->text().startsWith("0 de 6 cheques"))
        << Pagina()->lbLocalizar->text().toStdString();
    QTest::keyClick(Pagina()->edLocalizar, Qt::Key_Backspace);
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{5, 2}));

    QTest::keyClick(Pagina()->edLocalizar, Qt::Key_Escape);
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_TRUE(Pagina()->edLocalizar->text().isEmpty());
    EXPECT_EQ(Linhas(), todas);
    EXPECT_EQ(j.TabelaCheques().recNo(), 2u) << "the row chosen among those found stays current";
    EXPECT_EQ(modelo->recNoDaLinha(Grade()->currentIndex().row()), 2u);
    EXPECT_TRUE(Pagina()->lbLocalizar->text().isEmpty());
    EXPECT_TRUE(Pagina()->DBNavigator2->isEnabled());
    EXPECT_TRUE(modelo->flags(modelo->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(caixas_.caixas.empty());
}

// Localizar takes the text as the clerk's keyboard gives it: an accent as a combining mark after its
// letter, a band with the separators it is printed with.
TEST_F(GradeChequesTest, LocalizarFindsAccentsTypedAsCombiningMarksAndBandsTypedWithSeparators) {
    Grava(Pasta(), Cheques);
    {
        auto tb = morvane::cadastro::makeChequesTable();
        tb->setFilePath(Pasta());
        tb->open();
        ASSERT_TRUE(tb->moveToRecNo(2));
        tb->edit();
        tb->fieldByName(cheques::EMITENTE).setAsString("Sá Pereira");
        tb->post();
        ASSERT_TRUE(tb->moveToRecNo(3));
        tb->edit();
        tb->fieldByName(cheques::CMC7).setAsString("<00123451<0180001235>500000123455:");
        tb->post();
    }
    Abrir();
    NaGrade();
    ModeloTabela* modelo = Grade()->modelo();
    QTest::keyClick(Grade(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), Pagina()->edLocalizar);
    QTest::keyClicks(Pagina()->edLocalizar, QStringLiteral("Sa"));
    // The mark arrives as a key of its own (keyClicks takes only ASCII).
    QKeyEvent acento(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u0301"));
    QApplication::sendEvent(Pagina()->edLocalizar, &acento);
    ASSERT_EQ(Pagina()->edLocalizar->text(), QStringLiteral("Sa\u0301"));
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(Pagina()->lbLocalizar->text().startsWith("1 de 6 cheques"))
        << Pagina()->lbLocalizar->text().toStdString();
    Pagina()->edLocalizar->clear();
    QTest::keyClicks(Pagina()->edLocalizar, QStringLiteral("<00123451<"));
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(caixas_.caixas.empty());
}

// The count beside Localizar reads as the clerk writes numbers: "1.100 de 1.206 cheques".
TEST_F(GradeChequesTest, TheCountOfRowsFoundHasThousandsSeparators) {
    std::vector<Cheque> muitos(1200, Cheque{10, 4});
    Grava(Pasta(), Cheques);
    Grava(Pasta(), muitos, int(Cheques.size()) + 1);
    Abrir();
    NaGrade();
    // "Emitente 1" and "Emitente 10" to "Emitente 1206" but for those of 2 to 9, 20 to 99, 200 to 999.
    Pagina()->edLocalizar->setText(QStringLiteral("emitente 1"));
    ASSERT_TRUE(Grade()->modelo()->esperaOrdem(20000));
    ASSERT_EQ(Grade()->model()->rowCount(), 318);
    EXPECT_TRUE(Pagina()->lbLocalizar->text().startsWith(QStringLiteral("318 de 1.206 cheques")))
        << Pagina()->lbLocalizar->text().toStdString();
    Pagina()->edLocalizar->setText(QStringLiteral("emitente"));
    ASSERT_TRUE(Grade()->modelo()->esperaOrdem(20000));
    EXPECT_TRUE(Pagina()->lbLocalizar->text().startsWith(QStringLiteral("1.206 de 1.206 cheques")))
        << Pagina()->lbLocalizar->text().toStdString();
}

// The ranges beside Localizar find by themselves, narrow a text, wait for a date's year, and Esc in
// any field empties them all, keeping the row chosen among those found.
TEST_F(GradeChequesTest, ValueAndDepositRangesFindWithOrWithoutATextAndEscEmptiesThemAll) {
    Grava(Pasta(), Cheques);
    TfCaptura& j = Abrir();
    NaGrade();
    const std::vector<uint32_t> todas = Linhas();
    ModeloTabela* modelo = Grade()->modelo();
    PaginaCheques* p = Pagina();
    const auto contagem = [&] { return p->lbLocalizar->text().section(QLatin1String(" cheques"), 0, 0); };

    // Each field reached from where the focus stands by its label's Alt key, as the clerk does.
    const auto digita = [&](Qt::Key tecla, QWidget* campo, const char* texto) {
        QTest::keyClick(QApplication::focusWidget(), tecla, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), campo);
        QTest::keyClicks(campo, texto);
    };
    digita(Qt::Key_R, p->edValorDe, "50");
    digita(Qt::Key_T, p->edValorAte, "300");
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    // 50,00, 300,00 and 99,99, both ends included, in deposit order.
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{5, 1, 6}));
    EXPECT_EQ(contagem(), QStringLiteral("3 de 6"));
    EXPECT_FALSE(p->DBNavigator2->isEnabled()) << "read-only while the ranges find";

    digita(Qt::Key_O, p->edDepositoDe, "03052024");
    digita(Qt::Key_A, p->edDepositoAte, "2005");
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{1, 6}))
        << "from the 3rd; a date without its year bounds nothing yet";
    QTest::keyClicks(QApplication::focusWidget(), "2024");
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{1})) << "the 20th still, the 1st and the 28th not";

    // A text within the ranges; the same rule as the command line's.
    p->edValorDe->lineEdit()->setText(QString());
    p->edLocalizar->setText(QStringLiteral("emitente"));
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    // The 3rd to the 20th, up to 300,00: the 1.200,00 of the 11th is left out.
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{2, 4, 1}));
    EXPECT_EQ(contagem(), QStringLiteral("3 de 6"));
    Grade()->setCurrentIndex(modelo->index(1, 0));
    ASSERT_EQ(j.TabelaCheques().recNo(), 4u);

    p->edDepositoAte->setFocus();
    QTest::keyClick(p->edDepositoAte, Qt::Key_Escape);
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_TRUE(p->edLocalizar->text().isEmpty());
    for (const morvane::ValorEdit* v : {p->edValorDe, p->edValorAte}) {
        EXPECT_TRUE(v->vazio());
        EXPECT_TRUE(v->lineEdit()->text().isEmpty());
    }
    EXPECT_TRUE(p->edDepositoDe->vazia());
    EXPECT_TRUE(p->edDepositoAte->vazia());
    EXPECT_EQ(Linhas(), todas);
    EXPECT_EQ(j.TabelaCheques().recNo(), 4u) << "the row chosen among those found stays current";
    EXPECT_EQ(QApplication::focusWidget(), Grade());
    EXPECT_TRUE(p->lbLocalizar->text().isEmpty());
    EXPECT_TRUE(p->DBNavigator2->isEnabled());

    // A single bound finds alone, and emptying it shows every row again.
    p->edValorAte->lineEdit()->setText(QStringLiteral("7,50"));
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_EQ(Linhas(), (std::vector<uint32_t>{2, 4}));
    p->edValorAte->lineEdit()->clear();
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    EXPECT_EQ(Linhas(), todas);
    EXPECT_TRUE(caixas_.caixas.empty());
}

// A field that shows its value anew (a value reformatted as the clerk leaves it, blanks around the
// text) asks the same question again: the rows found stand, nothing is read again.
TEST_F(GradeChequesTest, TheSameQuestionAgainReadsNothing) {
    Grava(Pasta(), Cheques);
    Abrir();
    NaGrade();
    ModeloTabela* modelo = Grade()->modelo();
    PaginaCheques* p = Pagina();
    p->edLocalizar->setText(QStringLiteral("emitente"));
    p->edValorAte->lineEdit()->setText(QStringLiteral("300"));
    ASSERT_TRUE(modelo->esperaOrdem(10000));
    const std::vector<uint32_t> achadas = Linhas();
    ASSERT_FALSE(achadas.empty());
    p->edLocalizar->setText(QStringLiteral(" emitente "));
    p->edValorAte->lineEdit()->setText(QStringLiteral("300,00"));
    EXPECT_TRUE(modelo->ordemCompleta()) << "no new reading of the register";
    EXPECT_EQ(Linhas(), achadas);
    p->edLocalizar->setText(QStringLiteral("emitentes"));
    EXPECT_FALSE(modelo->ordemCompleta()) << "another question is read anew";
    ASSERT_TRUE(modelo->esperaOrdem(10000));
}

// While finding, the workbook holds the rows found, in the order shown, and the current row stays.
TEST_F(GradeChequesTest, AnExportWhileFindingHoldsTheRowsShownInTheirOrder) {
    Grava(Pasta(), Cheques);
    Grava(Pasta(), {{5, 9}, {2, 9}}, 11); // rows 7 and 8, "Emitente 11" and "Emitente 12"
    CasaDoCaixa casa;
    casa.RegistraPrograma();
    UrlRecorder abertos{{QStringLiteral("file")}};
    TfCaptura& j = Abrir();
    NaGrade();
    // Blanks around the text do not count; case does not.
    Pagina()->edLocalizar->setText(QStringLiteral("  EMITENTE 3 "));
    ASSERT_TRUE(Grade()->modelo()->esperaOrdem(10000));
    ASSERT_EQ(Linhas(), (std::vector<uint32_t>{3}));
    Pagina()->edLocalizar->setText(QStringLiteral("emitente 1"));
    ASSERT_TRUE(Grade()->modelo()->esperaOrdem(10000));
    ClicaTitulo("VALOR");
    ASSERT_TRUE(Grade()->modelo()->esperaOrdem(10000));
    const std::vector<uint32_t> porValor = {8, 7, 1};
    ASSERT_EQ(Linhas(), porValor) << "a title click orders the rows found";
    EXPECT_TRUE(Pagina()->lbLocalizar->text().startsWith("3 de 8 cheques"));
    Grade()->setCurrentIndex(Grade()->model()->index(1, 0));
    const uint32_t atual = j.TabelaCheques().recNo();

    Pagina()->btExcel->click();
    ASSERT_EQ(abertos.abertos.size(), 1);
    EXPECT_TRUE(caixas_.caixas.empty());
    EXPECT_EQ(j.TabelaCheques().recNo(), atual);
    const auto lida = morvane::testing::LePlanilha(abertos.abertos[0].toLocalFile().toStdString());
    ASSERT_TRUE(lida.lida) << lida.saida;
    EXPECT_EQ(lida["M2"].valor, "Emitente 12");
    EXPECT_EQ(lida["M3"].valor, "Emitente 11");
    EXPECT_EQ(lida["M4"].valor, "Emitente 1");
    EXPECT_EQ(lida["M5"].valor, "") << "only the rows found";
}

// ---- rows typed into the grid are cheques as a recording's are --------------------------------

const QString Banda341 = QStringLiteral("<34123451<0180001235>500000123455:");
const QString Banda237 = QStringLiteral("<23700017<0180000775>600000543215:");

// Rows with these bands and a stale upper line (bank "999"), deposited on 1, 2, ... May 2024.
void GravaBandas(const std::string& pasta, const std::vector<QString>& bandas) {
    auto tb = morvane::cadastro::makeChequesTable();
    tb->setFilePath(pasta);
    tb->open();
    unsigned dia = 1;
    for (const QString& b : bandas) {
        tb->insert();
        tb->fieldByName(cheques::CMC7).setAsString(b.toStdString());
        tb->fieldByName(cheques::BANCO).setAsString("999");
        tb->fieldByName(cheques::VALOR).setAsFloat(10.0 * dia);
        tb->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 5 / dia++);
        tb->post();
    }
}

// The rows of the register as another opening reads them from the file.
std::vector<std::vector<std::string>> LinhasDoArquivo(const std::string& pasta) {
    auto tb = morvane::cadastro::makeChequesTable();
    tb->setFilePath(pasta);
    tb->open();
    std::vector<std::vector<std::string>> linhas;
    for (uint32_t r = 1; r <= tb->recordCount(); ++r)
        if (!tb->isDeleted(r)) linhas.push_back(tb->rowTexts(r));
    return linhas;
}

class GradeChequesGravaTest : public GradeChequesTest {
protected:
    // Types `texto` into the cell (the first key opens its editor), then presses `tecla`.
    void DigitaNaCelula(int linha, const char* campo, const QString& texto, int tecla = Qt::Key_Down) {
        Grade()->setCurrentIndex(Grade()->model()->index(linha, Coluna(campo)));
        Digitar(texto);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(tecla));
    }
    QString Celula(int linha, const char* campo) {
        return Grade()->model()->data(Grade()->model()->index(linha, Coluna(campo))).toString();
    }
    // Escape twice: the cell's typing, then the row's changes.
    void Desiste() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_EQ(janela_->TabelaCheques().state(), morvane::data::DatasetState::Browse);
    }
};

TEST_F(GradeChequesGravaTest, ABandEditedInTheGridIsJudgedAndItsUpperLineWorkedOutAgain) {
    GravaBandas(Pasta(), {BandaValida, Banda341});
    TfCaptura& j = Abrir();
    NaGrade();
    Dataset& tb = j.TabelaCheques();
    const auto antes = LinhasDoArquivo(Pasta());
    const struct {
        QString digitado;
        const char* recusa;
    } recusas[] = {
        {Banda341, "Esta banda já é o cheque da linha 2."},
        // The same cheque without its separators is the same cheque.
        {QStringLiteral("341234510180001235500000123455"), "Esta banda já é o cheque da linha 2."},
        {QStringLiteral("abc"), "Banda Magnética Inválida !"},
        {QStringLiteral("<00123451<0180001235>500000123456:"), "Banda Magnética Inválida !"},
    };
    for (const auto& c : recusas) {
        SCOPED_TRACE(c.digitado.toStdString());
        caixas_.caixas.clear();
        DigitaNaCelula(0, "CMC7", c.digitado);
        ASSERT_EQ(caixas_.caixas.size(), 1u);
        EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
        EXPECT_EQ(caixas_.caixas[0].texto, QString::fromUtf8(c.recusa));
        EXPECT_EQ(tb.state(), morvane::data::DatasetState::Edit) << "the row stays in editing";
        EXPECT_EQ(Grade()->currentIndex().row(), 0);
        EXPECT_EQ(LinhasDoArquivo(Pasta()), antes);
        Desiste();
    }

    // A band of its own: stored as printed, with the upper line of that band.
    caixas_.caixas.clear();
    DigitaNaCelula(0, "CMC7", QStringLiteral("237000170180000775600000543215"));
    EXPECT_TRUE(caixas_.caixas.empty()) << caixas_.caixas[0].texto.toStdString();
    EXPECT_EQ(tb.state(), morvane::data::DatasetState::Browse);
    const auto depois = LinhasDoArquivo(Pasta());
    ASSERT_EQ(depois.size(), 2u);
    EXPECT_EQ(depois[0][0], Banda237.toStdString());
    EXPECT_EQ(depois[0][1] + ' ' + depois[0][2] + ' ' + depois[0][3] + ' ' + depois[0][4] + ' ' +
                  depois[0][5] + ' ' + depois[0][6] + ' ' + depois[0][7] + ' ' + depois[0][8],
              "018 237 0001 0 0000054321 7 000077 9");
    EXPECT_EQ(depois[0][9], antes[0][9]) << "the value stays";
    EXPECT_EQ(depois[1], antes[1]);

    // Another cell of a row whose band stays: the clerk's upper line is kept as typed.
    DigitaNaCelula(0, "C1", QStringLiteral("4"));
    EXPECT_TRUE(caixas_.caixas.empty());
    EXPECT_EQ(LinhasDoArquivo(Pasta())[0][4], "4");

    // An issuer typed with an accent as a combining mark is stored with its letter, as a recording
    // stores it.
    Grade()->model()->setData(Grade()->model()->index(0, Coluna("EMITENTE")), QStringLiteral("Sa\u0301"));
    DigitaNaCelula(0, "CMC7", BandaValida);
    EXPECT_TRUE(caixas_.caixas.empty());
    EXPECT_EQ(LinhasDoArquivo(Pasta())[0][12], "Sá");

    // An issuer pasted with a line break into its cell is refused as a recording refuses it.
    const auto comC1 = LinhasDoArquivo(Pasta());
    Grade()->model()->setData(Grade()->model()->index(0, Coluna("EMITENTE")), QStringLiteral("Ana\nLima"));
    Grade()->setCurrentIndex(Grade()->model()->index(0, Coluna("EMITENTE")));
    QTest::keyClick(Grade(), Qt::Key_Down);
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(
        caixas_.caixas[0].texto,
        QString::fromUtf8("Linha não gravada: O emitente não pode ter caracteres de controle (posição 4)"));
    EXPECT_EQ(LinhasDoArquivo(Pasta()), comC1);
    Desiste();
}

TEST_F(GradeChequesGravaTest, ANewRowInTheGridMeetsTheRecordingsRulesOrIsRefused) {
    GravaBandas(Pasta(), {Banda341});
    TfCaptura& j = Abrir();
    NaGrade();
    Dataset& tb = j.TabelaCheques();
    const auto antes = LinhasDoArquivo(Pasta());

    // An empty new row left goes without a word.
    Grade()->setCurrentIndex(Grade()->model()->index(0, 0));
    QTest::keyClick(Grade(), Qt::Key_Down);
    ASSERT_EQ(tb.state(), morvane::data::DatasetState::Insert);
    QTest::keyClick(Grade(), Qt::Key_Up);
    EXPECT_EQ(tb.state(), morvane::data::DatasetState::Browse);
    EXPECT_TRUE(caixas_.caixas.empty());

    // Down on the last row, then the navigator's "+": each row typed is judged when it is written.
    QTest::keyClick(Grade(), Qt::Key_Down);
    ASSERT_EQ(Grade()->currentIndex().row(), 1);
    const struct {
        const char* campo;
        QString digitado;
        const char* recusa; // null: written
    } passos[] = {
        {"CMC7", QStringLiteral("abc"), "Banda Magnética Inválida !"},
        {"CMC7", Banda341, "Esta banda já é o cheque da linha 1."},
        {"CMC7", BandaValida, "Falta o VALOR do cheque."},
        {"VALOR", QStringLiteral("12,5"), "Falta a data de DEPOSITO do cheque."},
        {"DEPOSITO", QStringLiteral("03062024"), nullptr},
    };
    for (const auto& p : passos) {
        SCOPED_TRACE(p.digitado.toStdString());
        caixas_.caixas.clear();
        DigitaNaCelula(1, p.campo, p.digitado, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        if (!p.recusa) break;
        ASSERT_EQ(caixas_.caixas.size(), 1u);
        EXPECT_EQ(caixas_.caixas[0].texto, QString::fromUtf8(p.recusa));
        EXPECT_EQ(tb.state(), morvane::data::DatasetState::Insert);
        EXPECT_EQ(LinhasDoArquivo(Pasta()), antes);
    }
    EXPECT_TRUE(caixas_.caixas.empty());
    EXPECT_EQ(tb.state(), morvane::data::DatasetState::Browse);
    auto linhas = LinhasDoArquivo(Pasta());
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1][0], BandaValida.toStdString());
    QStringList linha;
    for (int c = 1; c <= 8; ++c)
        linha << QString::fromStdString(linhas[1][c]);
    EXPECT_EQ(linha.join(u' '), LinhaDaBandaValida);
    EXPECT_EQ(linhas[1][10], "03/06/2024");
    EXPECT_EQ(linhas[1][11], QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString())
        << "entered today, as a recording is";

    // The navigator's "+" is held to the same rules.
    caixas_.caixas.clear();
    Pagina()->DBNavigator2->botao(Navegador::Botao::Inserir)->click();
    ASSERT_EQ(tb.state(), morvane::data::DatasetState::Insert);
    Grade()->setFocus();
    const int nova = Grade()->currentIndex().row();
    DigitaNaCelula(nova, "CMC7", QStringLiteral("abc"), Qt::Key_Return);
    Pagina()->DBNavigator2->botao(Navegador::Botao::Salvar)->click();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].texto, QStringLiteral("Banda Magnética Inválida !"));
    EXPECT_EQ(tb.state(), morvane::data::DatasetState::Insert);
    EXPECT_EQ(LinhasDoArquivo(Pasta()).size(), 2u);
}

// A row written in the grid while another copy holds the index's lock: the wait is said over the
// window while it lasts, bounded; given up, nothing is written and the row stays in editing.
TEST_F(GradeChequesGravaTest, AWaitForAnotherCopysLockIsSaidOverTheWindow) {
    GravaBandas(Pasta(), {BandaValida});
    TfCaptura& j = Abrir();
    NaGrade();
    const auto antes = LinhasDoArquivo(Pasta());
    const std::string indice =
        QFileInfo(QString::fromStdString(Pasta() + "Cheques.mdx")).canonicalFilePath().toStdString();
    ::setenv("MORVANE_ESPERA_TRAVA_MS", "1500", 1);
    QString duranteAEspera;
    {
        const morvane::data::testing::TravaDeOutraCopia trava(indice, 0x7FFFFFF0);
        QTimer::singleShot(1300, &j, [&] { duranteAEspera = QToolTip::text(); });
        DigitaNaCelula(0, "VALOR", QStringLiteral("77"));
    }
    ::unsetenv("MORVANE_ESPERA_TRAVA_MS");
    EXPECT_EQ(duranteAEspera.toStdString(), "Esperando outra cópia do Morvane liberar " + indice + "…");
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas_.caixas[0].texto.toStdString(),
              "Outra cópia do Morvane não liberou " + indice + " em 1,5 s.");
    EXPECT_EQ(LinhasDoArquivo(Pasta()), antes);
    EXPECT_EQ(j.TabelaCheques().state(), morvane::data::DatasetState::Edit);
    for (int i = 0; i < 60 && !QToolTip::text().isEmpty(); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(QToolTip::text().isEmpty()) << "the tip goes with the wait";

    // Let go, the same row is written.
    caixas_.caixas.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(caixas_.caixas.empty());
    EXPECT_NE(LinhasDoArquivo(Pasta()), antes);
}
