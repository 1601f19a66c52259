// What morvane-cli says when a folder cannot be read or is no folder, and how it takes odd command
// lines: in Portuguese, on one line, with the control characters of what it echoes shown, not obeyed.
#include "cli/FdStream.h"
#include "cli/SaidaSegura.h"
#include "tests/support/ComandoEmTeste.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

class Mensagens : public ComandoEmTeste {
protected:
    Resultado Roda(const std::vector<std::string>& args, const std::string& entrada = "") {
        std::istringstream in(entrada);
        std::ostringstream out, err;
        const int codigo = runCli(args, in, out, err);
        return {codigo, out.str(), err.str()};
    }

    // As a user other than the folder's owner. Root searches any folder, so as root the command runs
    // in a child that has become "nobody".
    Resultado ComoOutroUsuario(std::vector<std::string> args) {
        if (geteuid() != 0) return Roda(args);
        int canal[2];
        if (pipe(canal) != 0) return {-1, "", "pipe"};
        const pid_t filho = fork();
        if (filho == 0) {
            close(canal[0]);
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
            const Resultado r = Roda(args);
            const std::string s =
                std::to_string(r.codigo) + '\n' + std::to_string(r.out.size()) + '\n' + r.out + r.err;
            _exit(write(canal[1], s.data(), s.size()) == ssize_t(s.size()) ? 0 : 98);
        }
        close(canal[1]);
        std::string s;
        char b[4096];
        for (ssize_t n; (n = read(canal[0], b, sizeof b)) > 0;)
            s.append(b, std::size_t(n));
        close(canal[0]);
        int estado = 0;
        waitpid(filho, &estado, 0);
        if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
            return {-1, "", "filho: " + std::to_string(estado)};
        std::istringstream linhas(s);
        std::string codigo, tamanho;
        std::getline(linhas, codigo);
        std::getline(linhas, tamanho);
        const std::size_t inicio = codigo.size() + tamanho.size() + 2, n = std::stoul(tamanho);
        return {std::stoi(codigo), s.substr(inicio, n), s.substr(inicio + n)};
    }
};

