// The register at a million rows, through the paths morvane-cli and the window use: importing,
// opening and walking, Locate by band text, recording a cheque (GravaNoRegistro), appending,
// rebuilding the tags, and `morvane-cli gravar` of 10,000 cheques from standard input.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "bench/BenchRegister.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/Registro.h"
#include "cadastro/Tables.h"
#include "tests/support/ChequeDeExemplo.h"

using namespace morvane;
using namespace morvane::data;
using namespace morvane::cadastro;
using namespace std::chrono;

namespace {

const std::string kPrograma = MORVANE_BINARY_DIR "/cli/morvane-cli";
constexpr int kLinhas = 1000000;

std::string Banda(uint32_t cheque, uint32_t conta) {
    return bench::validBand(cheque, conta);
}

double Segundos(steady_clock::time_point desde) {
    return duration<double>(steady_clock::now() - desde).count();
}

int Roda(const std::string& linha) {
    const int status = std::system(linha.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The temporary folder of the whole run, with the million-row register imported by
// morvane-cli importar from a generated CSV; removed at exit.
class Registro1M {
public:
    static Registro1M& instancia() {
        static Registro1M r;
        return r;
    }
    const std::string& pasta() const { return pasta_; }
    bool pronto() const { return pronto_; }
    double segundosDeImportacao() const { return importacao_; }

private:
    Registro1M() {
        std::string modelo = (std::filesystem::temp_directory_path() / "morvane-bench-XXXXXX").string();
        if (!mkdtemp(modelo.data())) return;
        pasta_ = modelo;
        if (!std::filesystem::exists(kPrograma)) return;
        const std::string csv = pasta_ + "/registro.csv";
        {
            std::ofstream f(csv, std::ios::binary);
            std::mt19937 rng(42);
            f << "CMC7,COMP,BANCO,AGENCIA,C1,CONTA,C2,CHEQUE,C3,VALOR,DEPOSITO,INCLUSAO,EMITENTE\n";
            char linha[256];
            for (uint32_t i = 0; i < kLinhas; ++i) {
                const unsigned banco = 1 + rng() % 400, agencia = rng() % 10000, conta = rng() % 100000000;
                std::snprintf(
                    linha, sizeof linha,
                    "%s,018,%03u,%04u,1,%010u,2,%06u,3,%u.%02u,2020-%02u-%02u,2021-%02u-%02u,Emitente %u\n",
                    Banda(i, i / 1000000u).c_str(), banco, agencia, conta, i % 1000000u,
                    unsigned(rng() % 100000), unsigned(rng() % 100), 1 + unsigned(rng() % 12),
                    1 + unsigned(rng() % 28), 1 + i / 100000u, 1 + i % 28, i);
                f << linha;
            }
        }
        const auto inicio = steady_clock::now();
        pronto_ =
            Roda("'" + kPrograma + "' --pasta '" + pasta_ + "' importar '" + csv + "' > /dev/null") == 0;
        importacao_ = Segundos(inicio);
        std::filesystem::remove(csv);
    }
    ~Registro1M() {
        std::error_code ec;
        if (!pasta_.empty()) std::filesystem::remove_all(pasta_, ec);
    }

    std::string pasta_;
    bool pronto_ = false;
    double importacao_ = 0;
};

bool Prepara(benchmark::State& state) {
    if (Registro1M::instancia().pronto()) return true;
    state.SkipWithError("morvane-cli missing or its import failed");
    return false;
}

std::unique_ptr<Dataset> Abre(const std::string& pasta) {
    auto t = makeChequesTable();
    t->setFilePath(pasta + "/");
    t->open();
    return t;
}

long ResidenteKb() {
    long paginas = 0, residente = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &paginas, &residente) != 2) residente = 0;
        std::fclose(f);
    }
    return residente * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_Importar1M(benchmark::State& state) {
    if (!Prepara(state)) return;
    for (auto _ : state)
        state.SetIterationTime(Registro1M::instancia().segundosDeImportacao());
}
BENCHMARK(BM_Importar1M)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AbreEPrimeiras100EmDeposito(benchmark::State& state) {
    if (!Prepara(state)) return;
    long crescimento = 0;
    for (auto _ : state) {
        const long antes = ResidenteKb();
        auto t = Abre(Registro1M::instancia().pasta());
        int n = 0;
        for (t->first(); !t->eof() && n < 100; t->next(), ++n)
            benchmark::DoNotOptimize(t->field(0).asString());
        crescimento = std::max(crescimento, ResidenteKb() - antes);
    }
    state.counters["rss_growth_kb"] = double(crescimento);
}
BENCHMARK(BM_AbreEPrimeiras100EmDeposito)->Unit(benchmark::kMillisecond);

void BM_LocateCmc7(benchmark::State& state) {
    if (!Prepara(state)) return;
    const bool achado = state.range(0) == 1;
    auto t = Abre(Registro1M::instancia().pasta());
    auto inicio = steady_clock::now();
    t->locate("CMC7", Banda(1, 0)); // the first lookup reads the table once
    state.counters["first_locate_ms"] = Segundos(inicio) * 1000;
    std::mt19937 rng(7);
    for (auto _ : state) {
        const uint32_t i = rng() % kLinhas;
        const std::string banda = achado ? Banda(i, 0) : Banda(i, 99);
        if (t->locate("CMC7", banda) != achado) state.SkipWithError("wrong Locate result");
    }
}
BENCHMARK(BM_LocateCmc7)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Finding a cheque by its digits, in every form the register may hold it: a band read again and
// found in its printed form, and a new cheque, which looks for all its forms and finds none.
void BM_LinhaDoCheque(benchmark::State& state) {
    if (!Prepara(state)) return;
    const bool achado = state.range(0) == 1;
    auto t = Abre(Registro1M::instancia().pasta());
    t->locate("CMC7", Banda(1, 0));
    std::mt19937 rng(11);
    for (auto _ : state) {
        const uint32_t i = rng() % kLinhas;
        const std::string banda = achado ? Banda(i, 0) : Banda(i, 99);
        if ((LinhaDoCheque(*t, banda) != 0) != achado) state.SkipWithError("wrong result");
    }
}
BENCHMARK(BM_LinhaDoCheque)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One whole recording, as GravarCheque does it: Locate, Edit or Insert, 13 fields, Post.
void BM_GravaNoRegistro(benchmark::State& state) {
    if (!Prepara(state)) return;
    const bool atualiza = state.range(0) == 1;
    auto t = Abre(Registro1M::instancia().pasta());
    t->locate("CMC7", Banda(1, 0));
    std::mt19937 rng(9);
    uint32_t nova = 0;
    for (auto _ : state) {
        const std::string banda = atualiza ? Banda(rng() % kLinhas, 0) : Banda(nova++, 77);
        ChequeParaGravar c = morvane::testing::ChequeDeExemplo(
            banda, double(rng() % 100000) / 100, "Emitente", year(2024) / 5 / 1, year(2024) / 5 / 2);
        GravaNoRegistro(*t, c);
    }
}
BENCHMARK(BM_GravaNoRegistro)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// 100,000 new cheques recorded one at a time into an empty register through the recording
// core: each a Locate that finds nothing, an insert and its keys into the four tags.
void BM_100000GravacoesNovasComQuatroEtiquetas(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string pasta = Registro1M::instancia().pasta() + "/acrescimos";
        std::filesystem::remove_all(pasta);
        std::filesystem::create_directories(pasta);
        auto t = Abre(pasta);
        ChequeParaGravar c{{},       "018", "001", "2345", "8", "0000012345", "5",
                           "000123", "6",   0,     {},     {},  "Emitente"};
        state.ResumeTiming();
        for (uint32_t i = 0; i < 100000; ++i) {
            c.cmc7 = Banda(i, 5);
            c.banco = std::to_string(i % 400);
            c.valor = i / 100.0;
            c.deposito = year(2024) / 5 / (1 + i % 28);
            c.inclusao = year(2024) / 5 / 2;
            GravaNoRegistro(*t, c);
        }
        state.PauseTiming();
        t->close();
        std::filesystem::remove_all(pasta);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_100000GravacoesNovasComQuatroEtiquetas)->Iterations(1)->Unit(benchmark::kMillisecond);

// morvane-cli reindexar: the four tags built again from a million rows.
void BM_ReindexarQuatroEtiquetas1M(benchmark::State& state) {
    if (!Prepara(state)) return;
    for (auto _ : state)
        if (Roda("'" + kPrograma + "' --pasta '" + Registro1M::instancia().pasta() +
                 "' reindexar > /dev/null") != 0)
            state.SkipWithError("reindexar failed");
}
BENCHMARK(BM_ReindexarQuatroEtiquetas1M)->Iterations(1)->Unit(benchmark::kMillisecond);

// morvane-cli gravar of 10,000 cheques from standard input into the million-row register
// (opening, bank rules, one Locate and one insert or update per cheque).
void BM_GravarCli10000Em1M(benchmark::State& state) {
    if (!Prepara(state)) return;
    const std::string pasta = Registro1M::instancia().pasta();
    const std::string entrada = pasta + "/gravar.csv";
    uint32_t lote = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream f(entrada);
            f << "banda,valor,deposito,emitente\n";
            for (uint32_t i = 0; i < 10000; ++i)
                f << Banda(i, 1000 + lote) << ',' << i % 1000 << ".5,2024-06-" << 10 + i % 20
                  << ",Emitente\n";
        }
        ++lote;
        state.ResumeTiming();
        if (Roda("'" + kPrograma + "' --pasta '" + pasta + "' gravar < '" + entrada + "'") != 0)
            state.SkipWithError("gravar failed");
    }
    std::filesystem::remove(entrada);
}
BENCHMARK(BM_GravarCli10000Em1M)->Iterations(1)->Unit(benchmark::kMillisecond);

// morvane-cli verificar over the million rows and their four tags.
void BM_Verificar1M(benchmark::State& state) {
    if (!Prepara(state)) return;
    for (auto _ : state)
        if (Roda("'" + kPrograma + "' --pasta '" + Registro1M::instancia().pasta() +
                 "' verificar > /dev/null") != 0)
            state.SkipWithError("verificar found problems");
}
BENCHMARK(BM_Verificar1M)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
