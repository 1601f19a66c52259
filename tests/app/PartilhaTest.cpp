// The window on a data folder served by a network share whose server goes away and comes back: the
// grid keeps what it showed, marked as not current; a cheque recorded meanwhile stays in the fields
// with one message naming the folder; once the share is back the tables are opened again by path and
// recording works without a restart.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/GradeDados.h"
#include "app/ModeloTabela.h"
#include "app/PaginaCheques.h"
#include "app/VigiaDaPasta.h"
#include "cadastro/Registro.h"
#include "cadastro/Tables.h"
#include "controls/DataEdit.h"
#include "controls/Navegador.h"
#include "controls/ValorEdit.h"
#include "data/Dataset.h"
#include "tests/support/BandaNumerada.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/LacoDeGravar.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/SimulatedShare.h"
#include "tests/support/TamanhoDaEtiqueta.h"
#include "tests/support/TextoNumerado.h"
#include "tests/support/TextosDaJanela.h"

namespace {

using morvane::data::Dataset;
namespace cheques = morvane::cadastro::cheques;
using namespace std::chrono;

constexpr int kLinhas = 600; // more than the model reads around the current row at first
constexpr int kEmitente = 12;

// Qt reports a model that announces rows it cannot give through warnings.
QStringList avisosDoModelo;
void Recolhe(QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
    if (tipo != QtDebugMsg && tipo != QtInfoMsg && texto.contains(QLatin1String("ndex")))
        avisosDoModelo << texto;
}

class PartilhaTest : public JanelaNaTela {
protected:
    void SetUp() override {
        ASSERT_TRUE(origem_.isValid());
        {
            auto tb = morvane::cadastro::makeChequesTable();
            tb->setFilePath(origem_.path().toStdString() + '/');
            tb->open();
            for (int i = 1; i <= kLinhas; ++i) {
                tb->insert();
                tb->fieldByName(cheques::CMC7).setAsString(morvane::testing::Texto("B", i));
                tb->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 3 / (i % 28 + 1));
                tb->fieldByName(cheques::EMITENTE).setAsString(morvane::testing::Texto("E", i));
                tb->post();
            }
        }
        // A fast link: what is tested is the server going away, not the link's cost.
        share_ = std::make_unique<morvane::testing::SimulatedShare>(
            origem_.path().toStdString(), morvane::testing::LinkSettings{1000, 0.05});
        if (!share_->mounted()) GTEST_SKIP() << share_->whyNot();
        avisosDoModelo.clear();
        anterior_ = qInstallMessageHandler(Recolhe);
        instalado_ = true;
    }
    void TearDown() override {
        janela_.reset();
        share_.reset();
        if (instalado_) qInstallMessageHandler(anterior_);
        EXPECT_TRUE(avisosDoModelo.isEmpty()) << avisosDoModelo.join(u'\n').toStdString();
    }

    QString Pasta() const { return QString::fromStdString(share_->path()); }

    TfCaptura& Abrir() {
        TfCaptura& j = AbrirEm(Pasta());
        pagina_ = W<PaginaCheques>("tbsCheques");
        modelo_ = pagina_->DBGrid2->modelo();
        return j;
    }
    void MostrarPagina(const char* nome) { W<QTabWidget>("PageControl1")->setCurrentWidget(W(nome)); }
    bool Marcada() { return !pagina_->lbPastaSemResposta->isHidden(); }
    QString Celula(int linha, int coluna) { return modelo_->index(linha, coluna).data().toString(); }

    // The cheque as the clerk types it on the validation page; with recording without confirmation
    // (the default) reaching the button records it.
    void DigitarCheque() {
        MostrarPagina("tbsCapturar");
        W("eValor")->setFocus();
        W<morvane::ValorEdit>("eValor")->selectAll();
        Digitar(QStringLiteral("321,09"));
        Enter();
        Digitar(QStringLiteral("20052027"));
        Enter();
        W<QLineEdit>("edEmitente")->selectAll();
        Digitar(QStringLiteral("Maria da Rede"));
        Enter();
        Digitar(BandaValida);
        Enter();
    }
    void EsperaFieldsDoCheque() {
        EXPECT_EQ(Texto("eCMC7"), BandaValida);
        EXPECT_DOUBLE_EQ(W<morvane::ValorEdit>("eValor")->value(), 321.09);
        EXPECT_EQ(W<QLineEdit>("eDeposito")->text(), QStringLiteral("20/05/2027"));
        EXPECT_EQ(Texto("edEmitente"), QStringLiteral("Maria da Rede"));
    }

