// The export's walk over the register against a recording writer (the calls, their order, the cells,
// the bound views), and once end to end into a real .xlsx read back by an independent reader.
#include "cadastro/ExportaExcel.h"
#include "lib/PlanilhaXlsx.h"
#include "tests/support/LeitorXlsx.h"
#include "tests/support/PlanilhaGravada.h"
#include "tests/support/TableFixture.h"

#include <clocale>
#include <locale>
#include <map>

using namespace morvane;
using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;
using morvane::testing::D;
using morvane::testing::PlanilhaGravada;
using morvane::testing::R;
using morvane::testing::T;
using morvane::testing::V;

namespace {

// The order is the order of the columns, and the tests below count on it: cell 0 is CMC7 (column
// A), 9 is VALOR (J), 10 is DEPOSITO (K), 11 is INCLUSAO (L) and 12 is EMITENTE (M).
const std::vector<std::string> kCabecalho = {"CMC7",     "COMP",     "BANCO",   "AGENCIA", "C1",
                                             "CONTA",    "C2",       "CHEQUE",  "C3",      "VALOR",
                                             "DEPOSITO", "INCLUSAO", "EMITENTE"};

using Valores = std::map<std::string, std::string>;

// Each test starts with an open register and adds its own rows through Inclui; the one about a
// closed register closes it itself.
class ExportaExcelTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        cheques->open();
    }

    // A row with these fields given as text (dates AAAA-MM-DD), the rest left blank.
    uint32_t Inclui(const Valores& valores) {
        // The fields are set in alphabetical order, because the map sorts its keys, not in the
        // order written in the call. The row is posted before returning, so the number handed back
        // can be used later to move to it.
        cheques->insert();
        for (const auto& [campo, valor] : valores) {
            Field& f = cheques->fieldByName(campo);
            if (f.type() == FieldType::Date) {
                // Cut at fixed positions: "2026-03-07" gives 2026, 3 and 7. A date without its
                // leading zeros would be cut in the wrong places.
                const int a = std::stoi(valor.substr(0, 4)), m = std::stoi(valor.substr(5, 2)),
                          d = std::stoi(valor.substr(8, 2));
                f.setAsDate(year(a) / m / d);
            } else {
                f.setAsString(valor);
            }
        }
        cheques->post();
        return cheques->recNo();
    }
};

TEST_F(ExportaExcelTest, AnEmptyRegisterGivesTheHeadersAloneFittedAndShown) {
    PlanilhaGravada p(cheques.get());
    ExportaExcel(*cheques, p, p.Mostra());
    EXPECT_EQ(p.Nomes(), kCabecalho);
    // Lines count from 1 and the headers take the first, so 1 here means no data row.
    EXPECT_EQ(p.UltimaLinha(), 1u);
    EXPECT_EQ(p.Operacoes(), (std::vector<std::string>{"Cabecalho", "Termina", "Mostra"}));
    EXPECT_EQ(p.chamadas.back().nomes, std::vector<std::string>{"gravada.xlsx"});
    EXPECT_FALSE(cheques->controlsDisabled());
}

TEST_F(ExportaExcelTest, RowsComeInTheCurrentOrderAndTheLastOneStaysCurrent) {
    // Inserted as B, C, A but dated the 7th, 9th and 5th, so the deposit order is A, B, C. The row
    // that must stay current is C, which is neither the last inserted nor the first, so a walk in
    // the wrong order would show.
    Inclui({{"CMC7", "B"}, {"DEPOSITO", "2026-03-07"}});
    const uint32_t ultima = Inclui({{"CMC7", "C"}, {"DEPOSITO", "2026-03-09"}});
    Inclui({{"CMC7", "A"}, {"DEPOSITO", "2026-03-05"}});
    cheques->setIndexName("DEPOSITO");
    cheques->first();

    PlanilhaGravada p(cheques.get());
    ExportaExcel(*cheques, p, p.Mostra());
    EXPECT_EQ(p.Linha(2).at(0), T("A"));
    EXPECT_EQ(p.Linha(3).at(0), T("B"));
    EXPECT_EQ(p.Linha(4).at(0), T("C"));
    EXPECT_EQ(p.UltimaLinha(), 4u);
    EXPECT_EQ(cheques->recNo(), ultima);
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(), "C");

    // The grid does not follow the walk: the header and every row go in with the views detached; they
    // are back before the workbook is finished and shown.
    for (const auto& c : p.chamadas)
        EXPECT_EQ(c.controlesDesligados, c.operacao == "Cabecalho" || c.operacao == "Linha") << c.operacao;
}

