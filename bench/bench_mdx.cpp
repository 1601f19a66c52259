// The production index at register scale: one million keys a tag.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/mdx/MdxFile.h"

using namespace morvane::data;

namespace {

std::vector<TagDef> registerTags() {
    return {{"DEPOSITO", "DTOS(DEPOSITO)", 8},
            {"INCLUSAO", "DTOS(INCLUSAO)", 8},
            {"BANCO", "BANCO+AGENCIA+CONTA", 17},
            {"VALOR", "STR(VALOR,15,2)", 15}};
}

std::string scratch(const char* name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "morvane-bench-mdx";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Keys of row r for the four tags: dates in daily batches of 1,000, banks, values.
std::string keyOf(int tag, uint32_t r) {
    char buf[32];
    switch (tag) {
    case 0:
        snprintf(buf, sizeof buf, "%08u", 20200101 + r / 1000);
        break;
    case 1:
        snprintf(buf, sizeof buf, "%08u", 20200101 + r / 1000);
        break;
    case 2:
        snprintf(buf, sizeof buf, "%03u%04u%010u", r % 300, r % 9000, r * 7919u % 1000000000u);
        break;
    default:
        snprintf(buf, sizeof buf, "%15.2f", double(r * 2654435761u % 10000000u) / 100.0);
        break;
    }
    return buf;
}

std::vector<KeyEntry> rows(int tag, uint32_t count) {
    std::vector<KeyEntry> out;
    out.reserve(count);
    for (uint32_t r = 1; r <= count; ++r)
        out.push_back({keyOf(tag, r), r});
    return out;
}

// A file whose four tags hold a million keys each, built once.
const std::string& millionFile() {
    static std::string path = [] {
        std::string p = scratch("million.mdx");
        auto f = MdxFile::create(p, "Cheques", 0x25, registerTags());
        for (int t = 0; t < 4; ++t)
            f->rebuildTag(t, rows(t, 1000000));
        return p;
    }();
    return path;
}

void BM_RebuildFourTagsOfAMillion(benchmark::State& state) {
    std::string path = scratch("rebuild.mdx");
    auto f = MdxFile::create(path, "Cheques", 0x25, registerTags());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<KeyEntry>> input;
        for (int t = 0; t < 4; ++t)
            input.push_back(rows(t, 1000000));
        state.ResumeTiming();
        auto guard = f->lockForWrite();
        for (int t = 0; t < 4; ++t)
            f->rebuildTag(t, std::move(input[size_t(t)]));
    }
}
BENCHMARK(BM_RebuildFourTagsOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

// One key inserted into a million-key tag, each insert its own write section.
void BM_InsertIntoMillionTag(benchmark::State& state) {
    auto f = MdxFile::open(millionFile(), false);
    int tag = int(state.range(0));
    uint32_t r = 2000000;
    for (auto _ : state) {
        ++r;
        f->insertKey(tag, keyOf(tag, r % 1000000), r);
    }
}
BENCHMARK(BM_InsertIntoMillionTag)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// Rows appended at the end of the day: four keys a row inside one write section, as the dataset does.
void BM_AppendRowsFourTags(benchmark::State& state) {
    std::string path = scratch("append.mdx");
    for (auto _ : state) {
        state.PauseTiming();
        auto f = MdxFile::create(path, "Cheques", 0x25, registerTags());
        state.ResumeTiming();
        for (uint32_t r = 1; r <= 100000; ++r) {
            auto guard = f->lockForWrite();
            for (int t = 0; t < 4; ++t)
                f->insertKey(t, keyOf(t, r), r);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_AppendRowsFourTags)->Unit(benchmark::kMillisecond)->Iterations(1);

// Removing one row's key from the middle of a run of 1,000 equal keys, then putting it back.
void BM_RemoveFromEqualRun(benchmark::State& state) {
    auto f = MdxFile::open(millionFile(), false);
    uint32_t r = 500500;
    for (auto _ : state) {
        f->removeKey(0, keyOf(0, r), r);
        f->insertKey(0, keyOf(0, r), r);
    }
}
BENCHMARK(BM_RemoveFromEqualRun)->Unit(benchmark::kMicrosecond);

void BM_CursorFirstAndHundredNext(benchmark::State& state) {
    auto f = MdxFile::open(millionFile(), true);
    for (auto _ : state) {
        auto c = f->cursor(2);
        c.first();
        for (int i = 0; i < 100; ++i)
            c.next();
        benchmark::DoNotOptimize(c.recno());
    }
}
BENCHMARK(BM_CursorFirstAndHundredNext)->Unit(benchmark::kMicrosecond);

void BM_SeekInMillionTag(benchmark::State& state) {
    auto f = MdxFile::open(millionFile(), true);
    auto c = f->cursor(3);
    uint32_t r = 0;
    for (auto _ : state) {
        r = (r + 7919) % 1000000 + 1;
        benchmark::DoNotOptimize(c.seek(keyOf(3, r), r));
    }
}
BENCHMARK(BM_SeekInMillionTag)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
