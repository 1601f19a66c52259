// The deposit schedule window over a register built here, and the validation page's notice of a
// cheque already recorded.
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "app/AgendaDepositos.h"
#include "cadastro/Tables.h"
#include "controls/DataEdit.h"
#include "tests/support/CasaDoCaixa.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/LeitorXlsx.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"
#include "tests/support/SimulatedShare.h"
#include "tests/support/TextosDaJanela.h"
#include "tests/support/UrlRecorder.h"

namespace {

using namespace std::chrono;
using morvane::data::Dataset;

std::optional<year_month_day> Dia(const QDate& d) {
    return year(d.year()) / month(unsigned(d.month())) / day(unsigned(d.day()));
}

class AgendaDepositosTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta_.isValid());
        tb_->setFilePath(Pasta());
        tb_->open();
    }
    void TearDown() override {
        // Closing only schedules the deletion, which would then run after the register is gone.
        delete janela_.data();
    }

    std::string Pasta() const { return QFile::encodeName(pasta_.path()).toStdString() + '/'; }

    static uint32_t Gravar(Dataset& tb, const char* cmc7, double valor,
                           std::optional<year_month_day> deposito) {
        tb.insert();
        tb.fieldByName("CMC7").setAsString(cmc7);
        tb.fieldByName("VALOR").setAsFloat(valor);
        tb.fieldByName("DEPOSITO").setAsDate(deposito);
        tb.post();
        return tb.recNo();
    }
    uint32_t Gravar(const char* cmc7, double valor, const QDate& deposito) {
        return Gravar(*tb_, cmc7, valor, Dia(deposito));
    }

    AgendaDepositos& Abrir() {
        janela_ = new AgendaDepositos(*tb_, nullptr);
        janela_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(janela_));
        return *janela_;
    }

    QStringList Linhas() {
        QStringList linhas;
        for (int i = 0; i < janela_->tabela->rowCount(); ++i)
            linhas << QStringLiteral("%1 | %2 | %3")
                          .arg(janela_->tabela->item(i, 0)->text(), janela_->tabela->item(i, 1)->text(),
                               janela_->tabela->item(i, 2)->text());
        return linhas;
    }

    QTemporaryDir pasta_;
    std::unique_ptr<Dataset> tb_ = morvane::cadastro::makeChequesTable();
    QPointer<AgendaDepositos> janela_;
    const QDate hoje_ = QDate::currentDate();
};

