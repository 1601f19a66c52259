/*
 * Threads draw task numbers from one shared atomic counter until it passes the count or a shared
 * flag reports a failure.
 */
#include "data/TaskThreads.h"

#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/Errors.h"

namespace morvane::data {

void runTasks(size_t count, unsigned threads, const std::function<std::function<void(size_t)>()>& worker) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::string failure;
    auto work = [&] {
        std::function<void(size_t)> run;
        try {
            run = worker();
        } catch (const std::exception& e) {
            // Only the thread that turns the flag writes the string, so it needs no lock; it is
            // read after the joins.
            if (!failed.exchange(true)) failure = e.what();
            return;
        }
        // With count 3 and two threads, 0, 1 and 2 are run, then 3 and 4 end the loops.
        for (size_t k; !failed && (k = next++) < count;) {
            try {
                run(k);
            } catch (const std::exception& e) {
                if (!failed.exchange(true)) failure = e.what();
            }
        }
    };
    std::vector<std::thread> started;
    // For 0 threads the subtraction would wrap to a huge reservation.
    if (threads > 1) started.reserve(threads - 1);
    try {
        for (unsigned t = 1; t < threads; ++t)
            started.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running, and this one, take every task all the same.
    }
    work();
    for (auto& t : started)
        t.join();
    if (failed) throw morvane::Error(failure);
}

} // namespace morvane::data
