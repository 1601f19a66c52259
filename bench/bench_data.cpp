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

#include "cadastro/Tables.h"
#include "data/DbfFile.h"
#include "data/FieldText.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace std::chrono;

namespace {

std::string benchFolder() {
    static const std::string folder = [] {
        std::string f = std::string(MORVANE_BINARY_DIR) + "/bench-data";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

std::string bandOf(uint32_t i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "<%08u<%010u>%012u:", i % 99999999u, i * 7u, i * 13u);
    return buf;
}

// A register of `rows` rows written straight into the file (much faster than recording them one by
// one); the tags are built by the first opening. Kept between runs.
std::string registerWithRows(uint32_t rows) {
    const std::string folder = benchFolder() + "/rows" + std::to_string(rows) + "/";
    if (std::filesystem::exists(folder + "Cheques.mdx")) return folder;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        auto t = makeChequesTable();
        t->setFilePath(folder);
        t->open();
    }
    std::filesystem::remove(folder + "Cheques.mdx");
    auto file = DbfFile::open(folder + "Cheques.dbf");
    const auto& f = file->fields();
    std::mt19937 rng(42);
    std::string chunk;
    std::ofstream out(folder + "Cheques.dbf", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(file->headerLength());
    for (uint32_t i = 1; i <= rows; ++i) {
        std::string row(file->rowLength(), ' ');
        putText(&row[f[0].offset], f[0].length, bandOf(i));
        putText(&row[f[2].offset], 3, std::to_string(1 + rng() % 400));
        putText(&row[f[3].offset], 4, std::to_string(rng() % 10000));
        putText(&row[f[5].offset], 10, std::to_string(rng() % 100000000));
        putFloat(&row[f[9].offset], 18, 8, (rng() % 10000000) / 100.0);
        putDate(&row[f[10].offset], sys_days(year(2020) / 1 / 1) + days(rng() % 365));
        putDate(&row[f[11].offset], sys_days(year(2020) / 1 / 1) + days(i / 4000));
        putText(&row[f[12].offset], 60, "Emitente " + std::to_string(i));
        chunk += row;
        if (chunk.size() > (8u << 20)) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    chunk.push_back(0x1A);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.close();
    file.reset();
    DbfFile::open(folder + "Cheques.dbf"); // corrects the count
    auto t = makeChequesTable();
    t->setFilePath(folder);
    t->open(); // builds the four tags
    return folder;
}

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
