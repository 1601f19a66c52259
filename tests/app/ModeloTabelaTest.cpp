// The grid's model over a real register: Qt's model tester watching every change, the rows in the
// dataset's order before and after the whole order is known, the current row kept across orders,
// the texts a cell shows, and rows other openings of the table write.
#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "app/ModeloTabela.h"
#include "cadastro/Procura.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "data/Dataset.h"
#include "tests/support/QtGTest.h"
#include "tests/support/SimulatedShare.h"
#include "tests/support/TextoNumerado.h"

namespace {

using morvane::data::Dataset;

using morvane::testing::Texto;
namespace cheques = morvane::cadastro::cheques;
using namespace std::chrono;

// Qt's model tester reports through warnings: every one is a broken promise of the model.
QStringList avisos;
void Recolhe(QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
    if (tipo != QtDebugMsg && tipo != QtInfoMsg) avisos << texto;
}

QList<ModeloTabela::Coluna> ColunasDoRegistro() {
    QList<ModeloTabela::Coluna> c;
    for (const char* campo :
         {cheques::CMC7, cheques::BANCO, cheques::VALOR, cheques::DEPOSITO, cheques::EMITENTE})
        c.push_back({QLatin1String(campo), QLatin1String(campo)});
    return c;
}

class ModeloTabelaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta_.isValid());
        tb_ = morvane::cadastro::makeChequesTable();
        tb_->setFilePath(Pasta());
        tb_->open();
        avisos.clear();
        anterior_ = qInstallMessageHandler(Recolhe);
    }
    void TearDown() override {
        qInstallMessageHandler(anterior_);
        EXPECT_TRUE(avisos.isEmpty()) << avisos.join(u'\n').toStdString();
    }

    std::string Pasta() const { return pasta_.path().toStdString() + '/'; }

    // Row i: value (i * 37) % 1000, deposit day i % 28 + 1 of March 2024, issuer "E<i>".
    static void Preenche(Dataset& tb, int de, int ate) {
        for (int i = de; i <= ate; ++i) {
            tb.insert();
            tb.fieldByName(cheques::CMC7).setAsString(Texto("B", i));
            tb.fieldByName(cheques::BANCO).setAsString(std::to_string(100 + i % 7));
            tb.fieldByName(cheques::VALOR).setAsFloat((i * 37) % 1000 + 0.5);
            tb.fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 3 / (i % 28 + 1));
            tb.fieldByName(cheques::EMITENTE).setAsString(Texto("E", i));
            tb.post();
        }
    }

    // The rows the model shows, as row numbers.
    static std::vector<uint32_t> Linhas(const ModeloTabela& m) {
        std::vector<uint32_t> v;
        for (int l = 0; l < m.rowCount(); ++l)
            v.push_back(m.recNoDaLinha(l));
        return v;
    }

    // Another program's opening of the table, for writing.
    std::unique_ptr<Dataset> OutraAbertura() const {
        auto outro = std::make_unique<Dataset>("outro");
        outro->setFilePath(Pasta());
        outro->setTableName(cheques::kTableName);
        outro->open();
        return outro;
    }

    // The same order as another opening of the table walks it.
    std::vector<uint32_t> Ordem(const std::string& tag) {
        Dataset leitor("leitor");
        leitor.setFilePath(Pasta());
        leitor.setTableName(cheques::kTableName);
        leitor.setOpenMode(morvane::data::OpenMode::ReadOnly);
        leitor.setIndexName(tag);
        leitor.open();
        std::vector<uint32_t> v;
        for (leitor.first(); !leitor.eof(); leitor.next())
            v.push_back(leitor.recNo());
        return v;
    }

    QTemporaryDir pasta_;
    std::unique_ptr<Dataset> tb_;
    QtMessageHandler anterior_ = nullptr;
};

