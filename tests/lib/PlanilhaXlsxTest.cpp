// The .xlsx backend alone: how it reads the texts it is given, the file an independent reader finds,
// and that no way of failing leaves a file behind.
#include "lib/PlanilhaXlsx.h"
#include "tests/support/LeitorXlsx.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace morvane;
using morvane::data::testing::TempFolder;
using morvane::testing::LePlanilha;

namespace {

std::vector<std::string> Conteudo(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : std::filesystem::directory_iterator(pasta))
        nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

struct Leitura {
    std::string texto;
    Celula::Tipo tipo;
    std::string resultado; // Texto: the cell's text; Numero: the number; Data: AAAA-MM-DD
};

std::string Descreve(const Celula& c) {
    char b[32];
    switch (c.tipo) {
    case Celula::Texto:
        return std::string(c.texto);
    case Celula::Numero:
        std::snprintf(b, sizeof b, "%g", c.numero);
        return b;
    case Celula::Data:
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", c.ano, c.mes, c.dia);
        return b;
    default:
        return "";
    }
}

TEST(LeCelula, ReadsTextsAsTypedInputButNeverAsAFormula) {
    const Leitura casos[] = {
        {"", Celula::Vazia, ""},
        {"'", Celula::Vazia, ""},
        {"'0012", Celula::Texto, "0012"},
        {"''x", Celula::Texto, "'x"},
        {"'12.5", Celula::Texto, "12.5"},
        {"12.5", Celula::Numero, "12.5"},
        {"-12.5", Celula::Numero, "-12.5"},
        {"0", Celula::Numero, "0"},
        {"123456789012345", Celula::Numero, "1.23457e+14"},
        {"1234567890123456", Celula::Texto, "1234567890123456"}, // a double would round it
        {"0000000000.5", Celula::Numero, "0.5"},
        {"12,5", Celula::Texto, "12,5"},
        {"12.", Celula::Texto, "12."},
        {".5", Celula::Texto, ".5"},
        {"1e5", Celula::Texto, "1e5"},
        {"+55 11", Celula::Texto, "+55 11"},
        {"-x", Celula::Texto, "-x"},
        {"-", Celula::Texto, "-"},
        {"@x", Celula::Texto, "@x"},
        {"=1+1", Celula::Texto, "=1+1"},
        {"03/05/2026", Celula::Data, "2026-03-05"},
        {"12/31/1999", Celula::Data, "1999-12-31"},
        {"02/29/2024", Celula::Data, "2024-02-29"},
        {"02/29/2026", Celula::Texto, "02/29/2026"},
        {"13/05/2026", Celula::Texto, "13/05/2026"},
        {"12/30/1899", Celula::Texto, "12/30/1899"}, // before the sheets' first day
        {"3/5/2026", Celula::Texto, "3/5/2026"},
        {"03-05-2026", Celula::Texto, "03-05-2026"},
    };
    for (const Leitura& caso : casos) {
        const Celula c = LeCelula(caso.texto);
        EXPECT_EQ(c.tipo, caso.tipo) << caso.texto;
        EXPECT_EQ(Descreve(c), caso.resultado) << caso.texto;
    }
}

class PlanilhaXlsxTest : public ::testing::Test {
protected:
    TempFolder pasta;
    std::string Destino(const std::string& nome = "saida.xlsx") const { return pasta.file(nome); }
};

TEST_F(PlanilhaXlsxTest, AnIndependentReaderFindsTheTypedCellsAndColumnsWiderThanTheirTexts) {
    {
        PlanilhaXlsx p(Destino());
        p.AdicionaPasta();
        const char* cabecalho[] = {"AGENCIA", "VALOR", "DEPOSITO", "EMITENTE", "VAZIA"};
        for (std::uint32_t c = 0; c < 5; ++c)
            p.PoeCelula(1, c + 1, cabecalho[c]);
        p.PoeCelula(2, 1, "'0012");
        p.PoeCelula(2, 2, "12.5");
        p.PoeCelula(2, 3, "03/05/2026");
        p.PoeCelula(2, 4, "=1+1");
        p.PoeCelula(2, 5, "'");
        p.PoeCelula(3, 4, "'Emitente de nome bem comprido, Ção");
        p.PoeCelula(3, 3, "");
        p.AjustaColunas();
        p.SalvaComo(Destino());
        p.Fecha();
    }
    const auto lida = LePlanilha(Destino());
    ASSERT_TRUE(lida.lida) << lida.saida;
    EXPECT_EQ(lida.folhas, 1);
    EXPECT_EQ(lida["A1"].valor, "AGENCIA");
    EXPECT_EQ(lida["A2"].tipo, "s");
    EXPECT_EQ(lida["A2"].valor, "0012");
    EXPECT_EQ(lida["A2"].formato, "@");
    EXPECT_EQ(lida["B2"].tipo, "n");
    EXPECT_EQ(lida["B2"].valor, "12.5");
    EXPECT_EQ(lida["C2"].tipo, "d");
    EXPECT_EQ(lida["C2"].valor, "2026-03-05");
    EXPECT_EQ(lida["C2"].formato, "dd/mm/yyyy");
    EXPECT_EQ(lida["D2"].tipo, "s");
    EXPECT_EQ(lida["D2"].valor, "=1+1");
    EXPECT_FALSE(lida.Tem("E2"));
    EXPECT_FALSE(lida.Tem("C3"));
    EXPECT_EQ(lida["D3"].valor, "Emitente de nome bem comprido, Ção");
    // Each fitted column is wider than its widest text (in characters); the one with nothing but its
    // header too.
    const std::pair<const char*, double> maisLargas[] = {{"A", 7}, {"B", 5}, {"C", 10}, {"D", 34}, {"E", 5}};
    for (const auto& [coluna, texto] : maisLargas) {
        ASSERT_TRUE(lida.larguras.count(coluna)) << coluna;
        EXPECT_GT(lida.larguras.at(coluna), texto) << coluna;
    }
    EXPECT_EQ(Conteudo(pasta.path()), std::vector<std::string>{"saida.xlsx"});
}

TEST_F(PlanilhaXlsxTest, ShowingPutsTheFileInPlaceBeforeHandingItOver) {
    std::string mostrado;
    bool existia = false;
    PlanilhaXlsx p(Destino(), [&](const std::string& arquivo) {
        mostrado = arquivo;
        existia = std::filesystem::exists(arquivo);
    });
    p.AdicionaPasta();
    p.PoeCelula(1, 1, "CMC7");
    p.AjustaColunas();
    p.Mostra();
    EXPECT_EQ(mostrado, Destino());
    EXPECT_TRUE(existia);
    EXPECT_EQ(LePlanilha(Destino())["A1"].valor, "CMC7");
}

TEST_F(PlanilhaXlsxTest, SavingReplacesAnOldFileWhole) {
    { std::ofstream(Destino()) << "antigo"; }
    PlanilhaXlsx p(Destino());
    p.AdicionaPasta();
    p.PoeCelula(1, 1, "novo");
    p.SalvaComo(Destino());
    EXPECT_EQ(LePlanilha(Destino())["A1"].valor, "novo");
    EXPECT_EQ(Conteudo(pasta.path()), std::vector<std::string>{"saida.xlsx"});
    // The permissions of any new file, not the temporary file's private ones.
    struct stat st {};
    ASSERT_EQ(::stat(Destino().c_str(), &st), 0);
    const mode_t mascara = umask(022);
    umask(mascara);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mascara);
}