    // Once the folder answers again: the marks go, the cheque kept in the fields is recorded once,
    // and the grid follows the file again, editable.
    void GravaQuandoVolta() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Marcada(); }, 10000));
        EXPECT_TRUE(W<QLabel>("pnlStatusPasta")->isHidden());
        W<QPushButton>("btProximo")->click();
        EXPECT_EQ(caixas_.caixas.size(), 1u);
        EXPECT_TRUE(Texto("eCMC7").isEmpty()) << "recorded, ready for the next cheque";
        EXPECT_EQ(Gravado(), "321.09 20/05/2027 Maria da Rede");
        MostrarPagina("tbsCheques");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return modelo_->ordemCompleta() && modelo_->rowCount() == kLinhas + 1; }, 10000));
        EXPECT_TRUE(modelo_->flags(modelo_->index(0, kEmitente)) & Qt::ItemIsEditable);
        EXPECT_TRUE(pagina_->DBNavigator2->isEnabled());
    }

    // The row of the band, read straight from the source folder by a table of its own.
    std::string Gravado() {
        Dataset tb("leitura");
        tb.setFilePath(origem_.path().toStdString() + '/');
        tb.setTableName(cheques::kTableName);
        tb.setOpenMode(morvane::data::OpenMode::ReadOnly);
        tb.open();
        int achados = 0;
        std::string linha;
        for (tb.first(); !tb.eof(); tb.next())
            if (tb.fieldByName(cheques::CMC7).asString() == BandaValida.toStdString()) {
                ++achados;
                linha = tb.fieldByName(cheques::VALOR).asString() + " " +
                        tb.fieldByName(cheques::DEPOSITO).asString() + " " +
                        tb.fieldByName(cheques::EMITENTE).asString();
            }
        return achados == 1 ? linha : std::to_string(achados) + " linhas";
    }

    QTemporaryDir origem_;
    std::unique_ptr<morvane::testing::SimulatedShare> share_;
    MensageiroFalso caixas_;
    PaginaCheques* pagina_ = nullptr;
    ModeloTabela* modelo_ = nullptr;
    QtMessageHandler anterior_ = nullptr;
    bool instalado_ = false;
};

TEST_F(PartilhaTest, TheGridKeepsItsRowsAndTheTypedChequeWaitsUntilTheShareIsBack) {
    Abrir();
    ASSERT_TRUE(caixas_.caixas.empty());
    MostrarPagina("tbsCheques");
    ASSERT_TRUE(modelo_->esperaOrdem(20000));
    ASSERT_EQ(modelo_->rowCount(), kLinhas);
    pagina_->DBGrid2->grab(); // the rows on screen are read as a paint reads them
    const QString primeira = Celula(0, kEmitente);
    ASSERT_FALSE(primeira.isEmpty());
    EXPECT_FALSE(Marcada());

    // Going away: said once, in the page and the status bar, no box; the rows stay as they were.
    share_->stopServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Marcada(); }, 10000));
    const QString marca = pagina_->lbPastaSemResposta->text();
    EXPECT_TRUE(marca.contains(QStringLiteral("A pasta não responde: ") + Pasta())) << marca.toStdString();
    EXPECT_TRUE(marca.contains(QStringLiteral("a grade mostra o que foi lido até"), Qt::CaseInsensitive));
    EXPECT_TRUE(caixas_.caixas.empty());
    EXPECT_FALSE(W<QLabel>("pnlStatusPasta")->isHidden());
    pagina_->DBGrid2->grab();
    EXPECT_EQ(modelo_->rowCount(), kLinhas);
    EXPECT_EQ(Celula(0, kEmitente), primeira);
    EXPECT_EQ(Celula(kLinhas - 1, 0), ModeloTabela::TextoNaoLido) << "a row never on screen";
    EXPECT_FALSE(modelo_->flags(modelo_->index(0, kEmitente)) & Qt::ItemIsEditable);
    EXPECT_FALSE(pagina_->DBNavigator2->isEnabled());
    // A click on another row cannot read it: the lines stay.
    pagina_->DBGrid2->setCurrentIndex(modelo_->index(5, kEmitente));
    EXPECT_EQ(modelo_->rowCount(), kLinhas);
    EXPECT_EQ(Celula(0, kEmitente), primeira);

    // Recording while away: one message naming the folder; the cheque stays in the fields.
    DigitarCheque();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_TRUE(caixas_.caixas[0].texto.startsWith(QStringLiteral("A pasta não responde: ") + Pasta()))
        << caixas_.caixas[0].texto.toStdString();
    EXPECT_TRUE(caixas_.caixas[0].texto.contains(QStringLiteral("O cheque não foi gravado")));
    EsperaFieldsDoCheque();
    EXPECT_FALSE(W<QLabel>("lblStatus")->text().startsWith(QStringLiteral("Banda Magnética VAZIA")))
        << "the band is still in the field";

    // Coming back: the retry opens the tables again by path, the grid follows the file again.
    ASSERT_TRUE(share_->restartServer()) << share_->whyNot();
    GravaQuandoVolta();
}