TEST_F(ModeloTabelaTest, LargeTableShowsRowsAroundTheCurrentOneThenTheWholeOrder) {
    Preenche(*tb_, 1, 1500);
    tb_->close();
    tb_->open();
    ModeloTabela m(*tb_, ColunasDoRegistro());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    const std::vector<uint32_t> deposito = Ordem("DEPOSITO");
    ASSERT_EQ(deposito.size(), 1500u);

    // Before the worker's answer reaches the event loop: the first rows of the order only (the
    // tester itself fetches some more).
    EXPECT_FALSE(m.ordemCompleta());
    std::vector<uint32_t> primeiras = Linhas(m);
    ASSERT_GE(primeiras.size(), size_t(2 * ModeloTabela::kJanela));
    ASSERT_LT(primeiras.size(), deposito.size());
    EXPECT_TRUE(std::equal(primeiras.begin(), primeiras.end(), deposito.begin()));
    EXPECT_EQ(m.linhaAtual(), 0);
    // Scrolling past them fetches the next ones.
    ASSERT_TRUE(m.canFetchMore({}));
    m.fetchMore({});
    EXPECT_EQ(m.rowCount(), int(primeiras.size()) + ModeloTabela::kJanela);

    ASSERT_TRUE(m.esperaOrdem(5000));
    EXPECT_EQ(Linhas(m), deposito);

    // Another order: the current row stays current, first among its neighbours, then in the whole
    // order.
    ASSERT_TRUE(tb_->moveToRecNo(deposito[700]));
    const uint32_t atual = tb_->recNo();
    tb_->setIndexName("VALOR");
    const std::vector<uint32_t> valor = Ordem("VALOR");
    EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), atual);
    const auto onde = std::find(valor.begin(), valor.end(), atual) - valor.begin();
    const std::vector<uint32_t> janela = Linhas(m);
    const auto inicio = onde - m.linhaAtual();
    EXPECT_TRUE(std::equal(janela.begin(), janela.end(), valor.begin() + inicio)) << "a slice of the order";
    ASSERT_TRUE(m.esperaOrdem(5000));
    EXPECT_EQ(Linhas(m), valor);
    EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), atual);

    // A name no tag has: row-number order.
    tb_->setIndexName("EMITENTE");
    ASSERT_TRUE(m.esperaOrdem(5000));
    EXPECT_EQ(Linhas(m), Ordem(""));
    EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), atual);
}

// A register made by importar, its deposit dates in no order and some of them blank: the page opens
// in deposit order, the rows of no date first, from its first screen to its last row.
TEST_F(ModeloTabelaTest, ImportedRowsWithBlankDepositDatesOpenInDepositOrder) {
    constexpr int kLinhas = 3000, kSemData = 65;
    std::string csv = "CMC7,VALOR,DEPOSITO\n";
    std::vector<std::string> chaves; // of row i + 1; blank sorts first
    for (int i = 0; i < kLinhas; ++i) {
        // 7919 is prime to 3000: exactly kSemData rows, spread over the file.
        std::string dia;
        if ((i * 7919) % kLinhas >= kSemData) {
            const year_month_day d{sys_days(year(2026) / 1 / 1) + days((i * 7001) % 365)};
            char texto[16];
            std::snprintf(texto, sizeof texto, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()),
                          unsigned(d.day()));
            dia = texto;
        }
        chaves.push_back(dia);
        csv += Texto("B", i + 1) + ",1.50," + dia + "\n";
    }
    tb_->close();
    std::istringstream entrada(csv);
    std::ostringstream saida, erros;
    ASSERT_EQ(morvane::cli::runCli({"--pasta", Pasta(), "importar"}, entrada, saida, erros), 0)
        << erros.str();
    std::vector<uint32_t> esperadas(kLinhas);
    std::iota(esperadas.begin(), esperadas.end(), 1u);
    std::stable_sort(esperadas.begin(), esperadas.end(),
                     [&](uint32_t a, uint32_t b) { return chaves[a - 1] < chaves[b - 1]; });
    ASSERT_TRUE(chaves[esperadas[kSemData - 1] - 1].empty() && !chaves[esperadas[kSemData] - 1].empty());

    tb_->open();
    ModeloTabela m(*tb_, ColunasDoRegistro());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(tb_->indexName(), "DEPOSITO");
    const std::vector<uint32_t> primeiras = Linhas(m);
    ASSERT_GT(primeiras.size(), size_t(kSemData));
    ASSERT_LT(primeiras.size(), esperadas.size());
    EXPECT_TRUE(std::equal(primeiras.begin(), primeiras.end(), esperadas.begin())) << "the first screen";
    ASSERT_TRUE(m.esperaOrdem(5000));
    EXPECT_EQ(Linhas(m), esperadas);
    tb_->last();
    EXPECT_EQ(tb_->recNo(), esperadas.back()) << "the last row";
}