TEST_F(ExportaExcelTest, EveryValueGoesInAsACellOfItsType) {
    // Codes with leading zeros would lose them as numbers, 0012 becoming 12, and the issuer
    // starting with "=" would become a formula if it were not written as text.
    Inclui({{"CMC7", "<00123451<0180001235>500000123455:"},
            {"COMP", "018"},
            {"BANCO", "001"},
            {"AGENCIA", "0012"},
            {"C1", "8"},
            {"CONTA", "0000012345"},
            {"C2", "5"},
            {"CHEQUE", "000123"},
            {"C3", "6"},
            {"VALOR", "12.5"},
            {"DEPOSITO", "2026-03-05"},
            {"INCLUSAO", "2026-12-16"},
            {"EMITENTE", "=HYPERLINK(\"x\")"}});
    Inclui({{"CMC7", "0123"}, {"EMITENTE", "12.5"}, {"VALOR", "-1234567.25"}});
    Inclui({{"CMC7", "x"}, {"EMITENTE", "03/05/2026"}});
    cheques->setIndexName("");

    PlanilhaGravada p(cheques.get());
    ExportaExcel(*cheques, p, p.Mostra());
    EXPECT_EQ(p.Linha(2),
              (std::vector<Celula>{T("<00123451<0180001235>500000123455:"), T("018"), T("001"), T("0012"),
                                   T("8"), T("0000012345"), T("5"), T("000123"), T("6"), R(12.5),
                                   D(2026, 3, 5), D(2026, 12, 16), T("=HYPERLINK(\"x\")")}));
    // Blank character fields, a blank value and a missing date are empty cells (not day zero of the
    // calendar); an issuer that looks like a number or a date stays a text.
    EXPECT_EQ(p.Linha(3),
              (std::vector<Celula>{T("0123"), V, V, V, V, V, V, V, V, R(-1234567.25), V, V, T("12.5")}));
    EXPECT_EQ(p.Linha(4).at(12), T("03/05/2026"));
}

// The value's decimal point does not depend on the regional settings.
TEST_F(ExportaExcelTest, TwelveAndAHalfIsWrittenWithAPointUnderAnyLocale) {
    // Stored before the locales change, so what is tried under the comma is the export and not the
    // parsing of "12.5".
    Inclui({{"CMC7", "A"}, {"VALOR", "12.5"}});
    struct Virgula : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        // Groups of three digits: the character is the number 3, not the digit.
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale object takes over the facet made with new and deletes it with its last copy. A
    // locale built this way has no name, so making it global leaves the C library's locale alone;
    // that one is changed separately in the loop.
    const std::locale anterior = std::locale::global(std::locale(std::locale::classic(), new Virgula));
    // Copied into a string because the pointer returned may be overwritten by the next setlocale.
    const std::string anteriorC = std::setlocale(LC_ALL, nullptr);
    for (const char* nome : {"pt_BR.UTF-8", "en_US.UTF-8", "C"}) {
        // When the system lacks the name, setlocale returns null and changes nothing, so that
        // round runs under the previous C locale.
        std::setlocale(LC_ALL, nome); // where the system has it
        PlanilhaGravada p(cheques.get());
        ExportaExcel(*cheques, p, p.Mostra());
        // EXPECT and not ASSERT: a mismatch must still reach the lines that put both locales back,
        // or the tests that follow would run with a decimal comma.
        EXPECT_EQ(p.Linha(2).at(9), R(12.5)) << nome;
    }
    std::setlocale(LC_ALL, anteriorC.c_str());
    std::locale::global(anterior);
}

TEST_F(ExportaExcelTest, ARowBeingEditedIsSavedBeforeTheWalk) {
    Inclui({{"CMC7", "A"}, {"EMITENTE", "Ana"}});
    cheques->first();
    cheques->edit();
    // Left without a post: the change is still pending when the export starts, and the export has
    // to store it.
    cheques->fieldByName("EMITENTE").setAsString("Bia");

    PlanilhaGravada p(cheques.get());
    ExportaExcel(*cheques, p, p.Mostra());
    EXPECT_EQ(p.Linha(2).at(12), T("Bia"));
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
    // Closing and opening again makes the value come from the file, not from the buffer of the
    // edit.
    cheques->close();
    cheques->open();
    cheques->first();
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(), "Bia");
}

