// Finding cheques in a register of a million rows, and the deposit slip of a day of 2,000 cheques:
// the real morvane-cli, process start included, and the first screen of matches in-process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchMemory.h"
#include "bench/BenchRegister.h"
#include "cadastro/Procura.h"

namespace {

using namespace morvane;
using namespace morvane::bench;

constexpr uint32_t kMilhao = 1000000;
const char* const kCli = MORVANE_BINARY_DIR "/cli/morvane-cli";

// Runs morvane-cli with its output to /dev/null; the exit code, and the child's peak resident memory
// in kilobytes.
int Executa(const std::vector<std::string>& args, long& picoKb) {
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        std::vector<char*> argv{const_cast<char*>(kCli)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kCli, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage uso{};
    wait4(pid, &status, 0, &uso);
    picoKb = uso.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole command: a rare issuer (the register is read to its end) and a common one (a tenth of
// the rows written out).
void BM_ProcurarMilhao(benchmark::State& state, const char* texto, int saida) {
    const std::string pasta = registerWithRows(kMilhao);
    long pico = 0;
    for (auto _ : state)
        if (Executa({"--pasta", pasta, "procurar", texto}, pico) != saida) {
            state.SkipWithError("morvane-cli procurar failed (is it built?)");
            break;
        }
    state.counters["pico_MB"] = double(pico) / 1024.0;
}
BENCHMARK_CAPTURE(BM_ProcurarMilhao, emitente_raro, "emitente 777777", 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ProcurarMilhao, nenhum, "ninguém", 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ProcurarMilhao, um_em_dez, "emitente 1", 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// Nearly every row answers: as long as listar itself.
BENCHMARK_CAPTURE(BM_ProcurarMilhao, quase_todas, "1", 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// What procurar is measured against: the whole register listed in DEPOSITO order, whose rows lie
// scattered over the table.
void BM_ListarMilhao(benchmark::State& state) {
    const std::string pasta = registerWithRows(kMilhao);
    long pico = 0;
    for (auto _ : state)
        if (Executa({"--pasta", pasta, "listar"}, pico) != 0) {
            state.SkipWithError("morvane-cli listar failed (is it built?)");
            break;
        }
    state.counters["pico_MB"] = double(pico) / 1024.0;
}
BENCHMARK(BM_ListarMilhao)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The command's first screen (its header and 40 rows) on a pipe, process start included: what a clerk
// piping it into a pager waits for.
void BM_PrimeiraTelaDoProcurar(benchmark::State& state, const char* texto) {
    const std::string comando =
        std::string("'") + kCli + "' --pasta '" + registerWithRows(kMilhao) + "' procurar '" + texto + "'";
    for (auto _ : state) {
        FILE* p = popen(comando.c_str(), "r");
        char linha[512];
        int linhas = 0;
        while (linhas < 41 && fgets(linha, sizeof linha, p))
            ++linhas;
        state.PauseTiming();
        pclose(p);
        state.ResumeTiming();
        if (linhas < 41) {
            state.SkipWithError("fewer than 40 rows");
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_PrimeiraTelaDoProcurar, raro, "emitente 9999")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_PrimeiraTelaDoProcurar, comum, "emitente 1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_PrimeiraTelaDoProcurar, quase_todas, "1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The first screen of matches (40 rows) in the DEPOSITO order, from an open register: what the
// window shows first. Memory growth over the open register is reported.
void BM_PrimeiraTela(benchmark::State& state, const char* texto) {
    auto t = makeChequesTable();
    t->setFilePath(registerWithRows(kMilhao));
    t->setOpenMode(data::OpenMode::ReadOnly);
    t->open();
    const long antes = statusKb("VmRSS:");
    resetPeak();
    for (auto _ : state) {
        const cadastro::Procura procura(*t, cadastro::CriterioDeProcura(texto));
        int achadas = 0;
        t->walkRows(ordens::DEPOSITO, [&](const data::RowView& linha) {
            if (procura.casa(linha)) ++achadas;
            return achadas < 40;
        });
        benchmark::DoNotOptimize(achadas);
    }
    state.counters["crescimento_MB"] = double(statusKb("VmHWM:") - antes) / 1024.0;
}
BENCHMARK_CAPTURE(BM_PrimeiraTela, comum, "emitente 1")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PrimeiraTela, conta, "123")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PrimeiraTela, nenhuma, "ninguém")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A day of 2,000 cheques to a PDF, by the real command.
std::string RegistroDeUmDia() {
    const std::string pasta = benchFolder() + "/bordero2000/";
    if (std::filesystem::exists(pasta + "Cheques.mdx")) return pasta;
    std::filesystem::create_directories(pasta);
    auto t = makeChequesTable();
    t->setFilePath(pasta);
    t->open();
    for (uint32_t i = 0; i < 2000; ++i) {
        t->insert();
        t->fieldByName(cheques::CMC7).setAsString(bandOf(i));
        t->fieldByName(cheques::BANCO).setAsString(std::to_string(1 + i % 12));
        t->fieldByName(cheques::AGENCIA).setAsString(std::to_string(i % 9000));
        t->fieldByName(cheques::CONTA).setAsString(std::to_string(1000000 + i));
        t->fieldByName(cheques::CHEQUE).setAsString(std::to_string(100000 + i));
        t->fieldByName(cheques::VALOR).setAsFloat(10 + i * 1.01);
        t->fieldByName(cheques::DEPOSITO).setAsDate(year(2024) / 3 / 15);
        t->fieldByName(cheques::EMITENTE).setAsString("Emitente de São Paulo nº " + std::to_string(i));
        t->post();
    }
    return pasta;
}

void BM_BorderoDoisMil(benchmark::State& state) {
    const std::string pasta = RegistroDeUmDia();
    long pico = 0;
    for (auto _ : state)
        if (Executa({"--pasta", pasta, "bordero", "--dia", "2024-03-15", "--saida", pasta + "b.pdf"}, pico) !=
            0) {
            state.SkipWithError("morvane-cli bordero failed (is it built?)");
            break;
        }
    state.counters["pico_MB"] = double(pico) / 1024.0;
}
BENCHMARK(BM_BorderoDoisMil)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