TEST_F(AgendaDepositosTest, ShowsTheDaysOfThePeriodWithTheirSumsAndTheChequesWithoutDateApart) {
    Gravar("ontem", 1000, hoje_.addDays(-1));
    Gravar("hoje-1", 1234.5, hoje_);
    Gravar("hoje-2", -0.5, hoje_);
    const uint32_t apagado = Gravar("apagado", 99, hoje_.addDays(3));
    Gravar("tres", 0.1, hoje_.addDays(3));
    Gravar("trinta", 10, hoje_.addDays(30));
    Gravar(*tb_, "sem", 7.25, std::nullopt);
    ASSERT_TRUE(tb_->moveToRecNo(apagado));
    tb_->deleteRecord();

    AgendaDepositos& a = Abrir();
    EXPECT_TRUE(a.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(a.isWindow());
    EXPECT_EQ(a.windowTitle(), QStringLiteral("Agenda de depósitos"));
    EXPECT_TRUE(a.btTrintaDias->isChecked()); // opens on the next 30 days
    const QString h = hoje_.toString(QStringLiteral("dd/MM/yyyy"));
    const QString t = hoje_.addDays(3).toString(QStringLiteral("dd/MM/yyyy"));
    const QString f = hoje_.addDays(30).toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(Linhas(), (QStringList{h + " | 2 | R$ 1.234,00", t + " | 1 | R$ 0,10", f + " | 1 | R$ 10,00"}));
    EXPECT_EQ(a.lblPeriodo->text(), QStringLiteral("Período: 4 cheques, R$ 1.244,10"));
    EXPECT_EQ(a.lblSemData->text(), QStringLiteral("Sem data: 1 cheque, R$ 7,25"));
    // A bar for every day of the period; hovering tells the day's count.
    ASSERT_EQ(a.DiasDoGrafico().size(), 31);
    EXPECT_EQ(a.DicaDaBarra(0), h + QStringLiteral(": 2 cheques, R$ 1.234,00"));
    EXPECT_EQ(a.DicaDaBarra(1), hoje_.addDays(1).toString(QStringLiteral("dd/MM/yyyy")) + ": nenhum cheque");
    QBarSet* barras = a.Barras();
    ASSERT_NE(barras, nullptr);
    EXPECT_EQ(barras->count(), 31);
    EXPECT_DOUBLE_EQ(barras->at(0), 1234.0);
    // The mouse over the first bar.
    QChart* chart = a.grafico->chart();
    const QPointF meioDaBarra = chart->mapToPosition(QPointF(0, 600), chart->series().front());
    const QPoint ponto = a.grafico->mapFromScene(chart->mapToScene(meioDaBarra));
    QTest::mouseMove(a.grafico->viewport(), ponto - QPoint(0, 5));
    QTest::mouseMove(a.grafico->viewport(), ponto);
    QTRY_COMPARE_WITH_TIMEOUT(a.lblDica->text(), h + QStringLiteral(": 2 cheques, R$ 1.234,00"), 500);
    emit barras->hovered(true, 3);
    EXPECT_EQ(a.lblDica->text(), t + QStringLiteral(": 1 cheque, R$ 0,10"));

    a.btHoje->click();
    EXPECT_TRUE(a.btHoje->isChecked());
    EXPECT_FALSE(a.btTrintaDias->isChecked());
    EXPECT_EQ(Linhas(), QStringList{h + " | 2 | R$ 1.234,00"});
    a.btSeteDias->click();
    EXPECT_EQ(a.Ate(), hoje_.addDays(7));
    EXPECT_EQ(Linhas().size(), 2);
    a.btEsteMes->click();
    EXPECT_EQ(a.De(), QDate(hoje_.year(), hoje_.month(), 1));
    EXPECT_EQ(a.Ate().addDays(1).day(), 1);

    // Typing a date releases the quick choice.
    a.edDe->setDate(hoje_.addDays(-1));
    a.edAte->setDate(hoje_.addDays(-1));
    QTest::qWait(10);
    EXPECT_FALSE(a.btEsteMes->isChecked());
    EXPECT_EQ(Linhas(),
              QStringList{hoje_.addDays(-1).toString(QStringLiteral("dd/MM/yyyy")) + " | 1 | R$ 1.000,00"});
}

TEST_F(AgendaDepositosTest, ChoosingADayPutsTheRegisterInDepositOrderOnItsFirstCheque) {
    Gravar("outro", 1, hoje_.addDays(2));
    const uint32_t primeiro = Gravar("primeiro", 1, hoje_.addDays(5));
    Gravar("segundo", 2, hoje_.addDays(5));
    tb_->setIndexName("VALOR");
    tb_->first();
    AgendaDepositos& a = Abrir();
    ASSERT_EQ(a.tabela->rowCount(), 2);
    int avisos = 0;
    const int inscricao = tb_->subscribe([&](morvane::data::DatasetEvent e) {
        if (e == morvane::data::DatasetEvent::RecordChanged) ++avisos;
    });
    const QRect linha = a.tabela->visualRect(a.tabela->model()->index(1, 0));
    QTest::mouseClick(a.tabela->viewport(), Qt::LeftButton, {}, linha.center());
    EXPECT_EQ(tb_->indexName(), "DEPOSITO");
    EXPECT_EQ(tb_->recNo(), primeiro);
    EXPECT_GE(avisos, 1); // the grid follows the dataset's notices
    tb_->unsubscribe(inscricao);

    tb_->first();
    QBarSet* barras = a.Barras();
    ASSERT_NE(barras, nullptr);
    emit barras->clicked(5); // the bar of that day
    EXPECT_EQ(tb_->recNo(), primeiro);
    EXPECT_FALSE(a.EscolherDia(hoje_.addDays(1))); // a day without cheques moves nothing
    EXPECT_EQ(tb_->recNo(), primeiro);
}

// The deposit order a chosen day puts the register in changes no amount of the schedule: on a share
// reading the period again for it would cost every row of the period.
TEST_F(AgendaDepositosTest, ChoosingADayFromAnotherOrderReadsThePeriodNoMoreOnAShare) {
    constexpr int kCheques = 300;
    for (int i = 0; i < kCheques; ++i)
        Gravar(("c" + std::to_string(i)).c_str(), 1 + i, hoje_.addDays(1 + i % 5));
    const uint64_t doPeriodo = uint64_t(kCheques) * tb_->reader().rowLength();
    tb_->close();
    morvane::testing::SimulatedShare partilha(pasta_.path().toStdString(),
                                              morvane::testing::LinkSettings{10000, 0.02});
    if (!partilha.mounted()) GTEST_SKIP() << partilha.whyNot();
    tb_->setFilePath(partilha.path() + "/");
    tb_->setIndexName("VALOR");
    tb_->open();
    AgendaDepositos& a = Abrir();
    QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 5, 2000);
    QTest::qWait(50);
    partilha.resetCounters();
    ASSERT_TRUE(a.EscolherDia(hoje_.addDays(3)));
    QTest::qWait(100); // a new reading of the period, had one been asked for, runs meanwhile
    EXPECT_EQ(tb_->indexName(), "DEPOSITO");
    EXPECT_LT(partilha.counters().readBytes, doPeriodo / 4);
    EXPECT_EQ(a.lblPeriodo->text(), QStringLiteral("Período: 300 cheques, R$ 45.150,00"));
    delete janela_.data();
    tb_->close();
}

