// Two machines recording into one register on a file server whose locks work (two mounts of the
// simulated share, files numbered by each mount): one morvane-cli per cheque in a loop on each, as
// two clerks do. Every cheque reported recorded is in the register exactly once, an independent
// dBase reader reads every row, and verificar finds the index sound.
#include "tests/support/BandaNumerada.h"
#include "tests/support/ComandoEmTeste.h"
#include "tests/support/LacoDeGravar.h"
#include "tests/support/SimulatedShare.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::testing::BandaNumerada;
using morvane::testing::SimulatedShare;

namespace {

constexpr int kCheques = 30;

std::vector<std::string> Bandas(int conta) {
    std::vector<std::string> bandas;
    for (int i = 1; i <= kCheques; ++i)
        bandas.push_back(BandaNumerada(i, conta));
    return bandas;
}

class DuasMaquinas : public ComandoEmTeste {
protected:
    std::unique_ptr<SimulatedShare> a, b;
    std::set<std::string> anteriores; // in the register before the machines start

    void SetUp() override {
        // A register to start from, so that neither machine has to create it.
        anteriores.insert(BandaNumerada(0, 99));
        ASSERT_EQ(Executa({"gravar", "--banda", *anteriores.begin(), "--valor", "1"}).codigo, SaidaOk);
        const morvane::testing::LinkSettings link{1000, 0.1, true};
        a = std::make_unique<SimulatedShare>(pasta.path(), link);
        b = std::make_unique<SimulatedShare>(pasta.path(), link);
        if (!a->mounted()) GTEST_SKIP() << a->whyNot();
        ASSERT_TRUE(b->mounted()) << b->whyNot();
    }

    // A loop on one machine, logged in log<nome>, its messages in err<nome>.
    std::string Laco(const SimulatedShare& maquina, const std::vector<std::string>& bandas,
                     const std::string& nome) {
        return morvane::testing::LacoDeGravar(maquina.path(), bandas, Arquivo("bandas" + nome),
                                              Arquivo("log" + nome), Arquivo("err" + nome));
    }

    void RodaJuntos(const std::vector<std::string>& comandos) {
        std::vector<pid_t> pids;
        for (const std::string& c : comandos)
            pids.push_back(morvane::testing::IniciaGrupo(c));
        for (pid_t pid : pids)
            EXPECT_EQ(morvane::testing::EsperaGrupo(pid), 0);
    }

    std::map<std::string, std::vector<int>> Relatado(const std::string& nome) {
        return morvane::testing::RelatadoPeloLaco(Arquivo("log" + nome));
    }

    // Each of the bands of `nome`'s loop recorded, with status 0 and nothing said.
    void ConfereLaco(const std::string& nome, const std::vector<std::string>& bandas) {
        const auto relatado = Relatado(nome);
        EXPECT_EQ(relatado.size(), bandas.size()) << nome;
        for (const std::string& banda : bandas) {
            const auto it = relatado.find(banda);
            ASSERT_NE(it, relatado.end()) << nome << ' ' << banda;
            EXPECT_EQ(it->second, std::vector<int>{SaidaOk}) << nome << ' ' << banda;
        }
        EXPECT_EQ(morvane::testing::DitoAlemDasEsperas(Arquivo("err" + nome)), "") << nome;
    }

    // Exactly the bands `esperadas` in the register, each once (plus, at most once, those of
    // `talvez`), every order listing every row, and verificar content.
    void ConfereRegistro(std::set<std::string> esperadas, const std::set<std::string>& talvez = {}) {
        esperadas.insert(anteriores.begin(), anteriores.end());
        const Resultado v = Executa({"verificar"});
        EXPECT_EQ(v.codigo, SaidaOk) << v.out << v.err;
        std::multiset<std::string> lidas = morvane::testing::BandasLidasPorDbfread(Arquivo("Cheques.dbf"));
        const std::size_t vivas = lidas.size();
        for (const std::string& t : talvez)
            if (lidas.count(t) == 1) lidas.erase(t), esperadas.erase(t);
        EXPECT_EQ(std::set<std::string>(lidas.begin(), lidas.end()), esperadas);
        EXPECT_EQ(lidas.size(), esperadas.size()) << "a cheque in two rows";
        for (const char* ordem : {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR", "NENHUMA"}) {
            const std::string csv = Lista(ordem);
            EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), long(vivas + 1)) << ordem;
        }
    }
};