// The next recording does not wait for the retry: a folder back by then is used at once, also when
// no look ever saw it away (the server restarted between two looks) and only the open files died.
TEST_F(PartilhaTest, TheNextRecordingOpensTheTablesAgainWhenTheShareIsBack) {
    for (const bool visto : {true, false}) {
        SCOPED_TRACE(visto ? "seen away" : "restarted between two looks");
        Abrir();
        caixas_.caixas.clear();
        share_->stopServer();
        if (visto) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Marcada(); }, 10000));
        }
        ASSERT_TRUE(share_->restartServer()) << share_->whyNot();
        DigitarCheque();
        EXPECT_TRUE(caixas_.caixas.empty()) << caixas_.caixas[0].texto.toStdString();
        EXPECT_TRUE(Texto("eCMC7").isEmpty());
        EXPECT_FALSE(Marcada());
        EXPECT_EQ(Gravado(), "321.09 20/05/2027 Maria da Rede");
    }
}

// A share unmounted cleanly leaves an empty local folder that answers: the register is not opened, let
// alone created, there; the window waits for the share as for one that stopped answering.
TEST_F(PartilhaTest, AShareUnmountedLeavesNoEmptyRegisterInItsPlace) {
    Abrir();
    caixas_.caixas.clear();
    share_->unmountServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Marcada(); }, 10000));
    EXPECT_TRUE(pagina_->lbPastaSemResposta->text().contains(QLatin1String("Cheques.dbf")))
        << pagina_->lbPastaSemResposta->text().toStdString();
    DigitarCheque();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_TRUE(caixas_.caixas[0].texto.contains(QStringLiteral("O cheque não foi gravado")))
        << caixas_.caixas[0].texto.toStdString();
    EsperaFieldsDoCheque();
    EXPECT_TRUE(QDir(Pasta()).entryList(QDir::Files).isEmpty())
        << QDir(Pasta()).entryList().join(u' ').toStdString();

    ASSERT_TRUE(share_->restartServer()) << share_->whyNot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Marcada(); }, 10000));
    W<QPushButton>("btProximo")->click();
    EXPECT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_TRUE(Texto("eCMC7").isEmpty()) << "recorded, ready for the next cheque";
    EXPECT_EQ(Gravado(), "321.09 20/05/2027 Maria da Rede");
}

// Two machines: the window on one records cheques as the clerk types them while morvane-cli records
// others in a loop on the other, through a mount of its own. Every cheque either said was recorded is
// in the register once, as an independent dBase reader reads it, and verificar finds the index sound.
// A fixture of its own, run beside the others: it takes seconds of two machines waiting for each other.
using PartilhaEntreMaquinas = PartilhaTest;