// Counts of cheques read with a point between thousands, in the period's line and the day's row.
TEST_F(AgendaDepositosTest, CountsOfChequesHaveThousandsSeparators) {
    for (int i = 0; i < 1001; ++i)
        Gravar(("c" + std::to_string(i)).c_str(), 1, hoje_);
    AgendaDepositos& a = Abrir();
    QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 1, 2000);
    EXPECT_EQ(a.lblPeriodo->text(), QStringLiteral("Período: 1.001 cheques, R$ 1.001,00"));
    EXPECT_EQ(a.tabela->item(0, 1)->text(), QStringLiteral("1.001"));
}

TEST_F(AgendaDepositosTest, FollowsTheRegisterWrittenHereOrByAnotherProgram) {
    AgendaDepositos& a = Abrir();
    EXPECT_EQ(a.tabela->rowCount(), 0);
    EXPECT_EQ(a.lblSemData->text(), QStringLiteral("Sem data: nenhum cheque"));

    Gravar("aqui", 5, hoje_.addDays(1)); // through the register this program holds
    QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 1, 200);

    const std::string pasta = Pasta();
    const std::optional<year_month_day> amanha = Dia(hoje_.addDays(2));
    morvane::data::testing::ChildProcess outro([&](morvane::data::testing::ChildProcess&) {
        auto tb = morvane::cadastro::makeChequesTable();
        tb->setFilePath(pasta);
        tb->open();
        Gravar(*tb, "outro-programa", 7, amanha);
    });
    ASSERT_EQ(outro.finish(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 2, 1000);
    EXPECT_EQ(a.lblPeriodo->text(), QStringLiteral("Período: 2 cheques, R$ 12,00"));

    tb_->close();
    QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 0, 1000);
    tb_->open();
    QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 2, 1000);
}