TEST_F(DuasMaquinas, RecordingDifferentChequesAtOnceLosesNothing) {
    const auto bandasA = Bandas(1), bandasB = Bandas(2);
    RodaJuntos({Laco(*a, bandasA, "A"), Laco(*b, bandasB, "B")});
    ConfereLaco("A", bandasA);
    ConfereLaco("B", bandasB);
    std::set<std::string> esperadas(bandasA.begin(), bandasA.end());
    esperadas.insert(bandasB.begin(), bandasB.end());
    ConfereRegistro(esperadas);
}

// Both clerks record the same cheques at the same moment: each is one row, recorded again by the
// second machine, never two.
TEST_F(DuasMaquinas, RecordingTheSameChequesAtOnceDoublesNothing) {
    const auto bandas = Bandas(3);
    RodaJuntos({Laco(*a, bandas, "A"), Laco(*b, bandas, "B")});
    ConfereLaco("A", bandas);
    ConfereLaco("B", bandas);
    ConfereRegistro(std::set<std::string>(bandas.begin(), bandas.end()));
}

TEST_F(DuasMaquinas, ImportingOnOneWhileRecordingOnTheOther) {
    const auto bandas = Bandas(4);
    std::set<std::string> esperadas(bandas.begin(), bandas.end());
    {
        std::ofstream csv(Arquivo("importar.csv"));
        csv << "CMC7,VALOR,DEPOSITO\n";
        for (int k = 0; k < kCheques; ++k) {
            csv << 'I' << k << ',' << k << ".5,2024-02-" << 10 + k % 15 << '\n';
            esperadas.insert("I" + std::to_string(k));
        }
    }
    const std::string importar = "'" + morvane::testing::kMorvaneCli + "' --pasta '" + a->path() +
                                 "' importar < '" + Arquivo("importar.csv") + "' > /dev/null 2> '" +
                                 Arquivo("errI") + "'";
    RodaJuntos({importar, Laco(*b, bandas, "B")});
    EXPECT_EQ(morvane::testing::DitoAlemDasEsperas(Arquivo("errI")), "");
    ConfereLaco("B", bandas);
    ConfereRegistro(esperadas);
}

// One machine's writer is killed in the middle of its loop (wherever it is: a lock held, a row half
// written); the other machine goes on to the end. What each reported recorded is there once; the
// cheque being recorded at the kill is there at most once.
TEST_F(DuasMaquinas, OneWriterKilledTheOtherGoesOn) {
    const auto bandasA = Bandas(5), bandasB = Bandas(6);
    const pid_t laco = morvane::testing::IniciaGrupo(Laco(*a, bandasA, "A"));
    const pid_t outro = morvane::testing::IniciaGrupo(Laco(*b, bandasB, "B"));
    for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         Relatado("A").size() < kCheques / 3 && std::chrono::steady_clock::now() < ate;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(-laco, SIGKILL);
    ::waitpid(laco, nullptr, 0);
    EXPECT_EQ(morvane::testing::EsperaGrupo(outro), 0);
    ConfereLaco("B", bandasB);
    const auto relatado = Relatado("A");
    ASSERT_GE(relatado.size(), std::size_t(kCheques / 3));
    ASSERT_LT(relatado.size(), std::size_t(kCheques)) << "the loop ended before the kill";
    std::set<std::string> esperadas(bandasB.begin(), bandasB.end());
    for (std::size_t i = 0; i < relatado.size(); ++i) {
        EXPECT_EQ(relatado.at(bandasA[i]), std::vector<int>{SaidaOk}) << bandasA[i];
        esperadas.insert(bandasA[i]);
    }
    ConfereRegistro(esperadas, {bandasA[relatado.size()]});
}

} // namespace