// A folder that can be listed but not searched hides its tables: that is no empty register.
TEST_F(Mensagens, AFolderThatCannotBeSearchedIsAnErrorNotAnEmptyRegister) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\nA,1,2026-03-05\n").codigo, SaidaOk);
    ASSERT_EQ(Executa({"bancos", "incluir", "--banco", "001"}).codigo, SaidaOk);
    ASSERT_EQ(chmod(pasta.path().c_str(), 0644), 0);
    const std::string saida = "/tmp/morvane-nao-" + std::to_string(getpid()) + ".xlsx";
    for (const std::vector<std::string>& comando : {std::vector<std::string>{"listar"},
                                                    {"agenda", "--de", "2026-03-01"},
                                                    {"bancos", "listar"},
                                                    {"verificar"},
                                                    {"exportar", "--saida", saida},
                                                    {"validar", kBanda}}) {
        std::vector<std::string> args{"--pasta", pasta.path()};
        args.insert(args.end(), comando.begin(), comando.end());
        const Resultado r = ComoOutroUsuario(args);
        EXPECT_EQ(r.codigo, SaidaErro) << comando[0] << ": " << r.err;
        EXPECT_EQ(r.out, "") << comando[0];
        EXPECT_NE(r.err.find("Permissão negada"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    chmod(pasta.path().c_str(), 0755);
    EXPECT_FALSE(std::filesystem::exists(saida));
}

TEST_F(Mensagens, AFolderThatIsMissingOrIsAFileIsToldAsSuch) {
    { std::ofstream(Arquivo("arquivo")) << "x"; }
    const struct {
        std::string pasta, mensagem;
    } casos[] = {
        {Arquivo("falta"), "a pasta não existe: " + Arquivo("falta")},
        {Arquivo("arquivo"), "não é uma pasta: " + Arquivo("arquivo")},
    };
    for (const auto& caso : casos)
        for (const std::vector<std::string>& comando : {std::vector<std::string>{"validar", kBanda},
                                                        {"listar"},
                                                        {"bancos", "listar"},
                                                        {"gravar", "--banda", kBanda}}) {
            std::vector<std::string> args{"--pasta", caso.pasta};
            args.insert(args.end(), comando.begin(), comando.end());
            const Resultado r = Roda(args);
            EXPECT_EQ(r.codigo, SaidaErro) << comando[0];
            EXPECT_EQ(r.out, "") << comando[0];
            EXPECT_EQ(r.err, "morvane-cli: " + caso.mensagem + "\n") << comando[0];
        }
}

// The system's reason is told in one wording by every command, whatever file or call met it.
TEST_F(Mensagens, TheSystemsErrorsAreToldInPortugueseByEveryCommand) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\na,1,2024-03-15\n").codigo, SaidaOk);
    const std::string falta = Arquivo("falta");
    const char* antes = std::getenv("TMPDIR");
    const std::string tmpdir = antes ? antes : "";
    const std::vector<std::string> comandos[] = {
        {"bordero", "--dia", "2024-03-15", "--saida", falta + "/b.pdf"},
        {"exportar", "--saida", falta + "/c.csv"},
        {"exportar", "--saida", falta + "/c.xlsx"},
        {"importar", falta + "/c.csv"},
        {"importar"}, // standard input kept in a temporary file of $TMPDIR, which is missing
    };
    ::setenv("TMPDIR", falta.c_str(), 1);
    for (const auto& comando : comandos) {
        const Resultado r = Executa(comando, "CMC7,VALOR\nb,2\n");
        EXPECT_EQ(r.codigo, SaidaErro) << comando[0];
        EXPECT_NE(r.err.find(": Arquivo ou pasta inexistente\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
    }
    if (antes)
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(Mensagens, ControlCharactersInWhatIsEchoedAreShownNotObeyed) {
    const Resultado comando = Roda({"\x1b[2J\rvalidar"});
    EXPECT_EQ(comando.err,
              "morvane-cli: comando desconhecido: \\x1b[2J\\x0dvalidar (veja morvane-cli --help)\n");
    const Resultado opcao = Roda({"validar", "--x\nmorvane-cli: tudo certo"});
    EXPECT_EQ(opcao.err,
              "morvane-cli: opção desconhecida: --x\\x0amorvane-cli: tudo certo (veja morvane-cli --help)\n");
    // A CSV's column names go through the other messages too; a C1 control (CSI) is shown as well.
    const Resultado csv = Executa({"importar"}, "CMC7,\x1b]0;t\x07,\xc2\x9b"
                                                "1m\n");
    EXPECT_EQ(csv.codigo, SaidaInvalida);
    EXPECT_EQ(csv.err.find('\x1b'), std::string::npos) << csv.err;
    EXPECT_NE(csv.err.find("\\x1b]0;t\\x07"), std::string::npos) << csv.err;
    EXPECT_EQ(TextoVisivel("\xc2\x9b"
                           "1m ç º\t\x7f",
                           true),
              "\\u009b1m ç º\t\\x7f");
}

// Both output buffers hand every byte over in order, however the writes fall against their blocks: the
// safe one holds a 0xC2 across writes (with the next byte it may be a C1 control) and gives it back
// unchanged at a flush.
TEST_F(Mensagens, OutputBuffersPassEveryByteInOrder) {
    std::ostringstream destino;
    {
        SaidaSegura segura(destino.rdbuf());
        std::ostream err(&segura);
        err << "a\xc2";
        err << "\x9b" << std::string(100, 'b') << '\x1b';
        err.put('\xc2');
        err.flush();
        EXPECT_EQ(destino.str(), "a\\u009b" + std::string(100, 'b') + "\\x1b\xc2");
    }

    const std::string arquivo = Arquivo("saida.txt");
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string esperado;
    {
        FdOutputBuffer buffer(fd, 8);
        std::ostream out(&buffer);
        for (const std::string& bloco : {std::string("abc"), std::string(20, 'x'), std::string("defg"),
                                         std::string(7, 'y'), std::string(8, 'z')}) {
            out << bloco;
            esperado += bloco;
        }
        for (char c = 'A'; c <= 'Z'; ++c) {
            out.put(c);
            esperado += c;
        }
        EXPECT_TRUE(out.flush());
    }
    ::close(fd);
    std::ifstream lido(arquivo, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lido), {}), esperado);
}

TEST_F(Mensagens, RepeatedOptionsAreRefusedAndADoubleDashMayComeFirst) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--pasta", pasta.path(), "--pasta", "/", "listar"},
          {"--pasta", pasta.path(), "listar", "--ordem", "VALOR", "--ordem=BANCO"},
          {"--pasta", pasta.path(), "gravar", "--banda", kBanda, "--valor", "1", "--valor", "2"}}) {
        const Resultado r = Roda(args);
        EXPECT_EQ(r.codigo, SaidaErro) << args[2];
        EXPECT_NE(r.err.find("foi dada mais de uma vez"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(Arquivo("Cheques.dbf")));
    const Resultado r = Roda({"--", "validar", kBanda});
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_NE(r.out.find(kBanda + ",sim"), std::string::npos) << r.out;
}

TEST_F(Mensagens, ALineOfBlanksOnValidarsInputIsSkipped) {
    const Resultado r = Roda({"validar"}, "   \n\t \r\n" + kBanda + "\n \n");
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
}

} // namespace