TEST_F(AgendaDepositosTest, ExportsThePeriodsChequesToAWorkbookNamedAfterThePeriod) {
    Gravar("fora", 1, hoje_.addDays(-1));
    Gravar("um", 12.5, hoje_);
    Gravar("dois", 3, hoje_.addDays(2));
    CasaDoCaixa casa;
    casa.RegistraPrograma();
    UrlRecorder abertos{{QStringLiteral("file")}};
    MensageiroFalso caixas;

    AgendaDepositos& a = Abrir();
    a.btSeteDias->click();
    const QString arquivo = a.ExportarPeriodo();
    const QString segundo = a.ExportarPeriodo();

    const QString base = casa.file(QStringLiteral("Documentos/agenda-%1-a-%2")
                                       .arg(hoje_.toString(QStringLiteral("yyyy-MM-dd")),
                                            hoje_.addDays(7).toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_EQ(arquivo, base + QStringLiteral(".xlsx"));
    EXPECT_EQ(segundo, base + QStringLiteral("-2.xlsx")); // an earlier export is not overwritten
    EXPECT_TRUE(caixas.caixas.empty());
    ASSERT_EQ(abertos.abertos.size(), 2);
    EXPECT_EQ(abertos.abertos[0], QUrl::fromLocalFile(arquivo));
    const auto lida = morvane::testing::LePlanilha(QFile::encodeName(arquivo).toStdString());
    ASSERT_TRUE(lida.lida) << lida.saida;
    EXPECT_EQ(lida["A1"].valor, "CMC7");
    EXPECT_EQ(lida["A2"].valor, "um");
    EXPECT_EQ(lida["J2"].valor, "12.5");
    EXPECT_EQ(lida["A3"].valor, "dois");
    EXPECT_FALSE(lida.Tem("A4"));

    // With no program for .xlsx files the clerk is told, as by the register's button, and where.
    QFile::remove(casa.file(QStringLiteral("config/mimeapps.list")));
    QFile::remove(casa.file(QStringLiteral("dados/applications/planilha-teste.desktop")));
    const QString terceiro = a.ExportarPeriodo();
    EXPECT_EQ(abertos.abertos.size(), 2);
    ASSERT_EQ(caixas.caixas.size(), 1u);
    EXPECT_EQ(caixas.caixas[0].tipo, CaixaPedida::Informacao);
    EXPECT_TRUE(caixas.caixas[0].texto.startsWith(QStringLiteral("Versão do excel incompatível")));
    EXPECT_TRUE(caixas.caixas[0].texto.endsWith(QDir::toNativeSeparators(terceiro)));
}

// The period's fields are the validation page's date field: typed with or without slashes; a field
// left without a whole date, or De after Até, says so and shows nothing.
TEST_F(AgendaDepositosTest, PeriodTypedInTheDateFieldsAndAPeriodThatIsNone) {
    Gravar("um", 10, QDate(2025, 11, 20));
    Gravar("dois", 20, QDate(2026, 12, 20));
    MensageiroFalso caixas;
    AgendaDepositos& a = Abrir();
    a.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    const auto digita = [](QLineEdit* campo, const char* texto) {
        campo->setFocus();
        campo->selectAll();
        QTest::keyClicks(campo, QString::fromLatin1(texto));
    };

    digita(a.edDe, "15112025");
    digita(a.edAte, "20/12/2026");
    EXPECT_EQ(a.De(), QDate(2025, 11, 15));
    EXPECT_EQ(a.Ate(), QDate(2026, 12, 20));
    QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 2, 500);
    EXPECT_FALSE(a.btTrintaDias->isChecked());
    EXPECT_EQ(a.lblPeriodo->text(), QStringLiteral("Período: 2 cheques, R$ 30,00"));
    EXPECT_TRUE(a.btExportar->isEnabled());
    a.tabela->setCurrentCell(1, 0);
    EXPECT_EQ(a.DiaMostrado(), QDate(2026, 12, 20));
    EXPECT_TRUE(a.btBordero->isEnabled());

    struct Caso {
        const char* de;
        const char* ate;
        const char* motivo;
    } casos[] = {
        {"21122026", "20122026", "De (21/12/2026) é depois de Até (20/12/2026): nenhum dia no período."},
        {"2112202", "20122026", "Digite em De uma data válida (dia/mês/ano)."},
        {"15112025", "2012202", "Digite em Até uma data válida (dia/mês/ano)."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.motivo);
        digita(a.edDe, c.de);
        digita(a.edAte, c.ate);
        a.tabela->setFocus(); // the field is left
        QTRY_COMPARE_WITH_TIMEOUT(a.lblPeriodo->text(), QString::fromUtf8(c.motivo), 500);
        EXPECT_EQ(a.tabela->rowCount(), 0);
        EXPECT_EQ(a.Barras()->count(), 0);
        EXPECT_TRUE(a.lblSemData->text().isEmpty());
        EXPECT_FALSE(a.btExportar->isEnabled());
        // The day chosen before is no longer shown: there is no slip to print.
        EXPECT_FALSE(a.btBordero->isEnabled());
        EXPECT_FALSE(a.DiaMostrado().isValid());
    }

    digita(a.edAte, "20122026");
    digita(a.edDe, "20122026");
    QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 1, 500);
    EXPECT_EQ(a.lblPeriodo->text(), QStringLiteral("Período: 1 cheque, R$ 20,00"));
    EXPECT_TRUE(a.btBordero->isEnabled());
    EXPECT_EQ(a.DiaMostrado(), QDate(2026, 12, 20));
}