TEST_F(PartilhaEntreMaquinas, TheWindowOnOneMachineAndTheCommandLineOnTheOtherLoseNothing) {
    morvane::testing::SimulatedShare outra(origem_.path().toStdString(),
                                           morvane::testing::LinkSettings{1000, 0.05, true});
    ASSERT_TRUE(outra.mounted()) << outra.whyNot();
    QTemporaryDir trabalho;
    const auto arquivo = [&](const char* nome) {
        return trabalho.filePath(QLatin1String(nome)).toStdString();
    };
    std::vector<std::string> daLinha, daJanela;
    for (int i = 1; i <= 30; ++i) {
        daLinha.push_back(morvane::testing::BandaNumerada(i, 21));
        daJanela.push_back(morvane::testing::BandaNumerada(i, 22));
    }
    Abrir();
    const pid_t laco = morvane::testing::IniciaGrupo(morvane::testing::LacoDeGravar(
        outra.path(), daLinha, arquivo("bandas"), arquivo("log"), arquivo("erros")));
    for (const std::string& banda : daJanela) {
        ASSERT_EQ(Foco(), QStringLiteral("eValor"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12,5"));
        Enter();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("11032024"));
        Enter();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Emitente"));
        Enter();
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(banda));
        Enter();
        EXPECT_TRUE(Texto("eCMC7").isEmpty()) << "not recorded: " << banda;
    }
    EXPECT_EQ(morvane::testing::EsperaGrupo(laco), 0);
    EXPECT_TRUE(caixas_.caixas.empty()) << caixas_.caixas.front().texto.toStdString();
    const auto relatado = morvane::testing::RelatadoPeloLaco(arquivo("log"));
    EXPECT_EQ(relatado.size(), daLinha.size());
    for (const std::string& banda : daLinha)
        EXPECT_EQ(relatado.count(banda) ? relatado.at(banda) : std::vector<int>{}, std::vector<int>{0})
            << banda;
    EXPECT_EQ(morvane::testing::DitoAlemDasEsperas(arquivo("erros")), "");

    const std::string tabela = origem_.filePath(QStringLiteral("Cheques.dbf")).toStdString();
    const auto lidas = morvane::testing::BandasLidasPorDbfread(tabela);
    EXPECT_EQ(lidas.size(), std::size_t(kLinhas) + daLinha.size() + daJanela.size());
    for (const auto* bandas : {&daLinha, &daJanela})
        for (const std::string& banda : *bandas)
            EXPECT_EQ(lidas.count(banda), 1u) << banda;
    const std::string verificar = "'" + morvane::testing::kMorvaneCli + "' --pasta '" +
                                  origem_.path().toStdString() + "' verificar > /dev/null";
    EXPECT_EQ(std::system(verificar.c_str()), 0);
}

// Closing the window while the share is away lets go of the dead files without a word.
// Another program's appends, edits and deletions, written behind the share, reach the open grid.
// On a share every byte read crosses the network: the window reads in proportion to what it shows.
// Started on a register, with the page "Cheques" and its first screen painted and the whole order
// known, it reads a small part of the register's rows; a title click reads the new order's tag and
// the rows shown, not every row's deletion flag. Rows deleted earlier are found as they are read.
TEST_F(PartilhaTest, TheWindowAndATitleClickReadFarLessThanTheRegister) {
    {
        auto tb = morvane::cadastro::makeChequesTable();
        tb->setFilePath(origem_.path().toStdString() + '/');
        tb->open();
        for (int i = kLinhas + 1; i <= 3000; ++i) {
            tb->insert();
            tb->fieldByName(cheques::CMC7).setAsString(morvane::testing::Texto("B", i));
            tb->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 3 / (i % 28 + 1));
            tb->fieldByName(cheques::VALOR).setAsFloat(i % 977);
            tb->post();
        }
        ASSERT_TRUE(tb->moveToRecNo(28)); // first in the order of deposits
        tb->deleteRecord();
    }
    const auto tamanho = [&](const char* nome) {
        return std::filesystem::file_size(origem_.filePath(nome).toStdString());
    };
    const uint64_t linhas = tamanho("Cheques.dbf"), indice = tamanho("Cheques.mdx");
    share_->resetCounters();
    Abrir();
    MostrarPagina("tbsCheques");
    pagina_->DBGrid2->grab();
    ASSERT_TRUE(modelo_->esperaOrdem(20000));
    pagina_->DBGrid2->grab();
    QApplication::processEvents();
    const uint64_t aberta = share_->counters().readBytes;
    EXPECT_LT(aberta, linhas / 3) << "of " << linhas << " bytes of rows";
    EXPECT_EQ(modelo_->linhaDoRecNo(28), -1) << "a deleted row on screen goes once read";
    EXPECT_NE(Celula(0, kEmitente), QString::fromStdString(morvane::testing::Texto("E", 28)));

    share_->resetCounters();
    pagina_->DBGrid2TitleClick(QStringLiteral("VALOR"));
    pagina_->DBGrid2->grab();
    ASSERT_TRUE(modelo_->esperaOrdem(20000));
    const uint64_t ordenada = share_->counters().readBytes;
    EXPECT_LT(ordenada, linhas / 3) << "of " << linhas << " bytes of rows";
    EXPECT_LT(ordenada, indice / 2) << "of " << indice << " bytes of index, four tags";
    // No more than the new order's tag: its first screen's rows and the index's header are paid for
    // by the blocks the worker does not read again (those the first screen and the opening read).
    const uint64_t etiqueta =
        morvane::testing::TamanhoDaEtiqueta(origem_.filePath("Cheques.mdx").toStdString(), "VALOR");
    const GradeDados* grade = pagina_->DBGrid2;
    const int naTela = grade->rowAt(grade->viewport()->height() - 1) - grade->rowAt(0) + 1;
    const uint64_t linha = modelo_->dataset().reader().rowLength();
    EXPECT_LE(ordenada, etiqueta) << naTela << " rows of " << linha << " bytes on screen";
    EXPECT_EQ(modelo_->linhaDoRecNo(28), -1) << "the deleted row found stays out";
}