TEST_F(PlanilhaXlsxTest, AWorkbookNeverSavedLeavesNothing) {
    {
        PlanilhaXlsx p(Destino());
        p.AdicionaPasta();
        for (std::uint32_t l = 1; l <= 2000; ++l)
            p.PoeCelula(l, 1, "'0012");
        EXPECT_FALSE(Conteudo(pasta.path()).empty()); // the temporary file, while it is written
    }
    EXPECT_TRUE(Conteudo(pasta.path()).empty());
    const std::size_t abertos = Conteudo("/proc/self/fd").size();
    for (int i = 0; i < 20; ++i) {
        PlanilhaXlsx p(Destino());
        p.AdicionaPasta();
        p.PoeCelula(1, 1, "x");
        p.PoeCelula(2, 1, "y");
        p.Fecha();
        EXPECT_TRUE(Conteudo(pasta.path()).empty());
    }
    EXPECT_EQ(Conteudo("/proc/self/fd").size(), abertos); // nor any file left open
}

TEST_F(PlanilhaXlsxTest, RowsPastTheLastOfASheetAreRefused) {
    PlanilhaXlsx p(Destino());
    p.AdicionaPasta();
    p.PoeCelula(kLinhasPorPlanilha, 1, "'ultima");
    EXPECT_THROW(p.PoeCelula(kLinhasPorPlanilha + 1, 1, "'uma a mais"), Error);
}

// Each way a save can fail: the system's reason in the message, and no file, whole or half.
TEST_F(PlanilhaXlsxTest, AFailedSaveReportsWhyAndLeavesNothing) {
    std::filesystem::create_directory(Destino("pasta.xlsx"));
    {
        PlanilhaXlsx p(Destino("pasta.xlsx"));
        p.AdicionaPasta();
        p.PoeCelula(1, 1, "x");
        try {
            p.SalvaComo(Destino("pasta.xlsx"));
            ADD_FAILURE() << "a folder took the workbook's name";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
        }
        EXPECT_EQ(Conteudo(pasta.path()), std::vector<std::string>{"pasta.xlsx"});
        EXPECT_TRUE(std::filesystem::is_empty(Destino("pasta.xlsx")));
    }
    {
        PlanilhaXlsx p(Destino("falta/saida.xlsx"));
        try {
            p.AdicionaPasta();
            ADD_FAILURE() << "a missing folder took the workbook";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
        }
    }
    {
        // A disk that fills up: no file may grow past a few kilobytes while the workbook is finished.
        PlanilhaXlsx p(Destino("cheia.xlsx"));
        p.AdicionaPasta();
        for (std::uint32_t l = 1; l <= 5000; ++l)
            p.PoeCelula(l, 1, std::to_string(l * 7919u).append(" texto que não se repete"));
        rlimit antes{};
        getrlimit(RLIMIT_FSIZE, &antes);
        rlimit limite = antes;
        limite.rlim_cur = 8192;
        const auto sinal = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limite);
        bool falhou = false;
        try {
            p.SalvaComo(Destino("cheia.xlsx"));
        } catch (const Error&) {
            falhou = true;
        }
        setrlimit(RLIMIT_FSIZE, &antes);
        std::signal(SIGXFSZ, sinal);
        EXPECT_TRUE(falhou);
        EXPECT_EQ(Conteudo(pasta.path()), std::vector<std::string>{"pasta.xlsx"});
    }
}

} // namespace
