// Two machines recording into one network folder whose byte locks stay on each machine: a recording
// reported done is in the register once, any other is refused saying why, and the folder refuses every
// machine's recordings from then on until reindexar runs there.
#include "tests/support/DuasMaquinas.h"

#include "cadastro/BandaImpressa.h"
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Registro.h"
#include "data/TurnWitness.h"
#include "tests/support/ChequeDeExemplo.h"

#include <cstdio>
#include <map>
#include <sys/wait.h>
#include <thread>

using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::testing::ChequeDeExemplo;

namespace {

const std::string kPrograma = MORVANE_BINARY_DIR "/cli/morvane-cli";

using TravasEntreMaquinas = DuasMaquinasSemTravasComuns;

std::string Refusal(const morvane::testing::SimulatedShare& maquina) {
    return morvane::cadastro::TravasQueNaoChegam(maquina.path());
}

// The live rows' bands and values as an independent dBase reader reads them: band -> values.
std::multimap<std::string, std::string> LidoPorOutroLeitor(const std::string& tabela) {
    const std::string comando = "/usr/bin/python3 -c \"import sys, dbfread\n"
                                "for r in dbfread.DBF(sys.argv[1], encoding='cp850'):\n"
                                "    print(r['CMC7'] + '|' + str(r['VALOR']))\" '" +
                                tabela + "' 2>&1";
    FILE* p = ::popen(comando.c_str(), "r");
    std::string saida;
    if (!p) return {};
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        saida.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << saida;
    std::multimap<std::string, std::string> linhas;
    for (size_t inicio = 0, fim; (fim = saida.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
        const std::string linha = saida.substr(inicio, fim - inicio);
        linhas.emplace(linha.substr(0, linha.find('|')), linha.substr(linha.find('|') + 1));
    }
    return linhas;
}

std::string MensagemDe(const std::function<void()>& grava) {
    try {
        grava();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The deterministic overlap: machine A is inside its turn (its witness written, the band looked up,
// the row about to be written) when machine B records, which a share with working locks would make
// wait; here B gets the turn at once, writes its witness and records. A then finds the witness changed.
TEST_F(TravasEntreMaquinas, AnOverlapBeforeTheRowIsWrittenStopsEveryRecordingUntilReindexar) {
    auto a = RegistroEm(*maquinaA);
    Resultado deB{-1, "", ""};
    a->setBeforePost([&](morvane::data::Dataset&) {
        if (deB.codigo == -1) deB = Em(*maquinaB, {"gravar", "--banda", BandaDoCheque(1), "--valor", "10"});
    });
    EXPECT_EQ(
        MensagemDe([&] { morvane::cadastro::GravaNoRegistro(*a, ChequeDeExemplo(BandaDoCheque(2), 20)); }),
        Refusal(*maquinaA) + "; o cheque não foi gravado.");
    EXPECT_EQ(deB.codigo, SaidaOk) << deB.err;
    EXPECT_EQ(LidoPorOutroLeitor(Arquivo("Cheques.dbf")),
              (std::multimap<std::string, std::string>{{BandaDoCheque(1), "10.0"}}));
    EXPECT_NE(morvane::data::TurnWitness::findingAt(Arquivo("Cheques.lock-witness")), "");

    // The other machine's next recording, and this one's, and an import, are refused the same way.
    const Resultado gravar = Em(*maquinaB, {"gravar", "--banda", BandaDoCheque(3), "--valor", "30"});
    EXPECT_EQ(gravar.codigo, SaidaErro);
    EXPECT_EQ(gravar.err, "morvane-cli: " + Refusal(*maquinaB) + "; o cheque não foi gravado.\n");
    EXPECT_EQ(
        MensagemDe([&] { morvane::cadastro::GravaNoRegistro(*a, ChequeDeExemplo(BandaDoCheque(4), 40)); }),
        Refusal(*maquinaA) + "; o cheque não foi gravado.");
    const Resultado importar =
        Em(*maquinaB, {"importar"}, "CMC7,VALOR,DEPOSITO\n" + BandaDoCheque(5) + ",5,2024-03-01\n");
    EXPECT_EQ(importar.codigo, SaidaErro);
    EXPECT_EQ(importar.err, "morvane-cli: " + Refusal(*maquinaB) + "; nada foi importado.\n");
    EXPECT_EQ(LidoPorOutroLeitor(Arquivo("Cheques.dbf")).size(), 1u);
    const Resultado verificar = Em(*maquinaA, {"verificar"});
    EXPECT_EQ(verificar.codigo, SaidaInvalida);
    EXPECT_NE(verificar.out.find(
                  "Cheques.lock-witness: PROBLEMA: as travas da pasta não chegam às outras máquinas"),
              std::string::npos)
        << verificar.out;

    // Once the share is mounted right, reindexar (with the register to itself) lets recording go on.
    a.reset();
    const Resultado reindexar = Em(*maquinaB, {"reindexar"});
    EXPECT_EQ(reindexar.codigo, SaidaOk) << reindexar.err;
    EXPECT_NE(reindexar.out.find("gravações liberadas de novo em " + maquinaB->path()), std::string::npos)
        << reindexar.out;
    EXPECT_EQ(Em(*maquinaB, {"gravar", "--banda", BandaDoCheque(3), "--valor", "30"}).codigo, SaidaOk);
    EXPECT_EQ(Em(*maquinaA, {"gravar", "--banda", BandaDoCheque(2), "--valor", "20"}).codigo, SaidaOk);
    EXPECT_EQ(LidoPorOutroLeitor(Arquivo("Cheques.dbf")),
              (std::multimap<std::string, std::string>{
                  {BandaDoCheque(1), "10.0"}, {BandaDoCheque(2), "20.0"}, {BandaDoCheque(3), "30.0"}}));
    EXPECT_EQ(Em(*maquinaA, {"verificar"}).codigo, SaidaOk);
}

// The overlap found only after machine A wrote its new row (B recorded between A's row and A's last
// look): A reports no success, and the band is in one row, as B left it.
TEST_F(TravasEntreMaquinas, AnOverlapAfterTheRowIsWrittenLeavesEachBandInOneRow) {
    struct Caso {
        const char* oQueBGrava;
        int bandaDeB;
        double valorDeB;
        std::string fimDaRecusa;
        std::multimap<std::string, std::string> registro;
    };
    const Caso casos[] = {
        // B found A's row and recorded over it: the row is B's cheque now, A's not recorded.
        {"the same band, another value", 2, 25, "; o cheque não foi gravado.", {{BandaDoCheque(2), "25.0"}}},
        // B found A's row and recorded the same cheque over it: the row stays, for B reported it.
        {"the same cheque",
         2,
         20,
         "; confira a linha 1 do registro: o cheque pode ter ficado gravado.",
         {{BandaDoCheque(2), "20.0"}}},
        // B appended its own cheque: A's row is still A's, the band's only one.
        {"another band",
         7,
         70,
         "; confira a linha 1 do registro: o cheque pode ter ficado gravado.",
         {{BandaDoCheque(2), "20.0"}, {BandaDoCheque(7), "70.0"}}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.oQueBGrava);
        // A folder of its own for each case: files removed behind a mount's back stay known to it.
        const std::string subpasta = caso.oQueBGrava;
        std::filesystem::create_directory(Arquivo(subpasta));
        auto a = RegistroEm(*maquinaA, subpasta);
        auto b = RegistroEm(*maquinaB, subpasta);
        bool gravouB = false;
        std::string erroDeB = "not recorded";
        a->subscribe([&](const morvane::data::DatasetNotice& n) {
            if (n.change != morvane::data::RowChange::Appended || gravouB) return;
            gravouB = true;
            erroDeB = MensagemDe([&] {
                morvane::cadastro::GravaNoRegistro(
                    *b, ChequeDeExemplo(BandaDoCheque(caso.bandaDeB), caso.valorDeB));
            });
        });
        EXPECT_EQ(MensagemDe(
                      [&] { morvane::cadastro::GravaNoRegistro(*a, ChequeDeExemplo(BandaDoCheque(2), 20)); }),
                  morvane::cadastro::TravasQueNaoChegam(maquinaA->path() + "/" + subpasta) +
                      caso.fimDaRecusa);
        EXPECT_EQ(erroDeB, "");
        EXPECT_EQ(LidoPorOutroLeitor(Arquivo(subpasta + "/Cheques.dbf")), caso.registro);
    }
}

// A morvane-cli gravar as its own process: exit status and error output.
Resultado Grava(const morvane::testing::SimulatedShare& maquina, const std::string& banda, int valor) {
    const std::string comando = "'" + kPrograma + "' --pasta '" + maquina.path() + "' gravar --banda '" +
                                banda + "' --valor " + std::to_string(valor) + " 2>&1";
    FILE* p = ::popen(comando.c_str(), "r");
    if (!p) return {-1, "", "popen"};
    std::string saida;
    char buf[1024];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        saida.append(buf, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", saida};
}

// Two machines recording in loops at once, on different bands and then on the same ones: every
// cheque reported recorded is in the register once; every other one was refused saying why.
TEST_F(TravasEntreMaquinas, TwoLoopsAtOnceNeverLoseNorDoubleAChequeReportedRecorded) {
    constexpr int kCheques = 25;
    // The register made before: two machines creating it at the same moment is another matter.
    ASSERT_EQ(Em(*maquinaA, {"gravar", "--banda", BandaDoCheque(1), "--valor", "1"}).codigo, SaidaOk);
    for (const bool mesmas : {false, true}) {
        SCOPED_TRACE(mesmas ? "the same bands" : "different bands");
        const int base = mesmas ? 300 : 100;
        std::vector<Resultado> deA(kCheques), deB(kCheques);
        std::thread outra([&] {
            for (int i = 0; i < kCheques; ++i)
                deB[size_t(i)] = Grava(*maquinaB, BandaDoCheque(base + (mesmas ? 0 : 100) + i), 2);
        });
        for (int i = 0; i < kCheques; ++i)
            deA[size_t(i)] = Grava(*maquinaA, BandaDoCheque(base + i), 1);
        outra.join();

        const auto registro = LidoPorOutroLeitor(Arquivo("Cheques.dbf"));
        int recusas = 0;
        for (const auto& [maquina, resultados, deslocamento] :
             {std::tuple{maquinaA.get(), &deA, 0}, std::tuple{maquinaB.get(), &deB, mesmas ? 0 : 100}}) {
            for (int i = 0; i < kCheques; ++i) {
                const std::string banda = BandaDoCheque(base + deslocamento + i);
                const Resultado& r = (*resultados)[size_t(i)];
                SCOPED_TRACE(banda);
                EXPECT_LE(registro.count(banda), 1u);
                if (r.codigo == SaidaOk) {
                    EXPECT_EQ(registro.count(banda), 1u) << "reported recorded";
                } else {
                    ++recusas;
                    EXPECT_EQ(r.codigo, SaidaErro) << r.err;
                    // After a line about the index, when the opening found it short of what the two
                    // machines wrote at once and built it again from the rows.
                    EXPECT_NE(r.err.find("morvane-cli: " + Refusal(*maquina)), std::string::npos) << r.err;
                }
            }
        }
        EXPECT_GT(recusas, 0) << "the loops never overlapped";
        const Resultado reindexar = Em(*maquinaA, {"reindexar"});
        EXPECT_EQ(reindexar.codigo, SaidaOk) << reindexar.err;
        const Resultado verificar = Em(*maquinaB, {"verificar"});
        EXPECT_EQ(verificar.codigo, SaidaOk) << verificar.out << verificar.err;
    }
}

// A machine alone pays for the witness one small write when its turn begins and two small reads,
// one just before the row is written and one after, over what the same recording costs without a turn.
TEST_F(TravasEntreMaquinas, AMachineAlonePaysOneWriteAndTwoReadsARecording) {
    // The same recordings into two registers alike, with the writers' turn and without.
    const auto custo = [&](const std::string& subpasta, bool comVez) {
        std::filesystem::create_directory(Arquivo(subpasta));
        auto t = RegistroEm(*maquinaA, subpasta);
        morvane::cadastro::GravaNoRegistro(*t, ChequeDeExemplo(BandaDoCheque(1), 1)); // the files made
        maquinaA->resetCounters();
        for (int i = 2; i < 12; ++i) {
            const auto cheque = ChequeDeExemplo(BandaDoCheque(i), i);
            if (comVez) {
                morvane::cadastro::GravaNoRegistro(*t, cheque);
                continue;
            }
            EXPECT_FALSE(morvane::cadastro::LocalizaCheque(*t, cheque.cmc7));
            t->insert();
            for (const morvane::cadastro::CampoDoRegistro& campo : morvane::cadastro::kCamposDoRegistro)
                morvane::cadastro::PoeNoCampo(t->fieldByName(campo.nome), campo, cheque);
            t->post();
        }
        const morvane::testing::ShareTraffic trafego = maquinaA->counters();
        EXPECT_EQ(morvane::data::TurnWitness::findingAt(t->witnessFileName()), "");
        return trafego;
    };
    const morvane::testing::ShareTraffic sem = custo("sem", false), com = custo("com", true);
    EXPECT_EQ(com.writes - sem.writes, 10u);
    EXPECT_EQ(com.writeBytes - sem.writeBytes, 10u * morvane::data::TurnWitness::kWitnessSize);
    EXPECT_EQ(com.reads - sem.reads, 20u);
    EXPECT_EQ(com.readBytes - sem.readBytes, 20u * morvane::data::TurnWitness::kFileSize);
}

} // namespace
