// morvane-cli on a folder of a network share whose server went away: every command says so in one
// line naming the folder, exits with status 2 and never waits.
#include "tests/support/ComandoEmTeste.h"

#include "cli/ListaDeCheques.h"
#include "tests/support/ProgramaFilho.h"
#include "tests/support/SimulatedShare.h"
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

using Partilha = ComandoEmTeste;

TEST_F(Partilha, AFolderThatStopsAnsweringIsSaidOnceWithStatus2) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\nA,1,2024-03-01\n").codigo, SaidaOk);
    ASSERT_EQ(Executa({"bancos", "incluir", "--banco", "237", "--nome", "Outro", "--razao", "1", "--tamanho",
                       "7", "--dv", "S", "--mesmo-assim"})
                  .codigo,
              SaidaOk);
    morvane::testing::SimulatedShare share(pasta.path());
    if (!share.mounted()) GTEST_SKIP() << share.whyNot();
    share.stopServer();
    const std::string linha =
        "morvane-cli: a pasta não responde: " + share.path() + " (a ligação com a partilha de rede caiu)\n";
    morvane::data::testing::TempFolder saida;
    const std::vector<std::vector<std::string>> comandos = {
        {"listar"},
        {"agenda"},
        {"exportar", "--saida", saida.file("r.xlsx")},
        {"verificar"},
        {"bancos", "listar"},
        {"gravar", "--banda", kBanda},
        {"importar"},
        {"validar", kBanda},
        {"procurar", "a"},
        {"bordero", "--dia", "2024-03-01", "--saida", saida.file("b.pdf")},
    };
    for (std::vector<std::string> args : comandos) {
        SCOPED_TRACE(args.front());
        args.insert(args.begin(), {"--pasta", share.path()});
        std::istringstream in("CMC7\nB\n");
        std::ostringstream out, err;
        EXPECT_EQ(runCli(args, in, out, err), SaidaErro);
        EXPECT_EQ(err.str(), linha);
    }
}