// On a network share, finding reads the register once: the live rows are counted in the pass that
// finds them, not in a pass of their own.
TEST_F(ModeloTabelaTest, FindingOnAShareReadsTheRegisterOnce) {
    Preenche(*tb_, 1, 3000);
    ASSERT_TRUE(tb_->moveToRecNo(10));
    tb_->deleteRecord(); // neither found nor counted
    tb_->close();
    const auto tamanho = [&](const char* nome) { return std::filesystem::file_size(Pasta() + nome); };
    const uint64_t registro = tamanho("Cheques.dbf") + tamanho("Cheques.mdx");
    morvane::testing::SimulatedShare share(pasta_.path().toStdString());
    if (!share.mounted()) GTEST_SKIP() << share.whyNot();
    auto tb = morvane::cadastro::makeChequesTable();
    tb->setFilePath(share.path() + "/");
    tb->open();
    ModeloTabela m(*tb, ColunasDoRegistro());
    ASSERT_TRUE(m.esperaOrdem(10000));

    share.resetCounters();
    m.setFiltro(
        morvane::cadastro::FiltroDaProcura(morvane::cadastro::CriterioDeProcura("e"))); // every issuer
    ASSERT_TRUE(m.esperaOrdem(10000));
    EXPECT_EQ(m.rowCount(), 2999);
    EXPECT_EQ(m.totalDeLinhas(), 2999);
    EXPECT_LE(share.counters().readBytes, registro);
}

// Rows deleted before the grid opened are not looked for up front (on a share that costs every row
// of the register): a line stands for each until its row is read, painted or moved onto, and then
// goes; an order computed later leaves out the rows already found, and a refresh, which reads the
// deletion flags, makes every line a live row.
TEST_F(ModeloTabelaTest, RowsDeletedBeforeOpeningGoAsTheyAreRead) {
    Preenche(*tb_, 1, 1500);
    for (const uint32_t r : {3u, 700u, 1400u}) {
        ASSERT_TRUE(tb_->moveToRecNo(r));
        tb_->deleteRecord();
    }
    tb_->close();
    tb_->open();
    ModeloTabela m(*tb_, ColunasDoRegistro());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(m.esperaOrdem(5000));
    const int l700 = m.linhaDoRecNo(700);
    ASSERT_GE(l700, 0) << "a line for a row not read yet";
    ASSERT_GE(m.linhaDoRecNo(1400), 0);

    // Painted: blank while painting, gone once the painting is over; the rows below move up.
    const uint32_t abaixo = m.recNoDaLinha(l700 + 1);
    EXPECT_TRUE(m.data(m.index(l700, 0)).toString().isEmpty());
    EXPECT_EQ(m.linhaDoRecNo(700), l700);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.linhaDoRecNo(700), -1);
    EXPECT_EQ(m.recNoDaLinha(l700), abaixo);

    // Moved onto: the line goes, and the row that takes its place becomes current.
    const int l1400 = m.linhaDoRecNo(1400);
    const uint32_t seguinte = m.recNoDaLinha(l1400 + 1);
    m.irPara(l1400);
    EXPECT_EQ(m.linhaDoRecNo(1400), -1);
    EXPECT_EQ(tb_->recNo(), seguinte);
    EXPECT_EQ(m.linhaAtual(), l1400);

    // Another order: those found stay out.
    tb_->setIndexName("VALOR");
    ASSERT_TRUE(m.esperaOrdem(5000));
    EXPECT_EQ(m.linhaDoRecNo(700), -1);
    EXPECT_EQ(m.linhaDoRecNo(1400), -1);

    // A refresh reads every flag: the lines are the live rows.
    tb_->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.linhaDoRecNo(3) < 0 && m.ordemCompleta(); }, 5000));
    EXPECT_EQ(Linhas(m), Ordem("VALOR"));
    EXPECT_EQ(m.rowCount(), 1497);
}

