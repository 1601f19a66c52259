// The .xlsx backend alone: how it reads the texts it is given, the file an independent reader finds,
// and that no way of failing leaves a file behind.
#include "lib/PlanilhaXlsx.h"
#include "tests/support/LeitorXlsx.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace morvane;
using morvane::data::testing::TempFolder;
using morvane::testing::LePlanilha;

namespace {

// The first sheet's XML as the file holds it.
std::string TextoDaFolha(const std::string& arquivo) {
    const std::string comando =
        "/usr/bin/python3 -c 'import sys, zipfile; "
        "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(\"xl/worksheets/sheet1.xml\")"
        ".decode())' '" +
        arquivo + "'";
    std::string texto;
    if (FILE* f = popen(comando.c_str(), "r")) {
        char b[4096];
        for (std::size_t n; (n = fread(b, 1, sizeof b, f)) > 0;)
            texto.append(b, n);
        pclose(f);
    }
    return texto;
}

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
        {"12/30/1899", Celula::Data, "1899-12-30"}, // before the sheets' first day: written as text
        {"05/03/0001", Celula::Data, "0001-05-03"},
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

// What the sheet shows is what was given: control characters (NUL too, which used to end the text),
// texts that look like the format's own escapes, dates the sheets' day count gets wrong, and numbers in
// their shortest text.
TEST_F(PlanilhaXlsxTest, EveryCharacterDateAndNumberReadsBackAsGiven) {
    using namespace std::string_literals;
    const struct {
        std::string dado;
        const char* tipo;
        std::string lido;
    } casos[] = {
        {"'=A1\0B"s, "s", "=A1\\x00B"},
        {"'\x01\x02\x1f"s, "s", "\\x01\\x02\\x1f"},
        {"'a\tb\nc\rd\x1b[31m"s, "s", "a\\x09b\\x0ac\\x0dd\\x1b[31m"},
        {"'_X0041_ _x005F_ _x00e9_"s, "s", "_X0041_ _x005F_ _x00e9_"},
        {"_x0041_ \x7f"s, "s", "_x0041_ \x7f"},
        {"'_x12_ __x0041__"s, "s", "_x12_ __x0041__"},
        {"05/03/1899", "s", "03/05/1899"}, // month first in, day first out, as the column shows dates
        {"01/01/1900", "s", "01/01/1900"},
        {"02/28/1900", "s", "28/02/1900"},
        {"03/01/1900", "d", "1900-03-01"},
        {"99999999999.99", "n", "99999999999.99"},
        {"0.1", "n", "0.1"},
        {"-1234567.89", "n", "-1234567.89"},
        {"123456789012345", "n", "123456789012345"},
    };
    {
        PlanilhaXlsx p(Destino());
        p.AdicionaPasta();
        std::uint32_t linha = 1;
        for (const auto& caso : casos)
            p.PoeCelula(linha++, 1, caso.dado);
        p.SalvaComo(Destino());
    }
    const auto lida = LePlanilha(Destino());
    ASSERT_TRUE(lida.lida) << lida.saida;
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const auto& celula = lida["A" + std::to_string(i + 1)];
        EXPECT_EQ(celula.tipo, casos[i].tipo) << casos[i].lido;
        EXPECT_EQ(celula.valor, casos[i].lido);
    }
    // The file's own text of each number: the shortest, not the library's 16 digits.
    const std::string xml = TextoDaFolha(Destino());
    for (const char* numero : {"99999999999.99", "0.1", "-1234567.89", "123456789012345"})
        EXPECT_NE(xml.find("<v>"s + numero + "</v>"), std::string::npos) << numero << "\n" << xml;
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
    for (const bool comNome : {false, true}) {
        PlanilhaXlsx::SempreComNome(comNome);
        {
            PlanilhaXlsx p(Destino());
            p.AdicionaPasta();
            for (std::uint32_t l = 1; l <= 2000; ++l)
                p.PoeCelula(l, 1, "'0012");
            // Without a name while it is written, where the file system allows it.
            EXPECT_EQ(Conteudo(pasta.path()).size(), comNome ? 1u : 0u);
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
    PlanilhaXlsx::SempreComNome(false);
}

// A program ended by SIGTERM, SIGHUP or SIGINT while it writes leaves no hidden file behind, and still
// ends by that signal.
TEST_F(PlanilhaXlsxTest, ASignalThatEndsTheProgramTakesTheTemporaryFileWithIt) {
    for (const int sinal : {SIGTERM, SIGHUP, SIGINT}) {
        int pronto[2];
        ASSERT_EQ(pipe(pronto), 0);
        const pid_t filho = fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            PlanilhaXlsx::SempreComNome(true);
            PlanilhaXlsx p(Destino());
            p.AdicionaPasta();
            p.PoeCelula(1, 1, "'0012");
            const char c = Conteudo(pasta.path()).size() == 1 ? '1' : '0';
            if (write(pronto[1], &c, 1) != 1) _exit(3);
            for (;;)
                pause();
        }
        close(pronto[1]);
        char c = 0;
        ASSERT_EQ(read(pronto[0], &c, 1), 1);
        close(pronto[0]);
        EXPECT_EQ(c, '1'); // the hidden file was there
        kill(filho, sinal);
        int estado = 0;
        ASSERT_EQ(waitpid(filho, &estado, 0), filho);
        EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == sinal) << sinal;
        EXPECT_TRUE(Conteudo(pasta.path()).empty()) << sinal;
    }
}

