#pragma once
// The benchmarks' registers: a folder kept between runs under the build folder, and registers of a
// given size written straight into the file (much faster than recording them one by one).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cadastro/Tables.h"
#include "cmc7/CMC7Lib.h"
#include "data/DbfFile.h"
#include "data/FieldText.h"

namespace morvane::bench {

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace std::chrono;

inline std::string benchFolder() {
    static const std::string folder = [] {
        std::string f = std::string(MORVANE_BINARY_DIR) + "/bench-data";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

inline std::string bandOf(uint32_t i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "<%08u<%010u>%012u:", i % 99999999u, i * 7u, i * 13u);
    return buf;
}

// A valid band (its three check digits right) of bank 001, branch 2345, for a cheque number and an
// account.
inline std::string validBand(uint32_t cheque, uint32_t conta) {
    char d[64];
    std::snprintf(d, sizeof d, "0012345x018%06u5x%010ux", cheque % 1000000u, conta);
    d[7] = Modulo10(std::string_view(d + 8, 10));
    d[18] = Modulo10(std::string_view(d, 7));
    d[29] = Modulo10(std::string_view(d + 19, 10));
    std::string b = "<";
    b.append(d, 8).append("<").append(d + 8, 10).append(">").append(d + 18, 12).append(":");
    return b;
}

// A register of `rows` rows written straight into the file (much faster than recording them one by
// one); the tags are built by the first opening. Kept between runs.
inline std::string registerWithRows(uint32_t rows) {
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

// A copy of that register in a folder of its own (`name` and the row count, no trailing slash), made
// once and kept between runs: what a benchmark records into it must not change the register the
// others use.
inline std::string registerCopy(uint32_t rows, const std::string& name) {
    const std::string origin = registerWithRows(rows);
    const std::string folder = benchFolder() + "/" + name + std::to_string(rows);
    if (!std::filesystem::exists(folder + "/Cheques.mdx")) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const char* file : {"Cheques.dbf", "Cheques.mdx"})
            std::filesystem::copy_file(origin + file, folder + "/" + file);
    }
    return folder;
}

} // namespace morvane::bench
