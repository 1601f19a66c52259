// morvane-cli importar, the real program: its input read once whatever it is (a file, standard input,
// a pipe given by name, a process substitution), and a register left sound by an import killed half way.
#include "tests/support/BandaNumerada.h"
#include "tests/support/ComandoEmTeste.h"
#include "tests/support/ProgramaFilho.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

const std::string kProgramaImportar = MORVANE_BINARY_DIR "/cli/morvane-cli";

class ImportarEntrada : public ComandoEmTeste {
protected:
    // The exit status of a shell command (bash, for its process substitution), its output in `saida`.
    int Shell(const std::string& comando, std::string& saida) {
        const std::string arquivo = Arquivo("saida.txt");
        const int status = std::system(("bash -c '" + comando + "' > '" + arquivo + "' 2>&1").c_str());
        std::ifstream f(arquivo);
        saida.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        std::filesystem::remove(arquivo);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // `linhas` rows of bands "I<n>", with values and dates that repeat.
    std::string Csv(int linhas) {
        const std::string caminho = Arquivo("entrada.csv");
        std::ofstream f(caminho);
        f << "CMC7,BANCO,VALOR,DEPOSITO\n";
        for (int i = 0; i < linhas; ++i)
            f << 'I' << i << ',' << 1 + i % 400 << ',' << i % 1000 << ".5,2024-03-" << 10 + i % 18 << '\n';
        return caminho;
    }
};

TEST_F(ImportarEntrada, EveryKindOfInputIsReadOnce) {
    const std::string csv = Csv(50);
    const std::string cli = "\"" + kProgramaImportar + "\" --pasta \"" + pasta.path() + "\" importar";
    const struct {
        const char* que;
        std::string comando;
    } casos[] = {
        {"a file", cli + " \"" + csv + "\""},
        {"standard input from a pipe", "cat \"" + csv + "\" | " + cli},
        {"a process substitution", cli + " <(cat \"" + csv + "\")"},
        {"a named pipe", "mkfifo \"" + Arquivo("fifo") + "\" && { cat \"" + csv + "\" > \"" +
                             Arquivo("fifo") + "\" & " + cli + " \"" + Arquivo("fifo") + "\"; }"},
    };
    int importadas = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        std::string saida;
        EXPECT_EQ(Shell(c.comando, saida), SaidaOk) << saida;
        EXPECT_EQ(saida, "importadas: 50 linhas\n");
        importadas += 50;
        const Resultado v = Executa({"verificar"});
        EXPECT_EQ(v.codigo, SaidaOk) << v.out;
        EXPECT_NE(v.out.find("Cheques.dbf: " + std::to_string(importadas) + " linhas"), std::string::npos)
            << v.out;
    }
    // A bad record in a pipe is told, and nothing imported, as for a file.
    std::string saida;
    EXPECT_EQ(Shell(cli + " <(printf \"CMC7,VALOR\\nX,abc\\n\")", saida), SaidaInvalida) << saida;
    EXPECT_NE(saida.find("linha 2: VALOR inválido: abc"), std::string::npos) << saida;
    EXPECT_NE(saida.find("nada foi importado"), std::string::npos) << saida;
}

// Killed with SIGKILL while it writes rows or tags: the next opening mends what it left, every row in
// the file is in every order, and recording goes on.
TEST_F(ImportarEntrada, AnImportKilledHalfWayLeavesASoundRegister) {
    ASSERT_EQ(Executa({"gravar", "--banda", morvane::testing::BandaNumerada(1, 7), "--valor", "1"}).codigo,
              SaidaOk);
    const std::string csv = Csv(200000);
    const int entrada = ::open("/dev/null", O_RDONLY);
    const pid_t pid = morvane::testing::IniciaPrograma(
        {kProgramaImportar, "--pasta", pasta.path(), "importar", csv}, entrada, Arquivo("erros.txt"));
    ::close(entrada);
    ASSERT_GT(pid, 0);
    // Once some of its rows are in the file.
    const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (std::filesystem::file_size(Arquivo("Cheques.dbf"), ec) < (8u << 20) &&
           std::chrono::steady_clock::now() < ate)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before the kill";

    const Resultado g = Executa({"gravar", "--banda", morvane::testing::BandaNumerada(2, 7), "--valor", "2"});
    EXPECT_EQ(g.codigo, SaidaOk) << g.err;
    const Resultado v = Executa({"verificar"});
    EXPECT_EQ(v.codigo, SaidaOk) << v.out;
    const std::string lista = Lista("NENHUMA");
    const long linhas = std::count(lista.begin(), lista.end(), '\n') - 1;
    EXPECT_GE(linhas, 2);
    for (const char* ordem : {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR"}) {
        const std::string l = Lista(ordem);
        EXPECT_EQ(std::count(l.begin(), l.end(), '\n') - 1, linhas) << ordem;
    }
}

} // namespace
