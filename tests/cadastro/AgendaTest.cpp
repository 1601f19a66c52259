// The deposit schedule over a small register built here, and its sums at a million rows.
#include "cadastro/Agenda.h"

#include <filesystem>
#include <fstream>

#include "data/DbfFile.h"
#include "data/FieldText.h"
#include "lib/Errors.h"
#include "tests/support/PlanilhaGravada.h"
#include "tests/support/TableFixture.h"

using namespace morvane;
using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

// Every test starts with the register open, because add, apagado and the calls under test work on
// the shared cheques table. A test about a closed register closes it itself, as its last step.
class AgendaTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        cheques->open();
    }
    // Adds a row and deletes it again, returning its record number so a test can compare it with
    // the number of a live row.
    uint32_t apagado(const ChequeRow& r) {
        const uint32_t recno = add(*cheques, r);
        // deleteRecord takes no record number and acts on the current row, so the cursor has to
        // stand on the new row first.
        EXPECT_TRUE(cheques->moveToRecNo(recno));
        cheques->deleteRecord();
        return recno;
    }
};

// Days of March 2024, so d(9) is 2024-03-09. The cast is there because std::chrono::day is built
// from an unsigned value only.
constexpr year_month_day d(int dia) {
    return year(2024) / 3 / day(unsigned(dia));
}

TEST_F(AgendaTest, SumsAndCountsPerDayWithinThePeriodOnly) {
    // The rows of the 9th and the 16th lie one day outside the period 10 to 15 on either side,
    // while rows on the 10th and the 15th sit on its ends and must count.
    add(*cheques, {"antes", 1000, d(9)});
    add(*cheques, {"primeiro-a", 100.10, d(10)});
    add(*cheques, {"meio", 0.01, d(12)});
    add(*cheques, {"sem-1", 7.5, std::nullopt});
    add(*cheques, {"primeiro-b", -20.05, d(10)}); // a negative value as stored: it subtracts
    // Shares the 12th with the live cheque of one cent, so counting deleted rows would make that
    // day 2 cheques and 50001 cents.
    apagado({"apagado-no-periodo", 500, d(12)});
    add(*cheques, {"ultimo", 1234.5, d(15)});
    add(*cheques, {"depois", 1000, d(16)});
    add(*cheques, {"sem-2", -2.25, std::nullopt});
    apagado({"sem-apagado", 9, std::nullopt});
    // Kept to show further down that reading the schedule leaves the table on the row where the
    // caller had it.
    const uint32_t atual = cheques->recNo();

    const Agenda a = AgendaDeDepositos(*cheques, d(10), d(15));
    ASSERT_EQ(a.dias.size(), 3u);
    EXPECT_EQ(a.dias[0].dia, d(10));
    EXPECT_EQ(a.dias[0].cheques, 2);
    // 100.10 and -20.05 become 10010 and -2005 cents, so the 10th holds 8005 with two cheques
    // counted.
    EXPECT_EQ(a.dias[0].centavos, 10010 - 2005);
    EXPECT_EQ(a.dias[1].dia, d(12));
    EXPECT_EQ(a.dias[1].cheques, 1);
    EXPECT_EQ(a.dias[1].centavos, 1);
    EXPECT_EQ(a.dias[2].dia, d(15));
    EXPECT_EQ(a.dias[2].centavos, 123450);
    // Two cheques on the 10th, one on the 12th and one on the 15th. The total only covers the
    // listed days, so undated cheques are not among the four.
    EXPECT_EQ(a.cheques, 4);
    EXPECT_EQ(a.centavos, 10010 - 2005 + 1 + 123450);
    EXPECT_EQ(a.semDataCheques, 2); // apart from every day, whatever the period
    // 7.50 less 2.25 gives 525 cents; the deleted undated row of 9 is left out here too.
    EXPECT_EQ(a.semDataCentavos, 750 - 225);
    EXPECT_EQ(cheques->recNo(), atual);

    // Both ends of the period are inclusive, so the same day given twice means that one day and
    // not an empty period.
    const Agenda umDia = AgendaDeDepositos(*cheques, d(12), d(12));
    ASSERT_EQ(umDia.dias.size(), 1u);
    EXPECT_EQ(umDia.cheques, 1);

    const Agenda vazio = AgendaDeDepositos(*cheques, d(13), d(14));
    EXPECT_TRUE(vazio.dias.empty());
    EXPECT_EQ(vazio.centavos, 0);
    // Undated cheques are reported even when the period itself holds none, so an empty list of
    // days does not mean that every figure is zero.
    EXPECT_EQ(vazio.semDataCheques, 2);

    EXPECT_TRUE(AgendaDeDepositos(*cheques, d(15), d(10)).dias.empty()); // an inverted period holds no day

    // A period reaching back before the key of a blank date still never mixes those rows into a day.
    const Agenda tudo = AgendaDeDepositos(*cheques, year(1800) / 1 / 1, year(2100) / 1 / 1);
    // The four cheques of the first period plus those of the 9th and the 16th. The two undated
    // rows would make it eight if they were taken for dated ones.
    EXPECT_EQ(tudo.cheques, 6);
    EXPECT_EQ(tudo.dias.front().dia, d(9));
}

