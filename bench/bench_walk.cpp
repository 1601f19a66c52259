// What a grid over the million-row register needs from the dataset: the row numbers of every live
// row of an order at once, the rows it shows read without moving, and a cheap look whether someone
// else changed the table.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "bench/BenchMemory.h"
#include "bench/BenchRegister.h"
#include "cadastro/Tables.h"
#include "data/DbfFile.h"
#include "data/FieldText.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace std::chrono;

namespace {

using namespace morvane::bench;

// The million-row register with every 10th row deleted, so the walks have rows to skip.
std::string millionRowsSomeDeleted() {
    const std::string source = registerWithRows(1000000);
    const std::string folder = benchFolder() + "/walk/";
    if (std::filesystem::exists(folder + "Cheques.mdx")) return folder;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(source + "Cheques.dbf", folder + "Cheques.dbf");
    auto file = DbfFile::open(folder + "Cheques.dbf");
    for (uint32_t r = 10; r <= file->rowCount(); r += 10)
        file->writeDeletionFlag(r, '*');
    file.reset();
    std::filesystem::copy_file(source + "Cheques.mdx", folder + "Cheques.mdx");
    return folder;
}

// The whole list of live row numbers of one order, on a fresh opening each time (so the index
// blocks it reads are not resident yet). rss_growth_kb: the peak of resident memory during the call
// beyond what it was before and beyond the result itself.
void walkAll(benchmark::State& state, const char* order) {
    const std::string folder = millionRowsSomeDeleted();
    long growth = 0, fileGrowth = 0;
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = makeChequesTable();
        t->setFilePath(folder);
        t->setIndexName(order);
        t->open();
        resetPeak();
        const long before = statusKb("VmRSS:");
        const long fileBefore = statusKb("RssFile:");
        state.ResumeTiming();
        std::vector<uint32_t> live = t->liveRecNos();
        state.PauseTiming();
        fileGrowth = std::max(fileGrowth, statusKb("RssFile:") - fileBefore);
        const long resultKb = static_cast<long>(live.capacity() * sizeof(uint32_t) / 1024);
        growth = std::max(growth, statusKb("VmHWM:") - before - resultKb);
        rows = live.size();
        t.reset();
        state.ResumeTiming();
    }
    if (rows != 900000) state.SkipWithError("wrong number of live rows");
    state.counters["rss_growth_kb"] = static_cast<double>(growth);
    state.counters["file_pages_kb"] = static_cast<double>(fileGrowth);
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_LiveRecNosDepositoOrder(benchmark::State& state) {
    walkAll(state, "DEPOSITO");
}
BENCHMARK(BM_LiveRecNosDepositoOrder)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LiveRecNosBancoOrder(benchmark::State& state) {
    walkAll(state, "BANCO"); // longer keys: four times the leaves
}
BENCHMARK(BM_LiveRecNosBancoOrder)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LiveRecNosRowOrder(benchmark::State& state) {
    walkAll(state, "");
}
BENCHMARK(BM_LiveRecNosRowOrder)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same list through the window calls a view had before: one step per row.
void BM_AllRecNosThroughWindowCalls(benchmark::State& state) {
    const std::string folder = millionRowsSomeDeleted();
    auto t = makeChequesTable();
    t->setFilePath(folder);
    t->setIndexName(state.range(0) ? "DEPOSITO" : "");
    t->open();
    for (auto _ : state)
        if (t->recNosAfter(0, 2000000).size() != 900000) state.SkipWithError("wrong number of live rows");
}
BENCHMARK(BM_AllRecNosThroughWindowCalls)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// A grid page: 40 rows anywhere in the table, every field's text, without moving.
void BM_GridPageThroughRowView(benchmark::State& state) {
    const std::string folder = millionRowsSomeDeleted();
    auto t = makeChequesTable();
    t->setFilePath(folder);
    t->open();
    std::mt19937 rng(5);
    RowView row;
    for (auto _ : state) {
        const uint32_t top = 1 + rng() % 999900;
        for (uint32_t r = top; r < top + 40; ++r) {
            t->readRow(r, row);
            for (int f = 0; f < t->fieldCount(); ++f)
                benchmark::DoNotOptimize(t->field(f).asString(row));
        }
    }
}
BENCHMARK(BM_GridPageThroughRowView)->Unit(benchmark::kMicrosecond);

// The poll a view makes on a timer while nobody writes.
void BM_ChangedSinceWhileNobodyWrites(benchmark::State& state) {
    const std::string folder = millionRowsSomeDeleted();
    auto t = makeChequesTable();
    t->setFilePath(folder);
    t->open();
    const ChangeStamp stamp = t->changeStamp();
    for (auto _ : state)
        if (t->changedSince(stamp)) state.SkipWithError("no one wrote");
}
BENCHMARK(BM_ChangedSinceWhileNobodyWrites)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