// The line below the chart tells the day last chosen, in the table (click or arrows) or on the chart,
// and keeps telling it as the schedule is read again.
TEST_F(AgendaDepositosTest, TheDetailLineFollowsTheChosenRowOrBar) {
    Gravar("um", 10, hoje_.addDays(1));
    Gravar("dois", 20, hoje_.addDays(2));
    Gravar("tres", 30, hoje_.addDays(2));
    AgendaDepositos& a = Abrir();
    a.btSeteDias->click();
    ASSERT_EQ(a.tabela->rowCount(), 2);
    const QString d1 = hoje_.addDays(1).toString(QStringLiteral("dd/MM/yyyy"));
    const QString d2 = hoje_.addDays(2).toString(QStringLiteral("dd/MM/yyyy"));
    const auto clica = [&](int linha) {
        QTest::mouseClick(a.tabela->viewport(), Qt::LeftButton, {},
                          a.tabela->visualRect(a.tabela->model()->index(linha, 0)).center());
    };

    clica(0);
    EXPECT_EQ(a.lblDica->text(), d1 + QStringLiteral(": 1 cheque, R$ 10,00"));
    clica(1);
    EXPECT_EQ(a.lblDica->text(), d2 + QStringLiteral(": 2 cheques, R$ 50,00"));
    QTest::keyClick(a.tabela, Qt::Key_Up);
    EXPECT_EQ(a.lblDica->text(), d1 + QStringLiteral(": 1 cheque, R$ 10,00"));

    emit a.Barras()->clicked(2); // the bar of the day after tomorrow
    EXPECT_EQ(a.lblDica->text(), d2 + QStringLiteral(": 2 cheques, R$ 50,00"));
    EXPECT_EQ(a.tabela->currentRow(), 1);
    emit a.Barras()->clicked(3); // a day without cheques: no row of the table
    EXPECT_EQ(a.lblDica->text(),
              hoje_.addDays(3).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(": nenhum cheque"));
    EXPECT_EQ(a.tabela->currentRow(), -1);

    clica(1);
    Gravar("quatro", 5, hoje_.addDays(2)); // read again: the line tells the new sum
    QTRY_COMPARE_WITH_TIMEOUT(a.lblDica->text(), d2 + QStringLiteral(": 3 cheques, R$ 55,00"), 1000);
    EXPECT_EQ(a.tabela->currentRow(), 1);
}

// With recording off the register is closed: the period cannot be exported, and says why.
TEST_F(AgendaDepositosTest, ExportingWithTheRegisterClosedIsOffAndSaysWhy) {
    CasaDoCaixa casa;
    casa.RegistraPrograma();
    UrlRecorder abertos{{QStringLiteral("file")}};
    MensageiroFalso caixas;
    Gravar("um", 10, hoje_);
    AgendaDepositos& a = Abrir();
    EXPECT_TRUE(a.btExportar->isEnabled());
    a.tabela->selectRow(0);
    ASSERT_FALSE(a.lblDica->text().isEmpty());
    tb_->close();
    QTRY_VERIFY_WITH_TIMEOUT(!a.btExportar->isEnabled(), 1000);
    // Nothing of a register that is not open: no day, no sums.
    EXPECT_EQ(a.lblPeriodo->text(),
              QStringLiteral("O cadastro de cheques está fechado (Gravar os Cheques ? NÃO)."));
    EXPECT_TRUE(a.lblSemData->text().isEmpty());
    EXPECT_TRUE(a.lblDica->text().isEmpty());
    EXPECT_EQ(a.tabela->rowCount(), 0);
    EXPECT_TRUE(a.btExportar->toolTip().startsWith(QStringLiteral("O cadastro de cheques está fechado")));
    EXPECT_EQ(a.ExportarPeriodo(), QString());
    ASSERT_EQ(caixas.caixas.size(), 1u);
    EXPECT_EQ(caixas.caixas[0].tipo, CaixaPedida::Mensagem);
    EXPECT_EQ(caixas.caixas[0].texto, a.btExportar->toolTip());
    EXPECT_TRUE(casa.Documentos().isEmpty());
    EXPECT_TRUE(abertos.abertos.isEmpty());

    tb_->open();
    QTRY_VERIFY_WITH_TIMEOUT(a.btExportar->isEnabled(), 1000);
}

