// morvane-cli agenda: the deposit schedule as CSV.
#include "cli/Valores.h"
#include "tests/support/ComandoEmTeste.h"
#include "tests/support/TempFolder.h"

#include <functional>

using namespace morvane::cli;
using namespace morvane::cli::teste;
using namespace std::chrono;

namespace {

using Agenda = ComandoEmTeste;

// Goes through sys_days so that the offset is counted in real days and carries over month and year
// ends; negative offsets give past dates.
std::string Dia(int deslocamento) {
    return TextoDaData(year_month_day(sys_days(Hoje()) + days(deslocamento)));
}

// Each row stands for one case: "antes" and "depois" lie one day outside the period, "sem" has no
// deposit date, "apagado" gets deleted below, and the other four share the two days expected in
// the output.
TEST_F(Agenda, OneLinePerDayWithChequesWithinThePeriod) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\n"
                                    "antes,1000,2024-03-09\n"
                                    "a,100.1,2024-03-10\n"
                                    "sem,7.5,\n"
                                    "b,-20.05,2024-03-10\n"
                                    "apagado,500,2024-03-12\n"
                                    "c,1234.5,2024-03-15\n"
                                    "d,0.1,2024-03-15\n"
                                    "depois,1000,2024-03-16\n")
                  .codigo,
              SaidaOk);
    {
        // The inner block drops this handle on the register before agenda runs.
        auto registro = Registro();
        ASSERT_TRUE(registro->locate("CMC7", "apagado"));
        // Deletes whichever record is current, so the locate above has to succeed first or another
        // row would go.
        registro->deleteRecord();
    }
    const Resultado r = Executa({"agenda", "--de", "2024-03-10", "--ate", "2024-03-15"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    // Both bounds belong to the period, and days without cheques get no line. A negative value
    // still counts as a cheque and lowers the total: 100.1 - 20.05 = 80.05 over two cheques, and
    // 1234.5 + 0.1 = 1234.60.
    EXPECT_EQ(r.out, "deposito,cheques,total\n"
                     "2024-03-10,2,80.05\n"
                     "2024-03-15,2,1234.60\n");
    EXPECT_EQ(r.err, "");
    // The only row dated inside this period is the deleted one of 12 March, so just the header is
    // left.
    EXPECT_EQ(Executa({"agenda", "--de", "2024-03-11", "--ate", "2024-03-14"}).out,
              "deposito,cheques,total\n");
    // Equal bounds make a period of one day, not an empty one.
    EXPECT_EQ(Executa({"agenda", "--de", "2024-03-16", "--ate", "2024-03-16"}).out,
              "deposito,cheques,total\n2024-03-16,1,1000.00\n");
}

// The rows sit on both sides of each end of the default period: yesterday and day 31 must stay
// out, today and day 30 must come in.
TEST_F(Agenda, DefaultPeriodIsTodayAndTheNextThirtyDays) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\n"
                                    "ontem,1," +
                                        Dia(-1) +
                                        "\n"
                                        "hoje,2," +
                                        Dia(0) +
                                        "\n"
                                        "trinta,3," +
                                        Dia(30) +
                                        "\n"
                                        "trinta-e-um,4," +
                                        Dia(31) + "\n")
                  .codigo,
              SaidaOk);
    EXPECT_EQ(Executa({"agenda"}).out,
              "deposito,cheques,total\n" + Dia(0) + ",1,2.00\n" + Dia(30) + ",1,3.00\n");
    // --ate alone counts from today; --de alone runs 30 days from it.
    EXPECT_EQ(Executa({"agenda", "--ate", Dia(0)}).out, "deposito,cheques,total\n" + Dia(0) + ",1,2.00\n");
    // Starting tomorrow moves the end to day 31, so the row "trinta-e-um" enters and today's row
    // drops out.
    EXPECT_EQ(Executa({"agenda", "--de", Dia(1)}).out,
              "deposito,cheques,total\n" + Dia(30) + ",1,3.00\n" + Dia(31) + ",1,4.00\n");
}