TEST_F(AgendaTest, RowsWrittenByAnotherCopyCountAtTheNextReading) {
    add(*cheques, {"A", 1, d(10)});
    // A second table object over the same folder stands for another running copy. The first one is
    // not reopened, so its next reading has to find the new row by itself: 1 + 2 makes 300 cents.
    auto outro = makeChequesTable();
    outro->setFilePath(dir.path() + "/");
    outro->open();
    add(*outro, {"B", 2, d(10)});
    EXPECT_EQ(AgendaDeDepositos(*cheques, d(10), d(10)).centavos, 300);
    cheques->close();
    EXPECT_EQ(AgendaDeDepositos(*cheques, d(10), d(10)).cheques, 0); // closed: nothing, no error
}

TEST_F(AgendaTest, FirstChequeOfADayIsTheFirstLiveRowInDepositOrder) {
    add(*cheques, {"outro-dia", 1, d(9)});
    // Added before the live rows of the same day, so a search that stopped at the first entry for
    // the 10th without checking for deletion could return this one.
    const uint32_t apagadoPrimeiro = apagado({"apagado", 1, d(10)});
    const uint32_t primeiro = add(*cheques, {"primeiro", 1, d(10)});
    add(*cheques, {"segundo", 1, d(10)});
    add(*cheques, {"sem", 1, std::nullopt});
    // The deleted row's place must not have been given to the next one, or the comparison below
    // could not tell the two apart.
    EXPECT_NE(apagadoPrimeiro, primeiro);
    EXPECT_EQ(PrimeiroChequeDoDia(*cheques, d(10)), primeiro);
    // Zero means no cheque. The 11th has no row, and the search must not settle for a neighbouring
    // day or for the undated row.
    EXPECT_EQ(PrimeiroChequeDoDia(*cheques, d(11)), 0u);
    EXPECT_EQ(PrimeiroChequeDoDia(*cheques, year(1899) / 12 / 30), 0u); // no dated row that day
}

TEST_F(AgendaTest, ValuesAreTakenToTheCentFromTheirStoredDigits) {
    // Halves round away from zero on both sides: 0.125 gives 13 and -0.125 gives -13, while 0.124
    // gives 12.
    const struct {
        double valor;
        // 64 bits are needed: the last case, 9999999999 cents, does not fit in 32.
        int64_t centavos;
    } casos[] = {{0.1, 10},   {1234.5, 123450}, {0.125, 13}, {-0.125, -13},
                 {0.124, 12}, {-5, -500},       {0, 0},      {99999999.99, 9999999999}};
    for (const auto& c : casos) {
        // Each value is written to the table and read back, so the conversion is tried on the
        // stored row and not on the double of the list.
        const uint32_t r = add(*cheques, {"V", c.valor, d(1)});
        RowView linha;
        ASSERT_TRUE(cheques->readRow(r, linha));
        EXPECT_EQ(CentavosDoValor(*cheques, linha), c.centavos) << c.valor;
    }
}

