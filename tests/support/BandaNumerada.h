#pragma once
// A valid band, separators included, for a cheque number and an account: tests that record many
// different cheques number them.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "cmc7/CMC7Lib.h"

namespace morvane::testing {

inline std::string BandaNumerada(int cheque, int conta) {
    char d[64];
    std::snprintf(d, sizeof d, "0012345x018%06d5x%010dx", cheque % 1000000, conta);
    d[7] = morvane::Modulo10(std::string_view(d + 8, 10));
    d[18] = morvane::Modulo10(std::string_view(d, 7));
    d[29] = morvane::Modulo10(std::string_view(d + 19, 10));
    const std::string_view s(d, 30);
    std::string banda;
    for (auto [parte, separador] :
         {std::pair{s.substr(0, 8), '<'}, {s.substr(8, 10), '<'}, {s.substr(18), '>'}})
        banda.append(1, separador).append(parte);
    return banda.append(":");
}

} // namespace morvane::testing