TEST_F(ModeloTabelaTest, OwnWritesMoveInsertAndRemoveTheirRowsInPlace) {
    Preenche(*tb_, 1, 40);
    ModeloTabela m(*tb_, ColunasDoRegistro());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(m.ordemCompleta()) << "a small table is whole at once";
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));

    // A new row shows at the current line while it is typed, then where its key puts it.
    ASSERT_TRUE(tb_->moveToRecNo(5));
    const int linha5 = m.linhaAtual();
    m.novaLinha(false);
    EXPECT_EQ(m.linhaNova(), linha5);
    EXPECT_EQ(m.linhaAtual(), linha5);
    EXPECT_EQ(m.rowCount(), 41);
    tb_->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 3 / 2);
    EXPECT_EQ(m.data(m.index(linha5, 3)).toString(), QStringLiteral("02/03/2024")) << "the typed value shows";
    tb_->post();
    EXPECT_EQ(m.linhaNova(), -1);
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));
    EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), 41u);

    // An untouched new row at the end goes away when dropped.
    m.novaLinha(true);
    EXPECT_EQ(m.linhaNova(), 41);
    tb_->cancel();
    EXPECT_EQ(m.rowCount(), 41);
    EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), 41u);

    // A changed key moves the row; a deleted row leaves.
    ASSERT_TRUE(tb_->moveToRecNo(10));
    tb_->edit();
    tb_->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 12 / 31);
    tb_->post();
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));
    EXPECT_EQ(m.linhaAtual(), 40);
    tb_->deleteRecord();
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));
    EXPECT_EQ(m.rowCount(), 40);

    // Closed: no rows; open again: the rows.
    tb_->close();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 5);
    EXPECT_EQ(m.headerData(4, Qt::Horizontal).toString(), QStringLiteral("EMITENTE"));
    tb_->open();
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));
}

TEST_F(ModeloTabelaTest, RowsAnotherOpeningWritesAppearWithoutMovingTheCurrentRow) {
    Preenche(*tb_, 1, 700);
    ModeloTabela m(*tb_, ColunasDoRegistro());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(m.esperaOrdem(5000));
    ASSERT_TRUE(tb_->moveToRecNo(300));
    tb_->edit(); // a row being changed stays so

    Dataset outro("outro");
    outro.setFilePath(Pasta());
    outro.setTableName(cheques::kTableName);
    outro.open();
    Preenche(outro, 701, 703);
    ASSERT_TRUE(outro.moveToRecNo(1));
    outro.edit();
    outro.fieldByName(cheques::EMITENTE).setAsString("Mudado");
    outro.post();

    m.verificaMudancas();
    ASSERT_TRUE(m.esperaOrdem(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.rowCount() == 703; }, 5000));
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));
    EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), 300u);
    EXPECT_EQ(tb_->state(), morvane::data::DatasetState::Edit);
    EXPECT_EQ(m.data(m.index(m.linhaDoRecNo(1), 4)).toString(), QStringLiteral("Mudado"));
}

// Another program's appends cost only their own rows: they are merged where their keys go at the
// poll itself, with no worker reading the whole order; a file changed without growing is read again.
TEST_F(ModeloTabelaTest, AnotherProgramsAppendsAreMergedAtOnceOtherChangesReadAgain) {
    Preenche(*tb_, 1, 700);
    ModeloTabela m(*tb_, ColunasDoRegistro());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(m.esperaOrdem(5000));
    ASSERT_TRUE(tb_->moveToRecNo(300));
    Dataset outro("outro");
    outro.setFilePath(Pasta());
    outro.setTableName(cheques::kTableName);
    outro.open();

    Preenche(outro, 701, 705); // keys among the rows already shown, and a deleted one among them
    ASSERT_TRUE(outro.moveToRecNo(703));
    outro.deleteRecord();
    m.verificaMudancas();
    EXPECT_EQ(m.rowCount(), 704) << "merged by the poll itself";
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));
    EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), 300u);

    // A key changed in place (no row added): the order is read again.
    ASSERT_TRUE(outro.moveToRecNo(10));
    outro.edit();
    outro.fieldByName(cheques::DEPOSITO).setAsDate(year(2031) / 1 / 1);
    outro.post();
    m.verificaMudancas();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.recNoDaLinha(m.rowCount() - 1) == 10; }, 5000));
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));
}