// The server goes away while the command is at work (reading the register, or writing cheque after
// cheque): the program ends within seconds with the same one line and status 2, whatever it was doing.
TEST_F(Partilha, AFolderThatStopsAnsweringInTheMiddleOfACommandIsSaidOnceWithStatus2) {
    std::string csv = "CMC7,VALOR,DEPOSITO,EMITENTE\n";
    for (int i = 0; i < 3000; ++i)
        csv += "banda" + std::to_string(i) + ",1,2024-03-" + std::to_string(10 + i % 18) + ",Emitente\n";
    ASSERT_EQ(Executa({"importar"}, csv).codigo, SaidaOk);
    std::string cheques = "banda,valor\n";
    for (int i = 0; i < 2000; ++i)
        cheques += kBanda + "," + std::to_string(i) + "\n";
    morvane::data::testing::TempFolder fora;
    std::ofstream(fora.file("cheques.csv")) << cheques;
    const std::string programa = MORVANE_BINARY_DIR "/cli/morvane-cli";
    const std::vector<std::vector<std::string>> comandos = {
        {"listar", "--ordem", "VALOR"},
        {"agenda", "--de", "2024-03-01", "--ate", "2024-03-28"},
        {"exportar", "--saida", fora.file("r.xlsx")},
        {"verificar"},
        {"gravar"},
    };
    for (const std::vector<std::string>& comando : comandos) {
        SCOPED_TRACE(comando.front());
        // A slow link, so that every command is still at work when the server goes.
        morvane::testing::SimulatedShare share(pasta.path(), morvane::testing::LinkSettings{2, 1});
        if (!share.mounted()) GTEST_SKIP() << share.whyNot();
        std::vector<std::string> args = {programa, "--pasta", share.path()};
        args.insert(args.end(), comando.begin(), comando.end());
        const std::string erros = fora.file("erros.txt");
        const int entrada = ::open(fora.file("cheques.csv").c_str(), O_RDONLY | O_CLOEXEC);
        const pid_t pid = morvane::testing::IniciaPrograma(args, entrada, erros);
        ::close(entrada);
        ASSERT_GE(pid, 0);
        const auto agora = [] { return std::chrono::steady_clock::now(); };
        // Once it has read something through the share.
        for (const auto ate = agora() + std::chrono::seconds(10);
             share.counters().readBytes < 16384 && agora() < ate;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended before the server went away";
        share.stopServer();
        pid_t fim = 0;
        for (const auto ate = agora() + std::chrono::seconds(20); fim == 0 && agora() < ate;) {
            fim = ::waitpid(pid, &status, WNOHANG);
            if (fim == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fim == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "still waiting 20 s after the server went away";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), SaidaErro);
        std::ifstream f(erros);
        const std::string err((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_NE(
            err.find("a pasta não responde: " + share.path() + " (a ligação com a partilha de rede caiu)\n"),
            std::string::npos)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(Partilha, ASearchReadsTheRegisterAtMostOnce) {
    std::string csv = "CMC7,CONTA,VALOR,DEPOSITO,EMITENTE\n";
    for (int i = 0; i < 20000; ++i)
        csv += "banda" + std::to_string(i) + "," + std::to_string(1000000 + i) + ",1," + "2024-03-" +
               std::to_string(10 + i % 18) + ",Emitente " + std::to_string(i) + "\n";
    ASSERT_EQ(Executa({"importar"}, csv).codigo, SaidaOk);
    const auto tamanho = [&](const char* nome) { return std::filesystem::file_size(Arquivo(nome)); };
    const uint64_t registro = tamanho("Cheques.dbf") + tamanho("Cheques.mdx");
    morvane::testing::SimulatedShare share(pasta.path());
    if (!share.mounted()) GTEST_SKIP() << share.whyNot();
    for (const char* texto : {"Emitente 19999", "ninguém"}) {
        share.resetCounters();
        std::istringstream in;
        std::ostringstream out, err;
        runCli({"--pasta", share.path(), "procurar", texto}, in, out, err);
        EXPECT_EQ(err.str(), "");
        EXPECT_LE(share.counters().readBytes, registro) << texto;
    }

    // A search that answers more rows than it keeps in memory (every row, here) still reads the
    // register once, and writes the rows in the order's sequence as a local one does. Memory for most
    // of them: a second pass would come after reading most of the register.
    const Resultado local = Executa({"procurar", "emitente", "--ordem", "VALOR"});
    ASSERT_EQ(local.codigo, SaidaOk) << local.err;
    LinhaDeComando linha;
    linha.comando = "procurar";
    linha.pasta = share.path();
    linha.opcoes["--ordem"] = "VALOR";
    std::istringstream in;
    std::ostringstream out, err;
    Contexto contexto{linha, in, out, err};
    const morvane::cadastro::CriterioDeProcura todas("emitente");
    share.resetCounters();
    EXPECT_EQ(ListaOsCheques(contexto, &todas, local.out.size() * 9 / 10), 20000);
    EXPECT_LE(share.counters().readBytes, registro);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(out.str() == local.out) << "the rows as a search kept in memory writes them";
}

// importar keeps the band's look-up file current, whether it appends in bulk or row by row: the gravar
// after it reads about what any gravar reads (a page of the file and the rows it names), not the register.
TEST_F(Partilha, TheRecordingAfterAnImportReadsWhatAnyRecordingReads) {
    const auto linhas = [](int de, int quantas) {
        std::string csv = "CMC7,VALOR,DEPOSITO\n";
        for (int i = de; i < de + quantas; ++i)
            csv += "banda" + std::to_string(i) + ",1,2024-03-" + std::to_string(10 + i % 18) + "\n";
        return csv;
    };
    ASSERT_EQ(Executa({"importar"}, linhas(0, 20000)).codigo, SaidaOk);
    ASSERT_EQ(Executa({"gravar", "--banda", kBanda}).codigo, SaidaOk); // makes the look-up file
    const uint64_t tabela = std::filesystem::file_size(Arquivo("Cheques.dbf"));
    morvane::testing::SimulatedShare share(pasta.path());
    if (!share.mounted()) GTEST_SKIP() << share.whyNot();
    const auto executa = [&](std::vector<std::string> args, const std::string& entrada = "") {
        args.insert(args.begin(), {"--pasta", share.path()});
        std::istringstream in(entrada);
        std::ostringstream out, err;
        EXPECT_EQ(runCli(args, in, out, err), SaidaOk) << err.str();
    };
    share.resetCounters();
    executa({"gravar", "--banda", kBanda});
    const uint64_t umaGravacao = share.counters().readBytes;
    // 600 rows join in bulk (a sixty-fourth of the register or more), 10 through the register's rows.
    int de = 20000;
    for (const int quantas : {600, 10}) {
        SCOPED_TRACE(quantas);
        executa({"importar"}, linhas(de, quantas));
        de += quantas;
        share.resetCounters();
        executa({"gravar", "--banda", kBanda});
        EXPECT_LE(share.counters().readBytes, 2 * umaGravacao);
        EXPECT_LT(share.counters().readBytes, tabela / 10);
    }
    EXPECT_EQ(Registro()->recordCount(), uint32_t(de + 1));
}

} // namespace
