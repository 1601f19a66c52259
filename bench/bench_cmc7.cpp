// Band validation and the upper-line split, per band, as the window and morvane-cli run them.
#include "cmc7/CMC7Lib.h"
#include "cmc7/LinhaSuperior.h"
#include "lib/TextoAnsi.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A mix like a day's work: mostly valid bands, some misread ones.
std::vector<std::string> Bandas() {
    std::vector<std::string> bandas;
    for (int i = 0; i < 1024; ++i) {
        std::string banda = "<00123451<0180001235>500000123455:";
        if (i % 8 == 0) // a misread digit in the account
            banda[31] = static_cast<char>('0' + i % 10);
        bandas.push_back(banda);
    }
    return bandas;
}

void BM_ValidaCMC7(benchmark::State& state) {
    const auto bandas = Bandas();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(morvane::ValidaCMC7(bandas[i++ & 1023]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ValidaCMC7);

void BM_ValidaEDerivaLinhaSuperior(benchmark::State& state) {
    const auto bandas = Bandas();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& b = bandas[i++ & 1023];
        if (morvane::ValidaCMC7(b)) {
            auto linha = morvane::DerivaLinhaSuperior(b, {});
            benchmark::DoNotOptimize(linha);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ValidaEDerivaLinhaSuperior);

void BM_ComRegraDeBanco(benchmark::State& state) {
    const auto bandas = Bandas();
    const morvane::BuscaRegra busca = [](const std::string& banco) -> std::optional<morvane::RegraBanco> {
        if (banco == "001") return morvane::RegraBanco{"77", "S"};
        return std::nullopt;
    };
    std::size_t i = 0;
    for (auto _ : state) {
        auto linha = morvane::DerivaLinhaSuperior(bandas[i++ & 1023], busca);
        benchmark::DoNotOptimize(linha);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ComRegraDeBanco);

void BM_ParaAnsi(benchmark::State& state) {
    const std::string ascii = "<00123451<0180001235>500000123455:";
    const std::string acentos = "ã00123451é0180001235ç500000123455€";
    const std::string& texto = state.range(0) ? acentos : ascii;
    std::string ansi;
    for (auto _ : state) {
        morvane::ParaAnsi(texto, ansi);
        benchmark::DoNotOptimize(ansi);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(state.range(0) ? "accented" : "ascii");
}
BENCHMARK(BM_ParaAnsi)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