TEST_F(ExportaExcelTest, TheSecondModeSavesWithTheViewsDetached) {
    Inclui({{"CMC7", "A"}});
    PlanilhaGravada p(cheques.get());
    // Without a function to show the workbook, the export ends at saving it. Here the views are
    // still detached during Termina, while in the mode that shows they are back by then.
    ExportaExcel(*cheques, p, nullptr);
    // Operacoes leaves out the calls for rows: one row was inserted and it is not in the list.
    EXPECT_EQ(p.Operacoes(), (std::vector<std::string>{"Cabecalho", "Termina"}));
    EXPECT_TRUE(p.chamadas.back().controlesDesligados);
    EXPECT_FALSE(cheques->controlsDisabled());
}

TEST_F(ExportaExcelTest, AClosedRegisterFailsWithTheDatasetsMessageAndShowsNothing) {
    cheques->close();
    PlanilhaGravada p(cheques.get());
    try {
        ExportaExcel(*cheques, p, p.Mostra());
        // Does not end the test, so the checks on the calls and on the views below still run.
        ADD_FAILURE() << "a closed register was exported";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "tbCheques: Cannot perform this operation on a closed dataset");
    }
    // The failure comes before even the headers are written.
    EXPECT_TRUE(p.chamadas.empty());
    EXPECT_FALSE(cheques->controlsDisabled());
}

// Whatever ends the export, the views bound to the register are reattached exactly as often as they
// were detached: a page that had detached them itself still has them detached afterwards.
TEST_F(ExportaExcelTest, EveryWayOutReattachesTheViewsAsOftenAsItDetachedThem) {
    Inclui({{"CMC7", "A"}});
    const uint32_t segunda = Inclui({{"CMC7", "B"}});
    Inclui({{"CMC7", "C"}});
    cheques->setIndexName("");
    // One way for the export to end early: salvar picks the mode that does not show, prepara tells
    // the writer where to fail, and cancela makes the progress function answer false.
    struct Caso {
        const char* nome;
        bool salvar;
        std::function<void(PlanilhaGravada&)> prepara;
        bool cancela;
    };
    const Caso casos[] = {
        {"cabecalho", false, [](PlanilhaGravada& p) { p.falharEm = "Cabecalho"; }, false},
        {"linha", false, [](PlanilhaGravada& p) { p.falharNaLinha = 1; }, false},
        {"termina", false, [](PlanilhaGravada& p) { p.falharEm = "Termina"; }, false},
        {"mostra", false, [](PlanilhaGravada& p) { p.falharEm = "Mostra"; }, false},
        {"salva", true, [](PlanilhaGravada& p) { p.falharEm = "Termina"; }, false},
        {"cancelada", false, [](PlanilhaGravada&) {}, true},
    };
    for (const Caso& caso : casos) {
        // The previous round may have left another row current; each starts from the middle one.
        cheques->moveToRecNo(segunda);
        PlanilhaGravada p(cheques.get());
        caso.prepara(p);
        // Plays the page that had detached the views itself, so the count is 1 when the export
        // starts and must be 1 when it throws. One reattachment too many would fail the first
        // check after the export; one too few would leave the views detached after enableControls
        // and fail the second.
        cheques->disableControls();
        const auto progresso = [&](uint32_t, uint32_t) { return !caso.cancela; };
        EXPECT_ANY_THROW(ExportaExcel(*cheques, p, caso.salvar ? nullptr : p.Mostra(), progresso))
            << caso.nome;
        EXPECT_TRUE(cheques->controlsDisabled()) << caso.nome;
        cheques->enableControls();
        EXPECT_FALSE(cheques->controlsDisabled()) << caso.nome;
        const auto ops = p.Operacoes();
        // Holds for the "mostra" case too: a call that fails is not recorded as made.
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "Mostra"), 0) << caso.nome;
    }
}