TEST(AgendaTextos, MoneyAndDates) {
    const struct {
        // For -5 the whole part is zero and carries no sign, so the minus has to come from the
        // cents themselves. 99999 and 100000 stand on either side of the first thousands
        // separator.
        int64_t centavos;
        const char* reais;
        const char* ponto;
    } casos[] = {{123450, "R$ 1.234,50", "1234.50"},
                 {5, "R$ 0,05", "0.05"},
                 {-5, "-R$ 0,05", "-0.05"},
                 {100, "R$ 1,00", "1.00"},
                 {99999, "R$ 999,99", "999.99"},
                 {100000, "R$ 1.000,00", "1000.00"},
                 {-123456789, "-R$ 1.234.567,89", "-1234567.89"}};
    for (const auto& c : casos) {
        EXPECT_EQ(EmReais(c.centavos), c.reais);
        EXPECT_EQ(ComPontoDecimal(c.centavos), c.ponto);
    }
    // Day first, with day and month filled to two digits.
    EXPECT_EQ(DataBrasileira(year(2024) / 3 / 5), "05/03/2024");
}

// A million cheques of ten cents each on one day: binary floating point would drift, cents do not.
TEST(AgendaMilhao, TenCentsAMillionTimesIsExactlyOneHundredThousand) {
    TempFolder dir;
    const std::string pasta = dir.path() + "/";
    {
        // Creates an empty register with the real field layout. The inner block ends this table's
        // life before the file is written directly.
        auto t = makeChequesTable();
        t->setFilePath(pasta);
        t->open();
    }
    // The rows below are written behind the table's back, so an index kept from the empty register
    // would know none of them. Without the file, the later open has to build it from the rows.
    std::filesystem::remove(pasta + "Cheques.mdx");
    {
        auto file = DbfFile::open(pasta + "Cheques.dbf");
        const auto& f = file->fields();
        // A row of blanks is a live row in a DBF file, since the deletion mark is its first byte
        // and a space there means not deleted. Fields not filled below stay blank.
        std::string linha(file->rowLength(), ' ');
        // Fields 0, 9 and 10 are the band, the value and the deposit date, so this relies on the
        // register's field order.
        putText(&linha[f[0].offset], f[0].length, "<00123451<0180001235>500000123455:");
        putFloat(&linha[f[9].offset], f[9].length, f[9].decimals, 0.10);
        putDate(&linha[f[10].offset], year(2024) / 3 / 1);
        std::string bloco;
        // A block of 1000 rows written 1000 times gives the million with few writes and little
        // memory.
        for (int i = 0; i < 1000; ++i)
            bloco += linha;
        // Opening with in as well as out keeps the existing file; out alone would truncate it and
        // lose the header just read.
        std::ofstream out(pasta + "Cheques.dbf", std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(file->headerLength());
        for (int i = 0; i < 1000; ++i)
            out.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
        // The end-of-file byte that closes a DBF file after its last row.
        out.put(0x1A);
    }
    DbfFile::open(pasta + "Cheques.dbf"); // takes the row count from the file
    auto t = makeChequesTable();
    t->setFilePath(pasta);
    t->open(); // builds the tags
    const Agenda a = AgendaDeDepositos(*t, year(2024) / 3 / 1, year(2024) / 3 / 1);
    EXPECT_EQ(a.cheques, 1000000);
    // A million times 10 cents is 10,000,000 cents, printed without a thousands separator.
    EXPECT_EQ(ComPontoDecimal(a.centavos), "100000.00");
}

} // namespace

