// The register into an .xlsx workbook (second argument 0), as the button and morvane-cli exportar make
// it, or into CSV (1): the walk, the cells, the fitted columns and the finished file in place. Target
// for 10^5 rows: under 3 s and under 32 MB of growth of the process. rss_growth_kb: the peak of resident
// memory during the export beyond what it was before (the register's file pages included); anon_growth_kb:
// the memory of its own, resident at the end beyond before (the peak of anonymous memory is not reported by
// the kernel).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstring>

#include "bench/BenchMemory.h"
#include "bench/BenchRegister.h"
#include "cadastro/ExportaExcel.h"
#include "lib/EscritorDeLinhas.h"

namespace {

using namespace morvane::bench;

void BM_ExportaRegistro(benchmark::State& state) {
    const auto rows = static_cast<uint32_t>(state.range(0));
    const std::string folder = registerWithRows(rows);
    const std::string saida =
        benchFolder() + "/exportado-" + std::to_string(rows) + (state.range(1) == 0 ? ".xlsx" : ".csv");
    long growth = 0, anonGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(saida);
        auto t = makeChequesTable();
        t->setFilePath(folder);
        t->setOpenMode(OpenMode::ReadOnly);
        t->open();
        resetPeak();
        const long before = statusKb("VmRSS:");
        const long anonBefore = statusKb("RssAnon:");
        state.ResumeTiming();
        {
            const auto escritor = morvane::EscritorPara(saida);
            morvane::cadastro::ExportaExcel(*t, *escritor, nullptr);
        }
        state.PauseTiming();
        growth = std::max(growth, statusKb("VmHWM:") - before);
        anonGrowth = std::max(anonGrowth, statusKb("RssAnon:") - anonBefore);
        t.reset();
        state.ResumeTiming();
    }
    struct stat st {};
    if (::stat(saida.c_str(), &st) != 0 || st.st_size < static_cast<off_t>(rows) * 20)
        state.SkipWithError("no workbook, or a short one");
    state.counters["rss_growth_kb"] = static_cast<double>(growth);
    state.counters["anon_growth_kb"] = static_cast<double>(anonGrowth);
    state.counters["file_mb"] = static_cast<double>(st.st_size) / (1 << 20);
    std::filesystem::remove(saida);
}
BENCHMARK(BM_ExportaRegistro)->Args({100000, 0})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportaRegistro)->Args({1000000, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportaRegistro)->Args({100000, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportaRegistro)->Args({1000000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
