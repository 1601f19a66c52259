// The register in a folder of an office network share: what morvane-cli reads through the link and
// how long it takes (recording, listing, the schedule, a search), at 10^5 and 10^6 rows, on the simulated
// share of tests/support (100 Mbit, 0.5 ms round trip, nothing cached). Bytes are exact and the same on every
// run; times are noisy. Then the local figures that must not get worse: the first screen and a full listing
// of 10^6 rows, one gravar's peak memory, and validar with and without a folder of bank rules.
//
// Counters: kB_lidos (bytes read through the link, in kB), leituras (read requests), pedidos (every
// request: reads, writes, attributes, opens, locks), getattrs, escritas (writes), pico_MB (peak
// resident memory of the program), registro_kB (the register's .dbf and .mdx, for a search).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchPrograma.h"
#include "BenchRegister.h"
#include "tests/support/SimulatedShare.h"

namespace {

using namespace morvane;
using bench::Execucao;
using bench::kPrograma;
using bench::Roda;
using morvane::testing::SimulatedShare;

// The register of that size opened once by a writer, as the clerks' copies open it every day: an
// index last written by an older build is checked and its record of the rows it saw written.
std::string RegistroAberto(uint32_t linhas) {
    const std::string pasta = bench::registerWithRows(linhas);
    auto t = cadastro::makeChequesTable();
    t->setFilePath(pasta);
    t->open();
    return pasta;
}

// A copy of the benchmark register of that size, for the share: recording into it must not change
// the register the other benchmarks use.
std::string PastaDaPartilha(uint32_t linhas) {
    RegistroAberto(linhas);
    const std::string pasta = bench::registerCopy(linhas, "partilha");
    auto t = cadastro::makeChequesTable();
    t->setFilePath(pasta + "/");
    t->open();
    return pasta;
}

// One share per register size for the whole run.
SimulatedShare& Partilha(uint32_t linhas) {
    static std::map<uint32_t, std::unique_ptr<SimulatedShare>> partilhas;
    auto& p = partilhas[linhas];
    if (!p) p = std::make_unique<SimulatedShare>(PastaDaPartilha(linhas));
    return *p;
}

// A valid band that no register of the benchmarks holds: a new cheque number on every call.
std::string BandaNova() {
    static uint32_t serie = uint32_t(::getpid()) * 1000u;
    ++serie;
    return bench::validBand(serie, 777000u + serie / 1000000u);
}

void Relata(benchmark::State& state, const morvane::testing::ShareTraffic& t) {
    state.counters["kB_lidos"] = double(t.readBytes) / 1024.0;
    state.counters["leituras"] = double(t.reads);
    state.counters["pedidos"] = double(t.requests);
}

// The average over the iterations, and the largest: bytes do not vary from run to run unless the work does.
struct ShareTrafficSum {
    double kb = 0, maiorKb = 0, leituras = 0, pedidos = 0, getattrs = 0, escritas = 0;
    int n = 0;
    void add(const morvane::testing::ShareTraffic& t) {
        const double k = double(t.readBytes) / 1024.0;
        kb += k;
        maiorKb = std::max(maiorKb, k);
        leituras += double(t.reads);
        pedidos += double(t.requests);
        getattrs += double(t.getattrs);
        escritas += double(t.writes);
        ++n;
    }
    void report(benchmark::State& state) const {
        if (n == 0) return;
        state.counters["kB_lidos"] = kb / n;
        state.counters["kB_lidos_max"] = maiorKb;
        state.counters["leituras"] = leituras / n;
        state.counters["pedidos"] = pedidos / n;
        state.counters["getattrs"] = getattrs / n;
        state.counters["escritas"] = escritas / n;
    }
};

// ---- on the share

Execucao GravaUm(SimulatedShare& p) {
    return Roda({"gravar", "--pasta", p.path(), "--banda", BandaNova(), "--valor", "12.50", "--deposito",
                 "2020-03-01", "--emitente", "Bench"});
}

// A program that keeps no look-up file changes a row in place (the same bytes again: only the
// register's stamp changes), in the folder behind the share.
void OutroProgramaEscreve(uint32_t linhas) {
    const std::string dbf = bench::benchFolder() + "/partilha" + std::to_string(linhas) + "/Cheques.dbf";
    const int fd = ::open(dbf.c_str(), O_RDWR);
    char byte = 0;
    const off_t lugar = 4096;
    if (fd < 0 || ::pread(fd, &byte, 1, lugar) != 1 || ::pwrite(fd, &byte, 1, lugar) != 1) std::abort();
    ::close(fd);
}

// Day to day: the clerks' copies recorded before, so the register's look-up file is current.
void BM_PartilhaGravarUmCheque(benchmark::State& state) {
    SimulatedShare& p = Partilha(uint32_t(state.range(0)));
    if (!p.mounted()) return state.SkipWithError(p.whyNot().c_str());
    if (GravaUm(p).status != 0) return state.SkipWithError("morvane-cli gravar falhou");
    ShareTrafficSum soma;
    for (auto _ : state) {
        p.resetCounters();
        const Execucao e = GravaUm(p);
        if (e.status != 0) return state.SkipWithError("morvane-cli gravar falhou");
        state.SetIterationTime(e.segundos);
        soma.add(p.counters());
        state.counters["pico_MB"] = double(e.picoKb) / 1024.0;
    }
    soma.report(state);
}
BENCHMARK(BM_PartilhaGravarUmCheque)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The first recording after a program that keeps no look-up file wrote to the register: it reads the
// rows once, as every recording did before, and writes the look-up file again.
void BM_PartilhaGravarDepoisDeOutroPrograma(benchmark::State& state) {
    const uint32_t linhas = uint32_t(state.range(0));
    SimulatedShare& p = Partilha(linhas);
    if (!p.mounted()) return state.SkipWithError(p.whyNot().c_str());
    ShareTrafficSum soma;
    for (auto _ : state) {
        OutroProgramaEscreve(linhas);
        p.resetCounters();
        const Execucao e = GravaUm(p);
        if (e.status != 0) return state.SkipWithError("morvane-cli gravar falhou");
        state.SetIterationTime(e.segundos);
        soma.add(p.counters());
        state.counters["pico_MB"] = double(e.picoKb) / 1024.0;
    }
    soma.report(state);
}
BENCHMARK(BM_PartilhaGravarDepoisDeOutroPrograma)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The first 100 rows of `listar` in each order (0 DEPOSITO, 1 INCLUSAO, 2 BANCO, 3 VALOR, 4 row numbers):
// what was read when the 100th row reached the pipe.
void BM_PartilhaPrimeiras100(benchmark::State& state) {
    static const char* ordens[] = {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR", "NENHUMA"};
    SimulatedShare& p = Partilha(uint32_t(state.range(0)));
    if (!p.mounted()) return state.SkipWithError(p.whyNot().c_str());
    state.SetLabel(ordens[state.range(1)]);
    for (auto _ : state) {
        p.resetCounters();
        morvane::testing::ShareTraffic t;
        const Execucao e = Roda({"listar", "--pasta", p.path(), "--ordem", ordens[state.range(1)]}, 101,
                                [&] { t = p.counters(); });
        state.SetIterationTime(e.segundos);
        Relata(state, t);
    }
}
BENCHMARK(BM_PartilhaPrimeiras100)
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2, 3, 4}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void BM_PartilhaAgenda30Dias(benchmark::State& state) {
    SimulatedShare& p = Partilha(uint32_t(state.range(0)));
    if (!p.mounted()) return state.SkipWithError(p.whyNot().c_str());
    for (auto _ : state) {
        p.resetCounters();
        const Execucao e = Roda({"agenda", "--pasta", p.path(), "--de", "2020-03-01", "--ate", "2020-03-30"});
        if (e.status != 0) return state.SkipWithError("morvane-cli agenda falhou");
        state.SetIterationTime(e.segundos);
        Relata(state, p.counters());
    }
}
BENCHMARK(BM_PartilhaAgenda30Dias)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A search, whole: a rare issuer and a text nearly every row holds ("1"), whose rows do not fit in the
// memory a search keeps at 10^6 rows. Either way the register crosses the link at most once:
// registro_kB is the size of the .dbf and .mdx.
void BM_PartilhaProcurar(benchmark::State& state) {
    static const char* textos[] = {"emitente 77777", "1"};
    const uint32_t linhas = uint32_t(state.range(0));
    SimulatedShare& p = Partilha(linhas);
    if (!p.mounted()) return state.SkipWithError(p.whyNot().c_str());
    state.SetLabel(textos[state.range(1)]);
    const std::string pasta = bench::benchFolder() + "/partilha" + std::to_string(linhas) + "/";
    const double registro = double(std::filesystem::file_size(pasta + "Cheques.dbf") +
                                   std::filesystem::file_size(pasta + "Cheques.mdx"));
    for (auto _ : state) {
        p.resetCounters();
        const Execucao e = Roda({"procurar", "--pasta", p.path(), textos[state.range(1)]});
        if (e.status != 0) return state.SkipWithError("morvane-cli procurar falhou");
        state.SetIterationTime(e.segundos);
        Relata(state, p.counters());
        state.counters["registro_kB"] = registro / 1024.0;
        state.counters["pico_MB"] = double(e.picoKb) / 1024.0;
    }
}
BENCHMARK(BM_PartilhaProcurar)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A whole listing in an order (0 DEPOSITO, 1 VALOR), to /dev/null: the rows of an order scattered over
// the register, read from the share.
void BM_PartilhaListarTudo(benchmark::State& state) {
    static const char* ordens[] = {"DEPOSITO", "VALOR"};
    SimulatedShare& p = Partilha(uint32_t(state.range(0)));
    if (!p.mounted()) return state.SkipWithError(p.whyNot().c_str());
    state.SetLabel(ordens[state.range(1)]);
    for (auto _ : state) {
        p.resetCounters();
        const Execucao e = Roda({"listar", "--pasta", p.path(), "--ordem", ordens[state.range(1)]});
        if (e.status != 0) return state.SkipWithError("morvane-cli listar falhou");
        state.SetIterationTime(e.segundos);
        Relata(state, p.counters());
        state.counters["pico_MB"] = double(e.picoKb) / 1024.0;
    }
}
BENCHMARK(BM_PartilhaListarTudo)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// exportar in DEPOSITO order from the share into a local file: .xlsx (0) or .csv (1).
void BM_PartilhaExportar(benchmark::State& state) {
    SimulatedShare& p = Partilha(uint32_t(state.range(0)));
    if (!p.mounted()) return state.SkipWithError(p.whyNot().c_str());
    const std::string saida =
        bench::benchFolder() + "/exportado-partilha" + (state.range(1) ? ".csv" : ".xlsx");
    state.SetLabel(state.range(1) ? "csv" : "xlsx");
    for (auto _ : state) {
        std::filesystem::remove(saida);
        p.resetCounters();
        const Execucao e = Roda({"exportar", "--pasta", p.path(), "--saida", saida});
        if (e.status != 0) return state.SkipWithError("morvane-cli exportar falhou");
        state.SetIterationTime(e.segundos);
        Relata(state, p.counters());
        state.counters["pico_MB"] = double(e.picoKb) / 1024.0;
    }
    std::filesystem::remove(saida);
}
BENCHMARK(BM_PartilhaExportar)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- on the local disk, 10^6 rows

void BM_LocalPrimeiras100(benchmark::State& state) {
    static const char* ordens[] = {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR", "NENHUMA"};
    const std::string pasta = RegistroAberto(1000000);
    state.SetLabel(ordens[state.range(0)]);
    for (auto _ : state) {
        const Execucao e = Roda({"listar", "--pasta", pasta, "--ordem", ordens[state.range(0)]}, 101);
        state.SetIterationTime(e.segundos);
    }
}
BENCHMARK(BM_LocalPrimeiras100)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_LocalListarTudo(benchmark::State& state) {
    const std::string pasta = RegistroAberto(1000000);
    for (auto _ : state) {
        const Execucao e = Roda({"listar", "--pasta", pasta, "--ordem", "DEPOSITO"});
        if (e.status != 0) return state.SkipWithError("morvane-cli listar falhou");
        state.SetIterationTime(e.segundos);
        state.counters["pico_MB"] = double(e.picoKb) / 1024.0;
    }
}
BENCHMARK(BM_LocalListarTudo)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One gravar into a copy of the 10^6 register on the local disk: its peak memory, day to day (0) and
// the first after a program that keeps no look-up file wrote (1), which builds the look-up file again.
void BM_LocalGravarUmCheque(benchmark::State& state) {
    const std::string pasta = PastaDaPartilha(1000000);
    for (auto _ : state) {
        if (state.range(0)) OutroProgramaEscreve(1000000);
        const Execucao e = Roda({"gravar", "--pasta", pasta, "--banda", BandaNova(), "--valor", "1.00",
                                 "--deposito", "2020-03-01"});
        if (e.status != 0) return state.SkipWithError("morvane-cli gravar falhou");
        state.SetIterationTime(e.segundos);
        state.counters["pico_MB"] = double(e.picoKb) / 1024.0;
    }
}
BENCHMARK(BM_LocalGravarUmCheque)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// validar of 10^6 bands from a file, without (0) and with (1) a folder of bank rules.
void BM_LocalValidar(benchmark::State& state) {
    static const std::string pasta = [] {
        const std::string p = bench::benchFolder() + "/validar";
        std::filesystem::create_directories(p);
        std::ofstream f(p + "/bandas.txt", std::ios::binary);
        for (int i = 0; i < 1000000; ++i)
            f << (i % 8 == 0 ? "<10000000<0180001235>500000123459:\n"
                             : "<00123451<0180001235>500000123455:\n");
        return p;
    }();
    // A rules table in the folder, with a rule for another bank than the bands'.
    if (state.range(0) && !std::filesystem::exists(pasta + "/Bancos.dbf"))
        Roda({"bancos", "incluir", "--pasta", pasta, "--banco", "237", "--nome", "Outro", "--razao", "1",
              "--tamanho", "7", "--dv", "S", "--mesmo-assim"});
    const std::string comando = "'" + kPrograma + "' validar " +
                                (state.range(0) ? "--pasta '" + pasta + "' " : "") + "< '" + pasta +
                                "/bandas.txt' > /dev/null";
    for (auto _ : state) {
        const auto inicio = std::chrono::steady_clock::now();
        const int status = std::system(comando.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
            return state.SkipWithError("morvane-cli validar falhou");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
    }
}
BENCHMARK(BM_LocalValidar)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
