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
// one); the tags are built by the first opening. Kept between runs, and shared with bench_data.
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

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return 0;
}

// Starts a new peak of resident memory (VmHWM) from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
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