// A title click places the lines anew around the current row from the order alone, keeping the
// texts already read; a row another program changed meanwhile (not yet polled) is read again.
TEST_F(ModeloTabelaTest, ANewOrderKeepsTheTextsReadUnlessAnotherProgramWroteMeanwhile) {
    Preenche(*tb_, 1, 700);
    ModeloTabela m(*tb_, ColunasDoRegistro());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(m.esperaOrdem(5000));
    ASSERT_TRUE(tb_->moveToRecNo(300));
    const auto emitente = [&](uint32_t recno) {
        return m.data(m.index(m.linhaDoRecNo(recno), 4)).toString();
    };
    EXPECT_EQ(emitente(300), QString::fromStdString(Texto("E", 300)));

    for (const char* ordem : {"VALOR", "BANCO", "DEPOSITO"}) {
        SCOPED_TRACE(ordem);
        tb_->setIndexName(ordem);
        EXPECT_FALSE(m.ordemCompleta()) << "the rows around the current one first";
        EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), 300u);
        ASSERT_TRUE(m.esperaOrdem(5000));
        EXPECT_EQ(Linhas(m), Ordem(ordem));
        EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), 300u);
        EXPECT_EQ(emitente(300), QString::fromStdString(Texto("E", 300)));
    }

    const std::unique_ptr<Dataset> outra = OutraAbertura();
    Dataset& outro = *outra;
    for (const uint32_t r : {300u, 301u}) {
        ASSERT_TRUE(outro.moveToRecNo(r));
        outro.edit();
        outro.fieldByName(cheques::EMITENTE).setAsString("Mudado " + std::to_string(r));
        outro.post();
    }
    tb_->setIndexName("VALOR"); // before any poll
    ASSERT_TRUE(m.esperaOrdem(5000));
    EXPECT_EQ(emitente(300), QStringLiteral("Mudado 300")) << "read again, not kept";
    EXPECT_EQ(emitente(301), QStringLiteral("Mudado 301"));
    EXPECT_EQ(m.recNoDaLinha(m.linhaAtual()), 300u);
    EXPECT_EQ(Linhas(m), Ordem("VALOR"));
}

TEST_F(ModeloTabelaTest, RefreshShowsAtOnceWhatAnotherOpeningWrote) {
    Preenche(*tb_, 1, 10);
    ModeloTabela m(*tb_, ColunasDoRegistro());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
    Dataset outro("outro");
    outro.setFilePath(Pasta());
    outro.setTableName(cheques::kTableName);
    outro.open();
    Preenche(outro, 11, 12);
    ASSERT_TRUE(outro.moveToRecNo(4));
    outro.deleteRecord();
    EXPECT_EQ(m.rowCount(), 10) << "nothing polled yet";
    tb_->refresh(); // "Atualizar Registros"
    EXPECT_EQ(Linhas(m), Ordem("DEPOSITO"));
    EXPECT_EQ(m.rowCount(), 11);
}

TEST_F(ModeloTabelaTest, CellTexts) {
    struct Caso {
        double valor;
        const char* mostrado;
        const char* comDuasCasas; // a column of money, as the register page's VALOR
    } casos[] = {{1234.5, "1234,5", "1234,50"},
                 {0.1, "0,1", "0,10"},
                 {1000000, "1000000", "1000000,00"},
                 {-5, "-5", "-5,00"},
                 {12.34, "12,34", "12,34"}};
    for (const Caso& c : casos) {
        tb_->insert();
        tb_->fieldByName(cheques::VALOR).setAsFloat(c.valor);
        tb_->fieldByName(cheques::CMC7).setAsString("  com brancos  ");
        tb_->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 2 / 9);
        tb_->post();
    }
    tb_->insert(); // nothing assigned: empty cells
    tb_->post();
    tb_->setIndexName("");
    ModeloTabela m(*tb_, ColunasDoRegistro());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m.data(m.index(i, 2)).toString(), QLatin1String(casos[i].mostrado));
        EXPECT_EQ(m.data(m.index(i, 0)).toString(), QStringLiteral("  com brancos")) << "trailing blanks go";
        EXPECT_EQ(m.data(m.index(i, 3)).toString(), QStringLiteral("09/02/2024"));
    }
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(m.data(m.index(5, c)).toString().isEmpty());
    EXPECT_EQ(m.data(m.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    QList<ModeloTabela::Coluna> colunas = ColunasDoRegistro();
    colunas[2].casas = 2;
    ModeloTabela dinheiro(*tb_, colunas);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dinheiro.data(dinheiro.index(i, 2)).toString(), QLatin1String(casos[i].comDuasCasas));
        EXPECT_EQ(dinheiro.data(dinheiro.index(i, 2), Qt::EditRole).toString(),
                  QLatin1String(casos[i].comDuasCasas))
            << "the editor opens with what the cell shows";
    }
    EXPECT_TRUE(dinheiro.data(dinheiro.index(5, 2)).toString().isEmpty()) << "no value: no 0,00";
    // The row being edited shows the same.
    ASSERT_TRUE(tb_->moveToRecNo(1));
    tb_->edit();
    EXPECT_EQ(dinheiro.data(dinheiro.index(0, 2)).toString(), QStringLiteral("1234,50"));
    tb_->cancel();
}

} // namespace