// The amounts axis: reais with thousands separated by points, in whole steps of 1, 2 or 5 times a
// power of ten, from zero to at least the largest day.
TEST_F(AgendaDepositosTest, TheAmountsAxisShowsWholeReaisWithThousandsSeparators) {
    AgendaDepositos& a = Abrir();
    const auto rotulos = [&] {
        QApplication::processEvents();
        QStringList r;
        for (QGraphicsItem* item : a.grafico->scene()->items())
            if (auto* texto = qgraphicsitem_cast<QGraphicsTextItem*>(item);
                texto && texto->isVisible() && texto->toPlainText().startsWith(QStringLiteral("R$")))
                r << texto->toPlainText();
        std::sort(r.begin(), r.end(), [](const QString& x, const QString& y) {
            const auto valor = [](QString t) {
                return t.remove(QStringLiteral("R$ ")).remove(u'.').toLongLong();
            };
            return valor(x) < valor(y);
        });
        return r;
    };
    EXPECT_EQ(rotulos(), (QStringList{"R$ 0", "R$ 1"})) << "no cheque in the period";

    struct Caso {
        double reais;
        QStringList rotulos;
    } casos[] = {
        {3.5, {"R$ 0", "R$ 1", "R$ 2", "R$ 3", "R$ 4"}},
        {1234.5, {"R$ 0", "R$ 500", "R$ 1.000", "R$ 1.500"}},
        {40000000, {"R$ 0", "R$ 10.000.000", "R$ 20.000.000", "R$ 30.000.000", "R$ 40.000.000"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.reais);
        const uint32_t linha = Gravar("um", c.reais, hoje_.addDays(1));
        QTRY_COMPARE_WITH_TIMEOUT(a.lblPeriodo->text().startsWith(QStringLiteral("Período: 1 cheque,")), true,
                                  1000);
        EXPECT_EQ(rotulos(), c.rotulos);
        ASSERT_TRUE(tb_->moveToRecNo(linha));
        tb_->deleteRecord();
        QTRY_COMPARE_WITH_TIMEOUT(a.tabela->rowCount(), 0, 1000);
    }
}

// ---------------------------------------------------------------- the validation page's notice

class AvisoDeRegistradoTest : public JanelaNaTela {
protected:
    void SetUp() override { ASSERT_TRUE(pasta_.isValid()); }
    QLabel* Aviso() { return W<QLabel>("lblRegistrado"); }
    void Banda(const QString& banda) {
        W("eCMC7")->setFocus();
        Digitar(banda);
        Enter();
    }
    QTemporaryDir pasta_;
    MensageiroFalso caixas_;
};

TEST_F(AvisoDeRegistradoTest, ShownForABandAlreadyRecordedAndGoneWithTheNextBand) {
    TfCaptura& j = AbrirEm(pasta_.path());
    Escolher("cbGravarDireto", NAO);
    Dataset& tb = j.TabelaCheques();
    tb.insert();
    tb.fieldByName("CMC7").setAsString(BandaValida.toStdString());
    tb.fieldByName("VALOR").setAsFloat(1234.5);
    tb.fieldByName("DEPOSITO").setAsDate(year(2024) / 3 / 5);
    tb.post();

    Banda(BandaValida);
    EXPECT_TRUE(Aviso()->isVisible());
    EXPECT_EQ(Aviso()->text(),
              QStringLiteral("Cheque já registrado: depósito 05/03/2024, valor R$ 1.234,50"));
    EXPECT_NE(Aviso()->palette().color(QPalette::WindowText),
              W<QLabel>("lblStatus")->palette().color(QPalette::WindowText));

    // A new band: no notice.
    Banda(QStringLiteral("<23723451<0180001235>500000000067:"));
    EXPECT_FALSE(Aviso()->isVisible());
    EXPECT_EQ(Aviso()->text(), QString());

    // Recording off: never.
    Banda(BandaValida);
    EXPECT_TRUE(Aviso()->isVisible());
    Escolher("cbGravar", NAO);
    EXPECT_FALSE(Aviso()->isVisible());
    Banda(BandaValida);
    EXPECT_FALSE(Aviso()->isVisible());
    EXPECT_TRUE(caixas_.caixas.empty());
}

} // namespace
