// Rows that arrive in bulk, on the simulated office network share of tests/support (100 Mbit, 0.5 ms
// round trip, nothing cached) and on the local disk: the first gravar after another program appended
// rows without keeping the index (1 and 1,000 rows, at 10^5 and 10^6), and importar of 10^5 rows into a
// new register and into the 10^6 register; and the first gravar after a writer died inside the index,
// whose build of every tag reads the rows. MORVANE_CLI names another build of the program, to measure
// an older one against this one.
//
// Counters: kB_lidos (bytes read through the link, in kB), kB_novos (the appended rows' bytes),
// leituras (read requests), pico_MB (peak resident memory of the program).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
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
using morvane::testing::SimulatedShare;

using bench::Execucao;
using bench::kPrograma;
using bench::Roda;

void Relata(benchmark::State& state, const Execucao& e, const morvane::testing::ShareTraffic* t) {
    state.SetIterationTime(e.segundos);
    state.counters["pico_MB"] = double(e.picoKb) / 1024.0;
    if (t) {
        state.counters["kB_lidos"] = double(t->readBytes) / 1024.0;
        state.counters["leituras"] = double(t->reads);
    }
}

// A valid band no register of the benchmarks holds: a new cheque number on every call.
std::string BandaNova() {
    static uint32_t serie = uint32_t(::getpid()) * 1000u + 500u;
    ++serie;
    return bench::validBand(serie, 888000u + serie / 1000000u);
}

// What a program that keeps no index does: `linhas` rows appended (as the benchmark registers' rows
// are made), the header's count and date written, Cheques.mdx left alone.
void OutroProgramaAcrescenta(const std::string& pasta, uint32_t linhas) {
    static uint32_t proxima = 30000000u;
    const std::string dbf = pasta + "/Cheques.dbf";
    uint32_t antes = 0;
    std::vector<data::DbfFieldDef> f;
    size_t cabecalho = 0, tamanho = 0;
    {
        auto file = data::DbfFile::open(dbf);
        antes = file->rowCount();
        f = file->fields();
        cabecalho = file->headerLength();
        tamanho = file->rowLength();
    }
    std::mt19937 rng(proxima);
    std::string bytes;
    for (uint32_t i = 0; i < linhas; ++i, ++proxima) {
        std::string row(tamanho, ' ');
        data::putText(&row[f[0].offset], f[0].length, bench::bandOf(proxima));
        data::putText(&row[f[2].offset], 3, std::to_string(1 + rng() % 400));
        data::putText(&row[f[3].offset], 4, std::to_string(rng() % 10000));
        data::putText(&row[f[5].offset], 10, std::to_string(rng() % 100000000));
        data::putFloat(&row[f[9].offset], 18, 8, (rng() % 10000000) / 100.0);
        data::putDate(&row[f[10].offset],
                      bench::sys_days(bench::year(2020) / 1 / 1) + bench::days(rng() % 365));
        data::putDate(&row[f[11].offset], bench::sys_days(bench::year(2021) / 1 / 1));
        data::putText(&row[f[12].offset], 60, "Outro programa " + std::to_string(proxima));
        bytes += row;
    }
    bytes.push_back(0x1A);
    const int fd = ::open(dbf.c_str(), O_RDWR);
    const uint32_t depois = antes + linhas;
    const std::time_t agora = std::time(nullptr);
    std::tm tm{};
    localtime_r(&agora, &tm);
    const unsigned char cabeca[7] = {
        static_cast<unsigned char>(tm.tm_year),  static_cast<unsigned char>(tm.tm_mon + 1),
        static_cast<unsigned char>(tm.tm_mday),  static_cast<unsigned char>(depois),
        static_cast<unsigned char>(depois >> 8), static_cast<unsigned char>(depois >> 16),
        static_cast<unsigned char>(depois >> 24)};
    if (fd < 0 ||
        ::pwrite(fd, bytes.data(), bytes.size(), off_t(cabecalho + size_t(antes) * tamanho)) !=
            ssize_t(bytes.size()) ||
        ::pwrite(fd, cabeca, sizeof cabeca, 1) != ssize_t(sizeof cabeca))
        std::abort();
    ::close(fd);
}

// A copy of the benchmark register of that size that the benchmarks here may grow, opened once by a
// writer (so the look-up file is there and current).
std::string PastaQueCresce(uint32_t linhas) {
    const std::string pasta = bench::registerCopy(linhas, "acrescimo");
    static std::vector<uint32_t> prontas;
    if (std::find(prontas.begin(), prontas.end(), linhas) == prontas.end()) {
        Roda({"gravar", "--pasta", pasta, "--banda", BandaNova(), "--valor", "1.00", "--deposito",
              "2020-03-01"});
        prontas.push_back(linhas);
    }
    return pasta;
}

// ---- the first gravar after another program appended rows

