// morvane-cli on a folder of a network share whose server went away: every command says so in one
// line naming the folder, exits with status 2 and never waits.
#include "tests/support/ComandoEmTeste.h"

#include "cli/ListaDeCheques.h"
#include "tests/support/SimulatedShare.h"
#include <filesystem>
#include <sstream>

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

} // namespace
