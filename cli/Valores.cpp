#include "cli/Valores.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace morvane::cli {

using namespace std::chrono;

std::optional<year_month_day> LeData(std::string_view t) {
    const auto digitos = [&](std::size_t de, std::size_t n) {
        int v = 0;
        for (std::size_t i = de; i < de + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    const int a = digitos(0, 4), m = digitos(5, 2), d = digitos(8, 2);
    if (a < 1 || m < 0 || d < 0) return std::nullopt;
    const year_month_day data{year(a), month(unsigned(m)), day(unsigned(d))};
    if (!data.ok()) return std::nullopt;
    return data;
}

std::string TextoDaData(const std::optional<year_month_day>& data) {
    if (!data) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(data->year()), unsigned(data->month()),
                  unsigned(data->day()));
    return buf;
}

std::optional<double> LeValor(std::string_view t) {
    if (t.empty() || t.front() == '+') return std::nullopt;
    double v = 0;
    const auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || fim != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    char buf[64];
    if (std::snprintf(buf, sizeof buf, "%.2f", v) > 15) return std::nullopt;
    return v;
}

year_month_day Hoje() {
    const std::time_t agora = std::time(nullptr);
    std::tm tm{};
    localtime_r(&agora, &tm);
    return year_month_day{year(tm.tm_year + 1900), month(unsigned(tm.tm_mon + 1)), day(unsigned(tm.tm_mday))};
}

} // namespace morvane::cli
