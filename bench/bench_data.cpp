// Table files and dataset at register sizes up to a million rows: opening, walking, Locate by band
// text, recording a cheque, appending, rebuilding the tags.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

#include "bench/BenchRegister.h"
#include "cadastro/Tables.h"
#include "data/DbfFile.h"
#include "data/FieldText.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace std::chrono;

namespace {

using namespace morvane::bench;

// A new folder under the bench folder holding a copy of the million-row register's files.
std::string copyOfMillionRows(const std::string& name, bool withIndex) {
    const std::string source = registerWithRows(1000000);
    const std::string folder = benchFolder() + "/" + name + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(source + "Cheques.dbf", folder + "Cheques.dbf");
    if (withIndex) std::filesystem::copy_file(source + "Cheques.mdx", folder + "Cheques.mdx");
    return folder;
}

long residentKb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_OpenAndFirst100InDepositoOrder(benchmark::State& state) {
    const std::string folder = registerWithRows(static_cast<uint32_t>(state.range(0)));
    long growth = 0;
    for (auto _ : state) {
        const long before = residentKb();
        auto t = makeChequesTable();
        t->setFilePath(folder);
        t->open();
        int n = 0;
        for (t->first(); !t->eof() && n < 100; t->next(), ++n)
            benchmark::DoNotOptimize(t->field(0).asString());
        growth = std::max(growth, residentKb() - before);
    }
    state.counters["rss_growth_kb"] = static_cast<double>(growth);
}
BENCHMARK(BM_OpenAndFirst100InDepositoOrder)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LocateBand(benchmark::State& state) {
    const uint32_t rows = static_cast<uint32_t>(state.range(0));
    const std::string folder = registerWithRows(rows);
    auto t = makeChequesTable();
    t->setFilePath(folder);
    t->open();
    auto start = steady_clock::now();
    t->locate("CMC7", bandOf(1)); // builds the lookup
    state.counters["first_locate_ms"] = duration<double, std::milli>(steady_clock::now() - start).count();
    std::mt19937 rng(7);
    std::vector<double> times;
    for (auto _ : state) {
        const bool present = rng() % 2 == 0;
        const std::string band = present ? bandOf(1 + rng() % rows) : "<nope" + std::to_string(rng()) + ":";
        auto s = steady_clock::now();
        bool found = t->locate("CMC7", band);
        times.push_back(duration<double, std::micro>(steady_clock::now() - s).count());
        if (found != present) state.SkipWithError("wrong Locate result");
    }
    state.counters["median_us"] = median(times);
}
BENCHMARK(BM_LocateBand)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// One recording as the window does it: Locate by band, Edit or Insert, thirteen assignments, Post.
void BM_RecordCheque(benchmark::State& state) {
    const std::string folder = copyOfMillionRows("recording", true);
    auto t = makeChequesTable();
    t->setFilePath(folder);
    t->open();
    t->locate("CMC7", bandOf(1));
    std::mt19937 rng(9);
    std::vector<double> times;
    uint32_t fresh = 2000000;
    for (auto _ : state) {
        const std::string band = rng() % 2 ? bandOf(1 + rng() % 1000000) : bandOf(fresh++);
        auto s = steady_clock::now();
        if (t->locate("CMC7", band))
            t->edit();
        else
            t->insert();
        t->fieldByName("CMC7").setAsString(band);
        for (const char* name : {"COMP", "BANCO", "AGENCIA", "C1", "CONTA", "C2", "CHEQUE", "C3"})
            t->fieldByName(name).setAsString("1");
        t->fieldByName("VALOR").setAsFloat((rng() % 100000) / 100.0);
        t->fieldByName("DEPOSITO").setAsDate(year(2024) / 5 / 1);
        t->fieldByName("INCLUSAO").setAsDate(year(2024) / 5 / 2);
        t->fieldByName("EMITENTE").setAsString("Emitente");
        t->post();
        times.push_back(duration<double, std::micro>(steady_clock::now() - s).count());
    }
    state.counters["median_us"] = median(times);
    t->close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordCheque)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void appendRowsWithFourTags(benchmark::State& state, uint32_t rows) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = benchFolder() + "/append/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto t = makeChequesTable();
        t->setFilePath(folder);
        t->open();
        state.ResumeTiming();
        for (uint32_t i = 0; i < rows; ++i) {
            t->insert();
            t->fieldByName("CMC7").setAsString(bandOf(i));
            t->fieldByName("BANCO").setAsString(std::to_string(i % 400));
            t->fieldByName("VALOR").setAsFloat(i / 100.0);
            t->fieldByName("DEPOSITO").setAsDate(year(2024) / 5 / (1 + i % 28));
            t->fieldByName("INCLUSAO").setAsDate(year(2024) / 5 / 2);
            t->post();
        }
        state.PauseTiming();
        t->close();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
}
void BM_Append100000WithFourTags(benchmark::State& state) {
    appendRowsWithFourTags(state, 100000);
}
BENCHMARK(BM_Append100000WithFourTags)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same at a tenth of the size, small enough to run under a profiler.
void BM_Append10000WithFourTags(benchmark::State& state) {
    appendRowsWithFourTags(state, 10000);
}
BENCHMARK(BM_Append10000WithFourTags)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RebuildFourTagsOf1M(benchmark::State& state) {
    const std::string folder = copyOfMillionRows("rebuild", false);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(folder + "Cheques.mdx");
        auto t = makeChequesTable();
        t->setFilePath(folder);
        state.ResumeTiming();
        t->open(); // index missing: four tags built from all rows
        state.PauseTiming();
        t->close();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RebuildFourTagsOf1M)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