// Replacing a workbook keeps its permissions; the longest legal name is taken; a name that is a folder,
// or ends as one, is refused before anything is written.
TEST_F(PlanilhaXlsxTest, NamesAndPermissionsOfTheDestination) {
    for (const bool comNome : {false, true}) {
        PlanilhaXlsx::SempreComNome(comNome);
        { std::ofstream(Destino("privada.xlsx")) << "antiga"; }
        ASSERT_EQ(chmod(Destino("privada.xlsx").c_str(), 0600), 0);
        std::string longo(250, 'n');
        longo += ".xlsx";
        for (const std::string& nome : {std::string("privada.xlsx"), longo}) {
            PlanilhaXlsx p(Destino(nome));
            p.AdicionaPasta();
            p.PoeCelula(1, 1, "novo");
            p.SalvaComo(Destino(nome));
        }
        struct stat st {};
        ASSERT_EQ(::stat(Destino("privada.xlsx").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(Conteudo(pasta.path()), (std::vector<std::string>{longo, "privada.xlsx"}));
        std::filesystem::remove(Destino(longo));
        std::filesystem::remove(Destino("privada.xlsx"));
    }
    PlanilhaXlsx::SempreComNome(false);
    std::filesystem::create_directory(Destino("sub"));
    for (const std::string& destino :
         {pasta.path() + "/", Destino("."), Destino(".."), Destino("sub"), Destino("sub/")}) {
        PlanilhaXlsx p(destino);
        try {
            p.AdicionaPasta();
            ADD_FAILURE() << destino << " was taken as a workbook's name";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("É uma pasta"), std::string::npos) << e.what();
        }
        EXPECT_EQ(Conteudo(pasta.path()), std::vector<std::string>{"sub"});
        EXPECT_TRUE(std::filesystem::is_empty(Destino("sub")));
    }
}

TEST_F(PlanilhaXlsxTest, RowsPastTheLastOfASheetAreRefused) {
    PlanilhaXlsx p(Destino());
    p.AdicionaPasta();
    p.PoeCelula(kLinhasPorPlanilha, 1, "'ultima");
    EXPECT_THROW(p.PoeCelula(kLinhasPorPlanilha + 1, 1, "'uma a mais"), Error);
}

// Each way a save can fail: the system's reason in the message, and no file, whole or half.
TEST_F(PlanilhaXlsxTest, AFailedSaveReportsWhyAndLeavesNothing) {
    {
        // A folder that takes the name while the workbook is written.
        PlanilhaXlsx p(Destino("pasta.xlsx"));
        p.AdicionaPasta();
        p.PoeCelula(1, 1, "x");
        std::filesystem::create_directory(Destino("pasta.xlsx"));
        try {
            p.SalvaComo(Destino("pasta.xlsx"));
            ADD_FAILURE() << "a folder took the workbook's name";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("É uma pasta"), std::string::npos) << e.what();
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
            EXPECT_NE(std::string(e.what()).find("Arquivo ou pasta inexistente"), std::string::npos)
                << e.what();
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