// A reader does not mend the index: without a DEPOSITO tag it can trust, or with a row whose date is
// not the one its key stands for (changed in place by a program that does not keep the index, on the
// day of the last write, so the opening sees no sign of it), the schedule comes from the rows.
TEST_F(Agenda, AnIndexThatCannotBeTrustedGivesTheScheduleFromTheRows) {
    // Each case spoils a freshly imported register through muda, then states the exact warning and
    // the schedule still expected.
    const struct {
        const char* caso;
        std::function<void()> muda;
        const char* aviso;
        const char* saida;
    } casos[] = {
        {"sem índice", [this] { std::filesystem::remove(Arquivo("Cheques.mdx")); },
         "aviso: o índice não tem a etiqueta DEPOSITO em condições de uso; a agenda foi calculada a partir "
         "das linhas\n",
         "deposito,cheques,total\n2024-03-10,2,80.05\n2024-03-15,1,1234.50\n"},
        {"data mudada no lugar",
         [this] {
             // Writes to the file's bytes directly, past the table code, so the index keeps the
             // old key of 10 March.
             auto bytes = morvane::data::testing::readBytes(Arquivo("Cheques.dbf"));
             const std::string nova = "20240315";
             // 449 + 160 * 1 + 84 = 693: past what precedes the rows, past one whole row, then to
             // the date within the second. The new date has the same eight characters, so nothing
             // after it shifts.
             std::copy(nova.begin(), nova.end(), bytes.begin() + 449 + 160 * 1 + 84); // row "a"
             morvane::data::testing::writeBytes(Arquivo("Cheques.dbf"), bytes);
         },
         "aviso: a linha 2 tem o depósito 15/03/2024 e a etiqueta DEPOSITO a guarda em 10/03/2024 (o índice "
         "não acompanhou uma alteração feita por outro programa); a agenda foi calculada a partir das "
         "linhas\n",
         "deposito,cheques,total\n2024-03-10,1,-20.05\n2024-03-15,2,1334.60\n"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Without removing both files the next import would meet the spoiled register of the case
        // before. On the first pass there is nothing to remove, which std::filesystem::remove
        // accepts.
        std::filesystem::remove(Arquivo("Cheques.dbf"));
        std::filesystem::remove(Arquivo("Cheques.mdx"));
        // "sem" comes first so that "a" is the second row, the one the byte offset and the "linha
        // 2" of the warning refer to.
        ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\n"
                                        "sem,7.5,\n"
                                        "a,100.1,2024-03-10\n"
                                        "b,-20.05,2024-03-10\n"
                                        "c,1234.5,2024-03-15\n")
                      .codigo,
                  SaidaOk);
        caso.muda();
        const Resultado r = Executa({"agenda", "--de", "2024-03-10", "--ate", "2024-03-15"});
        EXPECT_EQ(r.codigo, SaidaOk);
        EXPECT_EQ(r.err, caso.aviso);
        // With its date changed, "a" moves from one day to the other: 10 March keeps only -20.05,
        // and 15 March becomes 1234.5 + 100.1 = 1334.60.
        EXPECT_EQ(r.out, caso.saida);
    }
}

TEST_F(Agenda, NoRegisterGivesTheHeaderAndCreatesNothing) {
    const Resultado r = Executa({"agenda"});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.out, "deposito,cheques,total\n");
    // Asking for the schedule must not create the table as a side effect.
    EXPECT_FALSE(std::filesystem::exists(Arquivo("Cheques.dbf")));
}

TEST_F(Agenda, UsageErrorsAndHelp) {
    // The first element names its type because the loop cannot deduce one from nested braces
    // alone; the others convert to it. The cases are a date in the wrong format, a day that does
    // not exist, a period that ends before it starts, a stray word and an unknown option.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"agenda", "--de", "10/03/2024"},
                                                 {"agenda", "--ate", "2024-02-30"},
                                                 {"agenda", "--de", "2024-03-10", "--ate", "2024-03-09"},
                                                 {"agenda", "hoje"},
                                                 {"agenda", "--ordem", "VALOR"}}) {
        const Resultado r = Executa(args);
        EXPECT_EQ(r.codigo, SaidaErro) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_NE(r.err, "") << args.back();
    }
    const Resultado ajuda = Executa({"ajuda", "agenda"});
    EXPECT_EQ(ajuda.codigo, SaidaOk);
    EXPECT_NE(ajuda.out.find("deposito,cheques,total"), std::string::npos);
    EXPECT_NE(ajuda.out.find("--ate AAAA-MM-DD"), std::string::npos);
}

} // namespace