// Args: register rows, rows appended, on the share (1) or the local disk (0).
void BM_GravarDepoisDeOutroAcrescentar(benchmark::State& state) {
    const uint32_t linhas = uint32_t(state.range(0)), novas = uint32_t(state.range(1));
    const bool naPartilha = state.range(2) != 0;
    const std::string pasta = PastaQueCresce(linhas);
    std::unique_ptr<SimulatedShare> partilha;
    if (naPartilha) {
        partilha = std::make_unique<SimulatedShare>(pasta);
        if (!partilha->mounted()) return state.SkipWithError(partilha->whyNot().c_str());
    }
    for (auto _ : state) {
        OutroProgramaAcrescenta(pasta, novas);
        if (partilha) partilha->resetCounters();
        const Execucao e = Roda({"gravar", "--pasta", partilha ? partilha->path() : pasta, "--banda",
                                 BandaNova(), "--valor", "12.50", "--deposito", "2020-03-01"});
        if (e.status != 0) return state.SkipWithError("morvane-cli gravar falhou");
        const auto t = partilha ? partilha->counters() : morvane::testing::ShareTraffic{};
        Relata(state, e, partilha ? &t : nullptr);
        state.counters["kB_novos"] = double(novas) * 160 / 1024.0;
    }
}
BENCHMARK(BM_GravarDepoisDeOutroAcrescentar)
    ->ArgsProduct({{100000, 1000000}, {1, 1000}, {1, 0}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The first gravar after a writer died inside the index (its marker left set in Cheques.mdx): every
// tag is built again from the rows, which a build reads once for all of them.
void BM_GravarDepoisDeEscritorMorto(benchmark::State& state) {
    const uint32_t linhas = uint32_t(state.range(0));
    const std::string pasta = PastaQueCresce(linhas);
    SimulatedShare partilha(pasta);
    if (!partilha.mounted()) return state.SkipWithError(partilha.whyNot().c_str());
    for (auto _ : state) {
        const int fd = ::open((pasta + "/Cheques.mdx").c_str(), O_RDWR);
        const char marcador = 1; // byte 504 of the header: a write section in progress
        if (fd < 0 || ::pwrite(fd, &marcador, 1, 504) != 1) std::abort();
        ::close(fd);
        partilha.resetCounters();
        const Execucao e = Roda({"gravar", "--pasta", partilha.path(), "--banda", BandaNova(), "--valor",
                                 "12.50", "--deposito", "2020-03-01"});
        if (e.status != 0) return state.SkipWithError("morvane-cli gravar falhou");
        const auto t = partilha.counters();
        Relata(state, e, &t);
        state.counters["dbf_kB"] = double(std::filesystem::file_size(pasta + "/Cheques.dbf")) / 1024.0;
    }
}
BENCHMARK(BM_GravarDepoisDeEscritorMorto)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- importar

// A CSV of `linhas` rows of the register's columns, made once and kept.
std::string Csv(uint32_t linhas) {
    const std::string csv = bench::benchFolder() + "/importar" + std::to_string(linhas) + ".csv";
    if (std::filesystem::exists(csv)) return csv;
    const std::string parcial = csv + ".parcial";
    {
        std::ofstream f(parcial, std::ios::binary);
        std::mt19937 rng(7);
        f << "CMC7,COMP,BANCO,AGENCIA,C1,CONTA,C2,CHEQUE,C3,VALOR,DEPOSITO,INCLUSAO,EMITENTE\n";
        char linha[256];
        for (uint32_t i = 0; i < linhas; ++i) {
            const unsigned banco = 1 + rng() % 400, agencia = rng() % 10000, conta = rng() % 100000000;
            std::snprintf(
                linha, sizeof linha,
                "%s,018,%03u,%04u,1,%010u,2,%06u,3,%u.%02u,2020-%02u-%02u,2021-%02u-%02u,Emitente %u\n",
                bench::bandOf(40000000u + i).c_str(), banco, agencia, conta, i % 1000000u,
                unsigned(rng() % 100000), unsigned(rng() % 100), 1 + unsigned(rng() % 12),
                1 + unsigned(rng() % 28), 1 + i / 100000u, 1 + i % 28, i);
            f << linha;
        }
    }
    std::filesystem::rename(parcial, csv);
    return csv;
}

// A fresh folder for one import: empty (0 rows), or a copy of the benchmark register of that size.
std::string PastaParaImportar(uint32_t linhas) {
    const std::string pasta = bench::benchFolder() + "/importar-em" + std::to_string(linhas);
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    if (linhas > 0) {
        const std::string origem = bench::registerWithRows(linhas);
        for (const char* file : {"Cheques.dbf", "Cheques.mdx"})
            std::filesystem::copy_file(origem + file, pasta + "/" + file);
    }
    return pasta;
}

// Args: rows in the register before (0: a new register), rows imported, on the share (1) or the local
// disk (0).
void BM_Importar(benchmark::State& state) {
    const uint32_t antes = uint32_t(state.range(0)), linhas = uint32_t(state.range(1));
    const bool naPartilha = state.range(2) != 0;
    const std::string csv = Csv(linhas);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string pasta = PastaParaImportar(antes);
        std::unique_ptr<SimulatedShare> partilha;
        if (naPartilha) {
            partilha = std::make_unique<SimulatedShare>(pasta);
            if (!partilha->mounted()) return state.SkipWithError(partilha->whyNot().c_str());
            partilha->resetCounters();
        }
        state.ResumeTiming();
        const Execucao e = Roda({"importar", "--pasta", partilha ? partilha->path() : pasta, csv});
        if (e.status != 0) return state.SkipWithError("morvane-cli importar falhou");
        const auto t = partilha ? partilha->counters() : morvane::testing::ShareTraffic{};
        Relata(state, e, partilha ? &t : nullptr);
    }
}
BENCHMARK(BM_Importar)
    ->Args({0, 100000, 1})
    ->Args({1000000, 100000, 1})
    ->Args({0, 100000, 0})
    ->Args({1000000, 100000, 0})
    ->Args({0, 1000000, 0})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
