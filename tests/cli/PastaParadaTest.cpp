// morvane-cli on a folder whose server hangs: every call to it waits unanswered. The real program,
// with the folder's bound shortened, says so within the bound and ends with status 2, writing
// nothing; a command that is slow on a folder that answers goes on to its end.
#include "tests/support/ComandoEmTeste.h"

#include "tests/support/ProgramaFilho.h"
#include "tests/support/SimulatedShare.h"
#include "tests/support/TravaDeOutraCopia.h"
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string LeTudo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The real program with MORVANE_ESPERA_PASTA_MS set, its input from `entrada` (a descriptor handed
// over), its errors into a file. Killed at the end if it is still there, whatever the test met.
class Programa {
public:
    Programa(std::vector<std::string> args, const std::string& limiteMs, int entrada, std::string erros)
        : erros_(std::move(erros)) {
        args.insert(args.begin(), MORVANE_BINARY_DIR "/cli/morvane-cli");
        pid_ = morvane::testing::IniciaPrograma(std::move(args), entrada, erros_,
                                                {{"MORVANE_ESPERA_PASTA_MS", limiteMs}});
    }
    ~Programa() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool iniciado() const { return pid_ > 0; }
    std::string erros() const { return LeTudo(erros_); }

    // Waits up to `ate` for `texto` on the error output.
    bool disse(const std::string& texto, Clock::time_point ate) const {
        while (erros().find(texto) == std::string::npos) {
            if (Clock::now() >= ate) return false;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return true;
    }
    // The exit status once it ended by `ate`; -1 when it has not (still running, or killed by a signal).
    int fim(Clock::time_point ate) {
        for (;;) {
            int status = 0;
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (pid_ <= 0 || Clock::now() >= ate) return -1;
            std::this_thread::sleep_for(milliseconds(10));
        }
    }

    // A program run with a bound of 1 s on a share hung at `inicio` says `linha` within the bound and a
    // margin for a loaded machine, and nothing else, and ends with status 2: by itself, or, where the
    // system holds it in the folder's call until then, once the share answers again (as it does after).
    void dizETermina(const std::string& linha, Clock::time_point inicio,
                     morvane::testing::SimulatedShare& share) {
        EXPECT_TRUE(disse(linha, inicio + milliseconds(1000 + 4000))) << erros();
        int codigo = fim(Clock::now() + milliseconds(2000));
        if (codigo == -1) {
            share.resume();
            codigo = fim(Clock::now() + milliseconds(10000));
        }
        EXPECT_EQ(codigo, morvane::cli::SaidaErro);
        EXPECT_EQ(erros(), linha);
        share.resume();
    }

private:
    pid_t pid_ = -1;
    std::string erros_;
};

// A pipe for a program's input, written by the test as it goes; both ends closed at the end.
class Tubo {
public:
    Tubo() {
        if (::pipe2(fd_, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
    }
    ~Tubo() {
        soEscrita();
        fecha();
    }
    int saida() const { return fd_[0]; }
    // Once the program has its end.
    void soEscrita() { fechaPonta(0); }
    void escreve(const std::string& texto) {
        EXPECT_EQ(::write(fd_[1], texto.data(), texto.size()), ssize_t(texto.size()));
    }
    void fecha() { fechaPonta(1); }

private:
    void fechaPonta(int i) {
        if (fd_[i] >= 0) ::close(fd_[i]);
        fd_[i] = -1;
    }
    int fd_[2] = {-1, -1};
};

using PastaParada = ComandoEmTeste;

TEST_F(PastaParada, AHungFolderIsToldWithinTheBoundAndEndsWith2WritingNothing) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\nA,1,2024-03-01\nB,2,2024-03-02\n").codigo, SaidaOk);
    const std::string tabela = LeTudo(Arquivo("Cheques.dbf")), indice = LeTudo(Arquivo("Cheques.mdx"));
    morvane::data::testing::TempFolder fora;
    const struct {
        std::vector<std::string> comando;
        std::string entrada;
    } casos[] = {
        {{"listar"}, ""},
        {{"gravar", "--banda", kBanda, "--valor", "5"}, ""},
        {{"gravar"}, "banda,valor\n" + kBanda + ",5\n"},
        {{"importar"}, "CMC7,VALOR,DEPOSITO\nC,3,2024-03-03\n"},
    };
    for (const auto& [comando, texto] : casos) {
        std::ofstream(fora.file("entrada.csv")) << texto;
        SCOPED_TRACE(comando.size() > 1 ? comando.front() + " " + comando[1] : comando.front());
        morvane::testing::SimulatedShare share(pasta.path());
        if (!share.mounted()) GTEST_SKIP() << share.whyNot();
        std::vector<std::string> args = {"--pasta", share.path()};
        args.insert(args.end(), comando.begin(), comando.end());
        share.hang();
        // Resumed on every way out of this scope, before the program is killed and the share goes.
        struct Retoma {
            morvane::testing::SimulatedShare& s;
            ~Retoma() { s.resume(); }
        } retoma{share};
        const int entrada = ::open(fora.file("entrada.csv").c_str(), O_RDONLY | O_CLOEXEC);
        Programa programa(args, "1000", entrada, fora.file("erros.txt"));
        ::close(entrada);
        ASSERT_TRUE(programa.iniciado());
        const auto inicio = Clock::now();
        const std::string linha =
            "morvane-cli: a pasta não responde: " + share.path() +
            " (o servidor da partilha de rede não respondeu a tempo); nada foi gravado; "
            "o comando termina agora, ou assim que a pasta responder, se o sistema o "
            "prender até lá\n";
        programa.dizETermina(linha, inicio, share);
        std::this_thread::sleep_for(milliseconds(100)); // any request still on its way is answered
        EXPECT_EQ(LeTudo(Arquivo("Cheques.dbf")), tabela);
        EXPECT_EQ(LeTudo(Arquivo("Cheques.mdx")), indice);
    }
}

// A command that takes far longer than the bound on a folder that answers is slow, not stuck: cheques
// fed one by one through a slow pipe, a look at the folder every few milliseconds all along.
TEST_F(PastaParada, ASlowCommandOnAFolderThatAnswersGoesOn) {
    morvane::testing::SimulatedShare share(pasta.path());
    if (!share.mounted()) GTEST_SKIP() << share.whyNot();
    morvane::data::testing::TempFolder fora;
    Tubo tubo;
    Programa programa({"--pasta", share.path(), "gravar"}, "200", tubo.saida(), fora.file("erros.txt"));
    tubo.soEscrita();
    ASSERT_TRUE(programa.iniciado());
    const auto escreve = [&](const std::string& texto) { tubo.escreve(texto); };
    escreve("banda,valor\n");
    const auto inicio = Clock::now();
    for (int i = 1; i <= 8; ++i) {
        std::this_thread::sleep_for(milliseconds(150));
        escreve(BandaDoCheque(i) + "," + std::to_string(i) + "\n");
    }
    tubo.fecha();
    EXPECT_EQ(programa.fim(Clock::now() + milliseconds(20000)), SaidaOk) << programa.erros();
    EXPECT_GT(Clock::now() - inicio, milliseconds(1000)); // five times the bound at least
    EXPECT_EQ(programa.erros(), "");
    EXPECT_EQ(Registro()->recordCount(), 8u);
}

} // namespace

namespace {

// A wait for another copy's lock is bounded and said by itself; the folder answers all along, so the
// command waits and records.
TEST_F(PastaParada, ALockWaitOnAFolderThatAnswersGoesOn) {
    ASSERT_EQ(Executa({"gravar", "--banda", BandaDoCheque(1)}).codigo, SaidaOk);
    morvane::testing::SimulatedShare share(pasta.path());
    if (!share.mounted()) GTEST_SKIP() << share.whyNot();
    morvane::data::testing::TempFolder fora;
    const int entrada = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::optional<Programa> programa;
    {
        // The writers' turn, let go after 1.5 s.
        const morvane::data::testing::TravaDeOutraCopia trava(share.file("Cheques.dbf"), 0xF0000000, 1500);
        programa.emplace(
            std::vector<std::string>{"--pasta", share.path(), "gravar", "--banda", BandaDoCheque(2)}, "200",
            entrada, fora.file("erros.txt"));
        ::close(entrada);
        ASSERT_TRUE(programa->iniciado());
        EXPECT_TRUE(
            programa->disse("Esperando outra cópia do Morvane liberar", Clock::now() + milliseconds(5000)))
            << programa->erros();
    }
    EXPECT_EQ(programa->fim(Clock::now() + milliseconds(20000)), SaidaOk) << programa->erros();
    EXPECT_EQ(programa->erros().find("não responde"), std::string::npos) << programa->erros();
    EXPECT_EQ(Registro()->recordCount(), 2u);
}

// The folder hangs while gravar waits on its input with a cheque already written: the line says that
// cheque stays and that the last recording may have been cut short, not that nothing was written.
TEST_F(PastaParada, AFolderThatHangsAfterARecordingIsNotToldAsNothingWritten) {
    morvane::testing::SimulatedShare share(pasta.path());
    if (!share.mounted()) GTEST_SKIP() << share.whyNot();
    struct Retoma {
        morvane::testing::SimulatedShare& s;
        ~Retoma() { s.resume(); }
    } retoma{share};
    morvane::data::testing::TempFolder fora;
    Tubo tubo;
    Programa programa({"--pasta", share.path(), "gravar"}, "1000", tubo.saida(), fora.file("erros.txt"));
    tubo.soEscrita();
    ASSERT_TRUE(programa.iniciado());
    tubo.escreve("banda,valor\n" + BandaDoCheque(1) + ",1\n");
    // Once the cheque is in the register, read beside the share.
    const auto ate = Clock::now() + milliseconds(10000);
    while (Clock::now() < ate &&
           !(std::filesystem::exists(Arquivo("Cheques.dbf")) && Registro()->recordCount() == 1))
        std::this_thread::sleep_for(milliseconds(20));
    ASSERT_EQ(Registro()->recordCount(), 1u);
    share.hang();
    const auto inicio = Clock::now();
    const std::string linha = "morvane-cli: a pasta não responde: " + share.path() +
                              " (o servidor da partilha de rede não respondeu a tempo); o que já estava "
                              "gravado fica, mas a última gravação pode ter ficado pela metade: confira com "
                              "morvane-cli verificar quando a pasta responder; o comando termina agora, ou "
                              "assim que a pasta responder, se o sistema o prender até lá\n";
    programa.dizETermina(linha, inicio, share);
    EXPECT_EQ(Registro()->recordCount(), 1u);
}

} // namespace