namespace {

TEST_F(AgendaTest, NoticeOfABandAlreadyRecordedComesFromItsRowAndMovesNothing) {
    add(*cheques, {"<00123451<0180001235>500000123455:", 1234.5, d(5)});
    add(*cheques, {"sem-data", -0.5, std::nullopt});
    const uint32_t outro = add(*cheques, {"outro", 1, d(6)});
    ASSERT_TRUE(cheques->moveToRecNo(outro));
    // Leaves an unsaved change on another row, which the lookups below must neither post, cancel
    // nor move away from.
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsString("em edição");

    EXPECT_EQ(AvisoDeChequeRegistrado(*cheques, "<00123451<0180001235>500000123455:"),
              "Cheque já registrado: depósito 05/03/2024, valor R$ 1.234,50");
    // Trailing blanks are dropped before storing and before looking up, as recording does.
    EXPECT_EQ(AvisoDeChequeRegistrado(*cheques, "sem-data  "),
              "Cheque já registrado: depósito sem data, valor -R$ 0,50");
    // Differs from the recorded band in its last digit only (456 for 455): no match gives an empty
    // text.
    EXPECT_EQ(AvisoDeChequeRegistrado(*cheques, "<00123451<0180001235>500000123456:"), "");
    EXPECT_EQ(cheques->state(), DatasetState::Edit);
    EXPECT_EQ(cheques->recNo(), outro);
    cheques->cancel();
    cheques->close();
    // This band was recorded above, so the empty answer comes from the table being closed.
    EXPECT_EQ(AvisoDeChequeRegistrado(*cheques, "outro"), "");
}

} // namespace

namespace {

// The period's cheques go to the workbook with the register export's cells, in deposit order.
TEST_F(AgendaTest, ExportOfThePeriodHasTheRegisterExportCellsForItsChequesOnly) {
    add(*cheques, {"antes", 1, d(9)});
    // Added before the cheque of the 10th, so the order of entry and the deposit order differ and
    // the sheet shows which one was used.
    add(*cheques, {"b", 2.5, d(11), "Bia"});
    add(*cheques, {"a", 1.25, d(10), "Ana"});
    add(*cheques, {"sem", 3, std::nullopt});
    apagado({"apagado", 4, d(10)});
    add(*cheques, {"depois", 5, d(12)});
    const uint32_t editado = add(*cheques, {"editado", 6, d(20)});
    ASSERT_TRUE(cheques->moveToRecNo(editado));
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsString("em edição");

    morvane::testing::PlanilhaGravada planilha;
    // With a null last argument the workbook is finished but not shown; the second export passes
    // Mostra() and gets the extra step.
    ExportaAgenda(*cheques, planilha, d(10), d(11), nullptr);
    EXPECT_EQ(planilha.Operacoes(), (std::vector<std::string>{"Cabecalho", "Termina"}));
    ASSERT_EQ(planilha.UltimaLinha(), 3u);
    EXPECT_EQ(planilha.Nomes().front(), "CMC7");
    EXPECT_EQ(planilha.Nomes().size(), 13u);
    const auto a = planilha.Linha(2), b = planilha.Linha(3);
    EXPECT_EQ(a[0], morvane::testing::T("a"));
    EXPECT_EQ(b[0], morvane::testing::T("b"));
    // The same cells the register's own export gives for these fields.
    ASSERT_TRUE(cheques->state() == DatasetState::Edit);
    // The comparison uses a table of its own, because locating the row on cheques would disturb
    // the edit that must survive.
    auto leitura = makeChequesTable();
    leitura->setFilePath(dir.path() + "/");
    leitura->open();
    ASSERT_TRUE(leitura->locate("CMC7", "a"));
    for (int i = 0; i < leitura->fieldCount(); ++i)
        EXPECT_EQ(a[size_t(i)], CelulaDoCampo(leitura->field(i))) << leitura->field(i).fieldName();
    EXPECT_EQ(cheques->recNo(), editado); // the row being edited stays so
    EXPECT_TRUE(cheques->modified());

    morvane::testing::PlanilhaGravada mostrada;
    ExportaAgenda(*cheques, mostrada, d(13), d(14), mostrada.Mostra());
    EXPECT_EQ(mostrada.Operacoes(), (std::vector<std::string>{"Cabecalho", "Termina", "Mostra"}));
    EXPECT_EQ(mostrada.UltimaLinha(), 1u); // the header alone

    cheques->cancel();
    cheques->close();
    morvane::testing::PlanilhaGravada fechado;
    // Unlike the schedule, which comes back empty for a closed register, the export throws, and it
    // does so before the first call reaches the workbook.
    EXPECT_THROW(ExportaAgenda(*cheques, fechado, d(10), d(11), fechado.Mostra()), morvane::Error);
    EXPECT_TRUE(fechado.chamadas.empty());
}

} // namespace