TEST_F(PartilhaTest, TheGridFollowsAnotherProgramsAppendsEditsAndDeletions) {
    Abrir();
    MostrarPagina("tbsCheques");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return modelo_->ordemCompleta() && modelo_->rowCount() == kLinhas; }, 10000));
    auto emitentes = [&] {
        QStringList todos;
        for (int linha = 0; linha < modelo_->rowCount(); ++linha)
            todos << Celula(linha, kEmitente);
        return todos;
    };
    auto outro = morvane::cadastro::makeChequesTable();
    outro->setFilePath(origem_.path().toStdString() + '/');
    outro->open();
    for (const char* emitente : {"Novo 1", "Novo 2"}) {
        outro->insert();
        outro->fieldByName(cheques::CMC7).setAsString(emitente);
        outro->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 3 / 5);
        outro->fieldByName(cheques::EMITENTE).setAsString(emitente);
        outro->post();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return modelo_->rowCount() == kLinhas + 2; }, 10000));
    EXPECT_TRUE(emitentes().contains(QStringLiteral("Novo 2")));

    ASSERT_TRUE(outro->moveToRecNo(10));
    outro->edit();
    outro->fieldByName(cheques::EMITENTE).setAsString("Mudado");
    outro->post();
    ASSERT_TRUE(outro->moveToRecNo(20));
    outro->deleteRecord();
    const QString apagado = QString::fromStdString(morvane::testing::Texto("E", 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return modelo_->rowCount() == kLinhas + 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return emitentes().contains(QStringLiteral("Mudado")); }, 10000));
    const QStringList agora = emitentes();
    EXPECT_FALSE(agora.contains(QString::fromStdString(morvane::testing::Texto("E", 10))));
    EXPECT_FALSE(agora.contains(apagado));
    EXPECT_EQ(agora.count(QStringLiteral("Novo 1")), 1);
    EXPECT_FALSE(Marcada());
}

// Saving the configuration writes MORVANE.INI into the folder and opens the register there: while the
// folder does not answer, the box says that in the clerk's words, not the system's.
// Another machine found the folder's locks do not reach this one (its witness overwritten while it had
// the writers' turn) and said so in the folder: the window's next recording is refused saying why and
// what to do, and the cheque stays in the fields.
TEST_F(PartilhaTest, ARecordingInAFolderFoundWithLocksThatDoNotReachOtherMachinesKeepsTheCheque) {
    Abrir();
    caixas_.caixas.clear();
    {
        auto outra = morvane::cadastro::makeChequesTable();
        outra->setFilePath(origem_.path().toStdString() + '/');
        outra->open();
        auto vez = outra->writerTurn();
        // What a second writer at once leaves changed.
        ASSERT_EQ(::truncate(outra->witnessFileName().c_str(), 0), 0);
        EXPECT_THROW(vez.confirm(), morvane::data::LocksNotShared);
    }
    DigitarCheque();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas_.caixas[0].texto,
              QString::fromStdString(morvane::cadastro::TravasQueNaoChegam(share_->path()) +
                                     "; o cheque não foi gravado."));
    EsperaFieldsDoCheque();
    EXPECT_EQ(Gravado(), "0 linhas");
}

TEST_F(PartilhaTest, AnActionThatFailsWhileTheShareIsAwaySaysSoInPortuguese) {
    Abrir();
    caixas_.caixas.clear();
    share_->stopServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Marcada(); }, 10000));
    MostrarPagina("tbsLeitor");
    W<QPushButton>("btConfigurar")->click();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    const QString texto = caixas_.caixas[0].texto;
    EXPECT_TRUE(texto.startsWith(QStringLiteral("A pasta não responde: ") + Pasta())) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(
        QStringLiteral("Nada foi gravado nem mudado; tente de novo quando a pasta responder.")))
        << texto.toStdString();
}

