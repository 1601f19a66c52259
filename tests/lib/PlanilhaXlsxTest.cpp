// The .xlsx writer alone: the file an independent reader finds, and that no way of failing leaves a
// file behind.
#include "lib/PlanilhaXlsx.h"
#include "lib/ArquivoNovo.h"
#include "lib/Errors.h"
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
using morvane::data::testing::namesIn;
using morvane::data::testing::TempFolder;
using morvane::testing::LePlanilha;

namespace {

Celula T(std::string_view texto) {
    return Celula::DeTexto(texto);
}
Celula N(double numero) {
    return Celula::DeNumero(numero);
}
Celula D(int ano, unsigned mes, unsigned dia) {
    return Celula::DeData(std::chrono::year(ano) / mes / dia);
}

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

class PlanilhaXlsxTest : public ::testing::Test {
protected:
    TempFolder pasta;
    std::string Destino(const std::string& nome = "saida.xlsx") const { return pasta.file(nome); }
};

TEST_F(PlanilhaXlsxTest, AnIndependentReaderFindsTheTypedCellsAndColumnsWiderThanTheirTexts) {
    {
        PlanilhaXlsx p(Destino());
        p.Cabecalho({"AGENCIA", "VALOR", "DEPOSITO", "EMITENTE", "VAZIA", "EM REAIS"});
        p.Linha({T("0012"), N(12.5), D(2026, 3, 5), T("=1+1"), T(""), Celula::DeNumero(1234567.5, 2)});
        p.Linha({Celula(), Celula(), Celula(), T("Emitente de nome bem comprido, Ção"), Celula(),
                 Celula::DeNumero(-0.125, 2)});
        p.Termina();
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
    EXPECT_EQ(lida["B2"].formato, "General");
    // A number shown with two decimals keeps every digit it has.
    EXPECT_EQ(lida["F2"].tipo, "n");
    EXPECT_EQ(lida["F2"].formato, "#,##0.00");
    EXPECT_EQ(lida["F2"].valor, "1234567.5");
    EXPECT_EQ(lida["F3"].formato, "#,##0.00");
    EXPECT_EQ(lida["F3"].valor, "-0.125");
    // Each fitted column is wider than its widest text (in characters); the one with nothing but its
    // header too.
    const std::pair<const char*, double> maisLargas[] = {{"A", 7},  {"B", 5}, {"C", 10},
                                                         {"D", 34}, {"E", 5}, {"F", 12}};
    for (const auto& [coluna, texto] : maisLargas) {
        ASSERT_TRUE(lida.larguras.count(coluna)) << coluna;
        EXPECT_GT(lida.larguras.at(coluna), texto) << coluna;
    }
    EXPECT_EQ(namesIn(pasta.path()), std::vector<std::string>{"saida.xlsx"});
}

// What the sheet shows is what was given: control characters (NUL too, which used to end the text),
// texts that look like the format's own escapes, dates the sheets' day count gets wrong, and numbers in
// their shortest text.
TEST_F(PlanilhaXlsxTest, EveryCharacterDateAndNumberReadsBackAsGiven) {
    using namespace std::string_literals;
    const struct {
        Celula dado;
        const char* tipo;
        std::string lido;
    } casos[] = {
        {T("=A1\0B"s), "s", "=A1\\x00B"},
        {T("\x01\x02\x1f"s), "s", "\\x01\\x02\\x1f"},
        {T("a\tb\nc\rd\x1b[31m"s), "s", "a\\x09b\\x0ac\\x0dd\\x1b[31m"},
        {T("_X0041_ _x005F_ _x00e9_"s), "s", "_X0041_ _x005F_ _x00e9_"},
        {T("_x0041_ \x7f"s), "s", "_x0041_ \x7f"},
        {T("_x12_ __x0041__"s), "s", "_x12_ __x0041__"},
        {D(1899, 5, 3), "s", "03/05/1899"}, // the text the column shows for dates
        {D(1900, 1, 1), "s", "01/01/1900"},
        {D(1900, 2, 28), "s", "28/02/1900"},
        {D(1900, 3, 1), "d", "1900-03-01"},
        {N(99999999999.99), "n", "99999999999.99"},
        {N(0.1), "n", "0.1"},
        {N(-1234567.89), "n", "-1234567.89"},
        {N(123456789012345), "n", "123456789012345"},
    };
    {
        PlanilhaXlsx p(Destino());
        for (const auto& caso : casos)
            p.Linha({caso.dado});
        p.Termina();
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

TEST_F(PlanilhaXlsxTest, SavingReplacesAnOldFileWhole) {
    { std::ofstream(Destino()) << "antigo"; }
    PlanilhaXlsx p(Destino());
    p.Cabecalho({"novo"});
    EXPECT_EQ(std::filesystem::file_size(Destino()), 6u); // the old one until the new one is whole
    p.Termina();
    EXPECT_EQ(LePlanilha(Destino())["A1"].valor, "novo");
    EXPECT_EQ(namesIn(pasta.path()), std::vector<std::string>{"saida.xlsx"});
    // The permissions of any new file, not the temporary file's private ones.
    struct stat st {};
    ASSERT_EQ(::stat(Destino().c_str(), &st), 0);
    const mode_t mascara = umask(022);
    umask(mascara);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mascara);
}

TEST_F(PlanilhaXlsxTest, AWorkbookNeverSavedLeavesNothing) {
    for (const bool comNome : {false, true}) {
        ArquivoNovo::SempreComNome(comNome);
        {
            PlanilhaXlsx p(Destino());
            for (std::uint32_t l = 1; l <= 2000; ++l)
                p.Linha({T("0012")});
            // Without a name while it is written, where the file system allows it.
            EXPECT_EQ(namesIn(pasta.path()).size(), comNome ? 1u : 0u);
        }
        EXPECT_TRUE(namesIn(pasta.path()).empty());
        const std::size_t abertos = namesIn("/proc/self/fd").size();
        for (int i = 0; i < 20; ++i) {
            {
                PlanilhaXlsx p(Destino());
                p.Cabecalho({"x"});
                p.Linha({T("y")});
            }
            EXPECT_TRUE(namesIn(pasta.path()).empty());
        }
        EXPECT_EQ(namesIn("/proc/self/fd").size(), abertos); // nor any file left open
    }
    ArquivoNovo::SempreComNome(false);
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
            ArquivoNovo::SempreComNome(true);
            PlanilhaXlsx p(Destino());
            p.Linha({T("0012")});
            const char c = namesIn(pasta.path()).size() == 1 ? '1' : '0';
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
        EXPECT_TRUE(namesIn(pasta.path()).empty()) << sinal;
    }
}

// Replacing a workbook keeps its permissions; the longest legal name is taken; a name that is a folder,
// or ends as one, is refused before anything is written.
TEST_F(PlanilhaXlsxTest, NamesAndPermissionsOfTheDestination) {
    for (const bool comNome : {false, true}) {
        ArquivoNovo::SempreComNome(comNome);
        { std::ofstream(Destino("privada.xlsx")) << "antiga"; }
        ASSERT_EQ(chmod(Destino("privada.xlsx").c_str(), 0600), 0);
        std::string longo(250, 'n');
        longo += ".xlsx";
        for (const std::string& nome : {std::string("privada.xlsx"), longo}) {
            PlanilhaXlsx p(Destino(nome));
            p.Cabecalho({"novo"});
            p.Termina();
        }
        struct stat st {};
        ASSERT_EQ(::stat(Destino("privada.xlsx").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(namesIn(pasta.path()), (std::vector<std::string>{longo, "privada.xlsx"}));
        std::filesystem::remove(Destino(longo));
        std::filesystem::remove(Destino("privada.xlsx"));
    }
    ArquivoNovo::SempreComNome(false);
    std::filesystem::create_directory(Destino("sub"));
    for (const std::string& destino :
         {pasta.path() + "/", Destino("."), Destino(".."), Destino("sub"), Destino("sub/")}) {
        try {
            PlanilhaXlsx p(destino);
            ADD_FAILURE() << destino << " was taken as a workbook's name";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("É uma pasta"), std::string::npos) << e.what();
        }
        EXPECT_EQ(namesIn(pasta.path()), std::vector<std::string>{"sub"});
        EXPECT_TRUE(std::filesystem::is_empty(Destino("sub")));
    }
}

TEST_F(PlanilhaXlsxTest, RowsPastTheLastOfASheetAreRefused) {
    PlanilhaXlsx p(Destino());
    EXPECT_EQ(p.LinhasQueCabem(), kLinhasPorPlanilha - 1);
    p.Cabecalho({"CMC7"});
    for (std::uint32_t l = 2; l < kLinhasPorPlanilha; ++l)
        p.Linha({});
    p.Linha({T("ultima")});
    EXPECT_THROW(p.Linha({T("uma a mais")}), Error);
}

// Each way a save can fail: the system's reason in the message, and no file, whole or half.
TEST_F(PlanilhaXlsxTest, AFailedSaveReportsWhyAndLeavesNothing) {
    {
        // A folder that takes the name while the workbook is written.
        PlanilhaXlsx p(Destino("pasta.xlsx"));
        p.Cabecalho({"x"});
        std::filesystem::create_directory(Destino("pasta.xlsx"));
        try {
            p.Termina();
            ADD_FAILURE() << "a folder took the workbook's name";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("É uma pasta"), std::string::npos) << e.what();
        }
        EXPECT_EQ(namesIn(pasta.path()), std::vector<std::string>{"pasta.xlsx"});
        EXPECT_TRUE(std::filesystem::is_empty(Destino("pasta.xlsx")));
    }
    {
        try {
            PlanilhaXlsx p(Destino("falta/saida.xlsx"));
            ADD_FAILURE() << "a missing folder took the workbook";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Arquivo ou pasta inexistente"), std::string::npos)
                << e.what();
        }
    }
    {
        // A disk that fills up: no file may grow past a few kilobytes while the workbook is finished.
        PlanilhaXlsx p(Destino("cheia.xlsx"));
        for (std::uint32_t l = 1; l <= 5000; ++l)
            p.Linha({T(std::to_string(l * 7919u).append(" texto que não se repete"))});
        rlimit antes{};
        getrlimit(RLIMIT_FSIZE, &antes);
        rlimit limite = antes;
        limite.rlim_cur = 8192;
        const auto sinal = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limite);
        bool falhou = false;
        try {
            p.Termina();
        } catch (const Error&) {
            falhou = true;
        }
        setrlimit(RLIMIT_FSIZE, &antes);
        std::signal(SIGXFSZ, sinal);
        EXPECT_TRUE(falhou);
        EXPECT_EQ(namesIn(pasta.path()), std::vector<std::string>{"pasta.xlsx"});
    }
}

} // namespace
