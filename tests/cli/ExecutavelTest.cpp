// The real program, started as a user would: arguments, standard input, exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kPrograma = MORVANE_BINARY_DIR "/cli/morvane-cli";
const std::string kBanda = "<00123451<0180001235>500000123455:";

class Executavel : public testing::Test {
protected:
    void SetUp() override {
        char modelo[] = "/tmp/morvane-cli-XXXXXX";
        ASSERT_NE(mkdtemp(modelo), nullptr);
        pasta_ = modelo;
    }
    void TearDown() override { std::system(("rm -rf '" + pasta_ + "'").c_str()); }

    std::string Caminho(const std::string& nome) const { return pasta_ + "/" + nome; }

    static std::string Le(const std::string& caminho) {
        std::ifstream f(caminho, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Runs the program through the shell with its output and errors in files.
    int Roda(const std::string& argumentos, const std::string& redirecionaEntrada = "< /dev/null") {
        const std::string linha = "'" + kPrograma + "' " + argumentos + " " + redirecionaEntrada + " > '" +
                                  Caminho("out") + "' 2> '" + Caminho("err") + "'";
        const int status = std::system(linha.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << linha;
        return WEXITSTATUS(status);
    }

    std::string pasta_;
};

} // namespace

TEST_F(Executavel, ValidatesArgumentsAndStandardInput) {
    EXPECT_EQ(Roda("validar '" + kBanda + "'"), 0);
    EXPECT_EQ(Le(Caminho("out")), "banda,valida,compe,banco,agencia,c1,conta,c2,cheque,c3,nome_banco\n" +
                                      kBanda +
                                      ",sim,018,001,2345,8,0000012345,5,000123,6,BCO DO BRASIL S.A.\n");
    EXPECT_EQ(Le(Caminho("err")), "");

    {
        std::ofstream entrada(Caminho("bandas.txt"), std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            entrada << kBanda << "\r\n";
        entrada << "x,y"; // last line, no newline, needs quoting
    }
    EXPECT_EQ(Roda("validar", "< '" + Caminho("bandas.txt") + "'"), 1);
    const std::string saida = Le(Caminho("out"));
    EXPECT_EQ(std::count(saida.begin(), saida.end(), '\n'), 5002);
    EXPECT_TRUE(saida.ends_with("\n\"x,y\",nao,,,,,,,,,\n"));
}

TEST_F(Executavel, UsageAndReadErrorsExitWith2) {
    EXPECT_EQ(Roda("validar --nada"), 2);
    EXPECT_EQ(Le(Caminho("err")), "morvane-cli: opção desconhecida: --nada (veja morvane-cli --help)\n");
    EXPECT_EQ(Roda("validar", "< '" + pasta_ + "'"), 2); // a folder is no input
    EXPECT_TRUE(Le(Caminho("err")).starts_with("morvane-cli: erro ao ler a entrada: ")) << Le(Caminho("err"));
    EXPECT_EQ(Roda("--help"), 0);
    EXPECT_TRUE(Le(Caminho("out")).starts_with("Uso: morvane-cli"));
}

// The slip is drawn by Qt, which the command starts on its own offscreen platform: no display is
// needed, whatever the environment names (a terminal, a scheduled job), and Qt's notes stay off the
// error output.
TEST_F(Executavel, TheSlipNeedsNoDisplay) {
    {
        std::ofstream csv(Caminho("cheques.csv"), std::ios::binary);
        csv << "CMC7,BANCO,VALOR,DEPOSITO,EMITENTE\na,001,1.5,2024-03-15,Sıla ƒ ■ ─\n";
    }
    ASSERT_EQ(Roda("--pasta '" + pasta_ + "' importar '" + Caminho("cheques.csv") + "'"), 0);
    for (const std::string ambiente :
         {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR",
          "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb"}) {
        SCOPED_TRACE(ambiente);
        std::remove(Caminho("b.pdf").c_str());
        const std::string linha = ambiente + " '" + kPrograma + "' --pasta '" + pasta_ +
                                  "' bordero --dia 2024-03-15 --saida '" + Caminho("b.pdf") + "' > '" +
                                  Caminho("out") + "' 2> '" + Caminho("err") + "'";
        const int status = std::system(linha.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << Le(Caminho("err"));
        EXPECT_EQ(Le(Caminho("err")), "");
        EXPECT_EQ(Le(Caminho("b.pdf")).substr(0, 5), "%PDF-");
    }
}
