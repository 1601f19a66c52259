#pragma once
// What crossed the simulated share's link, kept in a small file both the server and the test map.
#include <atomic>
#include <cstdint>

namespace morvane::testing {

struct ShareCounters {
    std::atomic<uint64_t> reads{0};
    std::atomic<uint64_t> readBytes{0};
    std::atomic<uint64_t> writes{0};
    std::atomic<uint64_t> writeBytes{0};
    std::atomic<uint64_t> opens{0};
    std::atomic<uint64_t> getattrs{0};
    std::atomic<uint64_t> requests{0}; // every request, those above included
    std::atomic<uint64_t> linkNs{0};   // time the requests spent on the link, round trips included
    std::atomic<uint32_t> hung{0};     // set: the server holds every request unanswered
};

} // namespace morvane::testing