TEST_F(PartilhaTest, TheWindowClosesWhileTheShareIsAway) {
    TfCaptura& j = Abrir();
    share_->stopServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Marcada(); }, 10000));
    EXPECT_TRUE(j.close());
    EXPECT_FALSE(j.TabelaCheques().active());
    EXPECT_FALSE(j.TabelaBancos().active());
    EXPECT_TRUE(caixas_.caixas.empty());
}

// The window's thread beats as it should: the longest time it went without running its event loop.
class Pulso {
public:
    Pulso() {
        relogio_.setInterval(20);
        QObject::connect(&relogio_, &QTimer::timeout, [this] { bate(); });
        ultimo_ = steady_clock::now();
        relogio_.start();
    }
    void recomeca() {
        bate();
        maior_ = milliseconds(0);
    }
    milliseconds maior() {
        bate();
        return maior_;
    }

private:
    void bate() {
        const auto agora = steady_clock::now();
        maior_ = std::max(maior_, duration_cast<milliseconds>(agora - ultimo_));
        ultimo_ = agora;
    }
    QTimer relogio_;
    steady_clock::time_point ultimo_;
    milliseconds maior_{0};
};

// A server that hangs answers nothing and fails nothing: every call into the folder waits. The window
// finds it out by itself within a few seconds and never waits with it: scrolling to rows never read,
// moving in the grid and trying to record all come back at once, the cheque stays in the fields; once
// the server answers again everything goes on, with no restart.
TEST_F(PartilhaTest, AShareThatHangsNeverHoldsTheWindow) {
    Abrir();
    caixas_.caixas.clear();
    MostrarPagina("tbsCheques");
    ASSERT_TRUE(modelo_->esperaOrdem(20000));
    pagina_->DBGrid2->grab();
    const QString primeira = Celula(0, kEmitente);
    ASSERT_FALSE(primeira.isEmpty());
    Pulso pulso;
    QTest::qWait(1200); // the folder's looks see the open files
    pulso.recomeca();

    share_->hang();
    const auto parou = steady_clock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Marcada(); }, 10000));
    EXPECT_LT(steady_clock::now() - parou, milliseconds(VigiaDaPasta::kSemResposta + 2000));
    const QString marca = pagina_->lbPastaSemResposta->text();
    EXPECT_TRUE(marca.startsWith(QStringLiteral("A pasta não responde: ") + Pasta())) << marca.toStdString();
    EXPECT_FALSE(W<QLabel>("pnlStatusPasta")->isHidden());
    EXPECT_FALSE(modelo_->flags(modelo_->index(0, kEmitente)) & Qt::ItemIsEditable);
    for (const char* botao : {"btDevolver", "btDevolvidos", "btExcel", "btAgenda"})
        EXPECT_FALSE(W<QPushButton>(botao)->isEnabled()) << botao << " would wait with the folder";

    // Rows never read are said so; those read stay; a move in the grid does not read.
    pagina_->DBGrid2->scrollToBottom();
    pagina_->DBGrid2->grab();
    EXPECT_EQ(Celula(kLinhas - 1, 0), ModeloTabela::TextoNaoLido);
    EXPECT_EQ(Celula(0, kEmitente), primeira);
    pagina_->DBGrid2->setCurrentIndex(modelo_->index(kLinhas - 2, kEmitente));
    QTest::qWait(300);

    DigitarCheque();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_TRUE(caixas_.caixas[0].texto.startsWith(QStringLiteral("A pasta não responde: ") + Pasta()))
        << caixas_.caixas[0].texto.toStdString();
    EXPECT_TRUE(caixas_.caixas[0].texto.contains(QStringLiteral("O cheque não foi gravado")));
    EsperaFieldsDoCheque();
    QTest::qWait(1500); // the looks go on while the server hangs
    EXPECT_LT(pulso.maior(), milliseconds(1400)) << "the window's thread waited on the folder";

    share_->resume();
    GravaQuandoVolta();
    for (const char* botao : {"btDevolver", "btDevolvidos"})
        EXPECT_TRUE(W<QPushButton>(botao)->isEnabled()) << botao;
    pagina_->DBGrid2->grab();
    EXPECT_NE(Celula(kLinhas - 1, 0), ModeloTabela::TextoNaoLido);
}

} // namespace
