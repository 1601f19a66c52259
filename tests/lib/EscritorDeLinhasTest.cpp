// The typed rows' common ground: which numbers are kept as numbers, which writer a file name gets, and
// the CSV writer's file (the .xlsx one has its own tests).
#include "lib/EscritorDeLinhas.h"
#include "lib/ArquivoNovo.h"
#include "lib/Errors.h"
#include "lib/PlanilhaCsv.h"
#include "lib/PlanilhaXlsx.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace morvane;
using morvane::data::testing::namesIn;
using morvane::data::testing::TempFolder;

namespace {

std::string Le(const std::string& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(NumeroExato, TakesPlainDecimalsADoubleKeepsWhole) {
    const struct {
        const char* texto;
        std::optional<double> numero;
    } casos[] = {
        {"12.5", 12.5},
        {"-12.5", -12.5},
        {"0", 0.0},
        {"123456789012345", 123456789012345.0},
        {"0000000000.5", 0.5},
        {"99999999999.99", 99999999999.99},
        {"1234567890123456", std::nullopt}, // a double would round it
        {"0.1234567890123456", std::nullopt},
        {"", std::nullopt},
        {"12,5", std::nullopt},
        {"12.", std::nullopt},
        {".5", std::nullopt},
        {"1e5", std::nullopt},
        {"+5", std::nullopt},
        {"-", std::nullopt},
        {"-x", std::nullopt},
        {"03/05/2026", std::nullopt},
        {"=1+1", std::nullopt},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(NumeroExato(caso.texto), caso.numero) << caso.texto;
    // And back: the shortest text of the same number, never an exponent.
    for (const char* texto : {"12.5", "-1234567.89", "0.1", "99999999999.99", "123456789012345", "0.0000001"})
        EXPECT_EQ(TextoDoNumero(*NumeroExato(texto)), texto);
}

class EscritorDeLinhasTest : public ::testing::Test {
protected:
    TempFolder pasta;
    std::string Destino(const std::string& nome) const { return pasta.file(nome); }
};

// One place tells the kind of file by its extension, in any case; any other name is refused before a
// file is made.
TEST_F(EscritorDeLinhasTest, TheExtensionChoosesTheWriter) {
    const struct {
        const char* nome;
        std::optional<FormatoDeArquivo> formato;
    } casos[] = {
        {"a.xlsx", FormatoDeArquivo::Xlsx},
        {"a.XLSX", FormatoDeArquivo::Xlsx},
        {"a.csv", FormatoDeArquivo::Csv},
        {"a.Csv", FormatoDeArquivo::Csv},
        {"a.xls", std::nullopt},
        {"a.csv.txt", std::nullopt},
        {"acsv", std::nullopt},
        {"a", std::nullopt},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(FormatoDoNome(caso.nome), caso.formato) << caso.nome;
        if (caso.formato) {
            const auto escritor = EscritorPara(Destino(caso.nome));
            EXPECT_EQ(dynamic_cast<PlanilhaCsv*>(escritor.get()) != nullptr,
                      caso.formato == FormatoDeArquivo::Csv)
                << caso.nome;
            EXPECT_EQ(dynamic_cast<PlanilhaXlsx*>(escritor.get()) != nullptr,
                      caso.formato == FormatoDeArquivo::Xlsx)
                << caso.nome;
        } else {
            try {
                EscritorPara(Destino(caso.nome));
                ADD_FAILURE() << caso.nome << " got a writer";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("deve terminar em .xlsx ou .csv"), std::string::npos);
            }
        }
    }
    EXPECT_TRUE(namesIn(pasta.path()).empty()); // writers never finished leave nothing
}

TEST_F(EscritorDeLinhasTest, CsvHasTheCellsAsTheCommandLineReadsThem) {
    using namespace std::string_literals;
    PlanilhaCsv csv(Destino("r.csv"));
    csv.Cabecalho({"CMC7", "VALOR", "DEPOSITO", "EMITENTE", "NOTA"});
    csv.Linha({Celula::DeTexto("0012"), Celula::DeNumero(99999999999.99),
               Celula::DeData(std::chrono::year(2026) / 3 / 5), Celula::DeTexto("Silva, \"Ana\""),
               Celula::DeTexto("a\nb")});
    // The decimals a workbook shows a number with change nothing of its text here.
    csv.Linha({Celula(), Celula::DeNumero(-0.1, 2), Celula::DeData(std::chrono::year(1) / 1 / 1),
               Celula::DeTexto("=1+1"), Celula::DeTexto("\x01\0"s)});
    EXPECT_TRUE(namesIn(pasta.path()).empty()); // no name until it is whole
    csv.Termina();
    EXPECT_EQ(Le(Destino("r.csv")), "CMC7,VALOR,DEPOSITO,EMITENTE,NOTA\n"
                                    "0012,99999999999.99,2026-03-05,\"Silva, \"\"Ana\"\"\",\"a\nb\"\n"
                                    ",-0.1,0001-01-01,=1+1,\x01\0\n"s);
}

// The CSV file goes in place as the workbook does: whole, keeping the permissions of the file it
// replaces, and not at all when writing fails.
TEST_F(EscritorDeLinhasTest, CsvReplacesWholeOrNotAtAll) {
    { std::ofstream(Destino("privada.csv")) << "antiga"; }
    ASSERT_EQ(chmod(Destino("privada.csv").c_str(), 0600), 0);
    {
        PlanilhaCsv csv(Destino("privada.csv"));
        csv.Cabecalho({"x"});
        EXPECT_EQ(Le(Destino("privada.csv")), "antiga");
        csv.Termina();
    }
    EXPECT_EQ(Le(Destino("privada.csv")), "x\n");
    struct stat st {};
    ASSERT_EQ(::stat(Destino("privada.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    rlimit antes{};
    getrlimit(RLIMIT_FSIZE, &antes);
    rlimit limite = antes;
    limite.rlim_cur = 8192;
    const auto sinal = std::signal(SIGXFSZ, SIG_IGN);
    bool falhou = false;
    try {
        PlanilhaCsv csv(Destino("cheia.csv"));
        setrlimit(RLIMIT_FSIZE, &limite);
        for (int l = 0; l < 5000; ++l)
            csv.Linha({Celula::DeTexto(std::to_string(l) + " texto que ocupa o disco")});
        csv.Termina();
    } catch (const Error& e) {
        falhou = std::string(e.what()).starts_with("Não foi possível gravar " + Destino("cheia.csv") + ": ");
    }
    setrlimit(RLIMIT_FSIZE, &antes);
    std::signal(SIGXFSZ, sinal);
    EXPECT_TRUE(falhou);
    EXPECT_EQ(namesIn(pasta.path()), std::vector<std::string>{"privada.csv"});
}

} // namespace