TEST_F(ExportaExcelTest, ProgressIsToldTheRowsAndCancellingStopsTheWalk) {
    for (int i = 0; i < 600; ++i)
        Inclui({{"CMC7", std::to_string(i)}});
    std::vector<std::pair<uint32_t, uint32_t>> avisos;
    PlanilhaGravada p(cheques.get());
    ExportaExcel(*cheques, p, p.Mostra(), [&](uint32_t feitas, uint32_t total) {
        avisos.emplace_back(feitas, total);
        return true;
    });
    // Stops here if there were no notices, since front and back of an empty vector are undefined.
    ASSERT_FALSE(avisos.empty());
    // The first notice comes before a row is done and already carries the total.
    EXPECT_EQ(avisos.front(), std::make_pair(0u, 600u));
    EXPECT_EQ(avisos.back().second, 600u);
    // 600 rows and the line of headers.
    EXPECT_EQ(p.UltimaLinha(), 601u);

    PlanilhaGravada cancelada(cheques.get());
    // The notice with 0 done lets the walk begin; the first one to report 300 or more stops it.
    EXPECT_THROW(ExportaExcel(*cheques, cancelada, cancelada.Mostra(),
                              [](uint32_t feitas, uint32_t) { return feitas < 300; }),
                 ExportacaoCancelada);
    // Some rows were written but not all. The exact line is left open because it depends on how
    // often notices are given.
    EXPECT_LT(cancelada.UltimaLinha(), 601u);
    EXPECT_GT(cancelada.UltimaLinha(), 1u);
}

TEST_F(ExportaExcelTest, DeletedRowsAreNotExported) {
    Inclui({{"CMC7", "A"}});
    Inclui({{"CMC7", "B"}});
    Inclui({{"CMC7", "C"}});
    cheques->setIndexName("");
    // ASSERT, because after a failed search deleteRecord would act on whichever row was current.
    ASSERT_TRUE(cheques->locate("CMC7", "B"));
    cheques->deleteRecord();
    PlanilhaGravada p(cheques.get());
    ExportaExcel(*cheques, p, p.Mostra());
    EXPECT_EQ(p.UltimaLinha(), 3u);
    EXPECT_EQ(p.Linha(3).at(0), T("C"));
}

// The register into a real workbook, read back by openpyxl.
TEST_F(ExportaExcelTest, TheWorkbookKeepsDigitsAsTextAndTypesValuesAndDates) {
    Inclui({{"CMC7", "<00123451<0180001235>500000123455:"},
            {"BANCO", "001"},
            {"AGENCIA", "0012"},
            {"VALOR", "12.5"},
            {"DEPOSITO", "2026-03-05"},
            {"EMITENTE", "=1+1"}});
    Inclui({{"CMC7", "x"}, {"EMITENTE", "12.5"}});
    cheques->setIndexName("");
    const std::string arquivo = dir.file("cheques.xlsx");
    PlanilhaXlsx planilha(arquivo);
    // The mode that only saves, since nothing here could show the workbook; the file has to be
    // complete when the call returns, as it is read next.
    ExportaExcel(*cheques, planilha, nullptr);

    const auto lida = morvane::testing::LePlanilha(arquivo);
    // Without a successful read the cells below mean nothing, so the test stops and prints what
    // the reader said.
    ASSERT_TRUE(lida.lida) << lida.saida;
    EXPECT_EQ(lida["A1"].valor, "CMC7");
    EXPECT_EQ(lida["M1"].valor, "EMITENTE");
    // The type is checked besides the value: 001 has to be text for its zeros to survive.
    EXPECT_EQ(lida["C2"].tipo, "s");
    EXPECT_EQ(lida["C2"].valor, "001");
    EXPECT_EQ(lida["D2"].valor, "0012");
    EXPECT_EQ(lida["J2"].tipo, "n");
    // The cell holds the plain number; the two decimals and the separators come from the format,
    // which the spreadsheet program shows in the user's own settings.
    EXPECT_EQ(lida["J2"].valor, "12.5");
    EXPECT_EQ(lida["J2"].formato, "#,##0.00") << "a sum of money: 12,50";
    EXPECT_EQ(lida["K2"].tipo, "d");
    EXPECT_EQ(lida["K2"].valor, "2026-03-05");
    EXPECT_EQ(lida["K2"].formato, "dd/mm/yyyy");
    EXPECT_FALSE(lida.Tem("L2")); // no date of entry: an empty cell
    EXPECT_EQ(lida["M2"].tipo, "s");
    // Kept as the typed characters: taken as a formula it would have shown 2.
    EXPECT_EQ(lida["M2"].valor, "=1+1");
    EXPECT_EQ(lida["M3"].tipo, "s");
    // The same characters as the value in J2, yet text here: the type follows the field and not
    // the look of the content.
    EXPECT_EQ(lida["M3"].valor, "12.5");
    EXPECT_FALSE(lida.Tem("B2")); // a blank character field
    EXPECT_FALSE(lida.Tem("A4"));
    // The band in A2 is 34 characters long (8, 10 and 12 digits and four separators), so the
    // column has to be wider than that to show it whole.
    EXPECT_GT(lida.larguras.at("A"), 34);
}

} // namespace
