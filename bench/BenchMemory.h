#pragma once
// The process's memory as the benchmarks report it, read from /proc/self/status.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace morvane::bench {

// A "VmHWM:", "VmRSS:", "RssAnon:" … line of the status file, in kilobytes (0 when missing).
inline long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return 0;
}

// Starts a new peak of resident memory (VmHWM) from what is resident now.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace morvane::bench
