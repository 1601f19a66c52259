#include "data/RowFetcher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "data/SharedMapping.h"
#include "lib/Errors.h"

namespace morvane::data {
namespace {

// Local disk: rows between two wanted ones are read rather than skipped up to about what a read costs
// in copying; one read takes at most a couple of megabytes.
constexpr size_t kLocalGapBytes = 20480;
constexpr size_t kLocalRunBytes = 2u << 20;
// Network share: a request waits a round trip (half a millisecond on an office network, some 6 KB of
// a 100 Mbit link), but many wait at once, so a gap is read across only when it is a couple of rows;
// a run is one request of the kernel's largest size. Requests go out from several threads at a time.
constexpr size_t kRemoteGapBytes = 512;
constexpr size_t kRemoteRunBytes = 128u << 10;
constexpr unsigned kRemoteRequestsAtOnce = 16;

} // namespace

RowFetcher::RowFetcher(const DbfFile& file) : file_(file), remote_(!onLocalFileSystem(file.fd())) {}

const char* RowFetcher::row(uint32_t recno) const {
    const auto it = std::lower_bound(wanted_.begin(), wanted_.end(), recno);
    if (it == wanted_.end() || *it != recno) return nullptr;
    const size_t i = size_t(it - wanted_.begin());
    return present_[i] ? &rows_[i * file_.rowLength()] : nullptr;
}

void RowFetcher::readRun(const Run& run, char* scratch) {
    const size_t rowLength = file_.rowLength();
    const size_t size = size_t(run.count) * rowLength;
    const uint64_t offset = file_.headerLength() + uint64_t(run.first - 1) * rowLength;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(file_.fd(), scratch + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw morvane::Error("Error while reading file \"" + file_.path() + "\". " +
                                 std::strerror(errno));
        if (n == 0) break;
        done += size_t(n);
    }
    const uint32_t got = uint32_t(done / rowLength);
    for (size_t k = run.from; k < run.to; ++k)
        if (wanted_[k] - run.first < got) {
            std::memcpy(&rows_[k * rowLength], scratch + size_t(wanted_[k] - run.first) * rowLength,
                        rowLength);
            present_[k] = 1;
        }
}

void RowFetcher::fetch(std::vector<uint32_t> recnos) {
    std::sort(recnos.begin(), recnos.end());
    recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
    rowsNow_ = file_.rowCount();
    while (!recnos.empty() && recnos.back() > rowsNow_)
        recnos.pop_back();
    if (!recnos.empty() && recnos.front() == 0) recnos.erase(recnos.begin());
    wanted_ = std::move(recnos);
    const size_t rowLength = file_.rowLength();
    rows_.resize(wanted_.size() * rowLength);
    present_.assign(wanted_.size(), 0);

    const uint32_t gapRows =
        uint32_t(std::max<size_t>(1, (remote_ ? kRemoteGapBytes : kLocalGapBytes) / rowLength));
    const uint32_t runRows =
        uint32_t(std::max<size_t>(1, (remote_ ? kRemoteRunBytes : kLocalRunBytes) / rowLength));
    std::vector<Run> runs;
    for (size_t i = 0; i < wanted_.size();) {
        size_t j = i + 1;
        while (j < wanted_.size() && wanted_[j] - wanted_[j - 1] <= gapRows &&
               wanted_[j] - wanted_[i] < runRows)
            ++j;
        runs.push_back({wanted_[i], wanted_[j - 1] - wanted_[i] + 1, i, j});
        i = j;
    }
    uint32_t longest = 0;
    for (const Run& r : runs)
        longest = std::max(longest, r.count);
    const unsigned workers = remote_ ? unsigned(std::min<size_t>(kRemoteRequestsAtOnce, runs.size())) : 1;
    if (workers <= 1) {
        std::unique_ptr<char[]> scratch(new char[size_t(longest) * rowLength]);
        for (const Run& r : runs)
            readRun(r, scratch.get());
        return;
    }
    // Each worker takes the next run not yet taken; the runs' rows land in disjoint places.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::string failure;
    auto work = [&] {
        std::unique_ptr<char[]> scratch(new char[size_t(longest) * rowLength]);
        for (size_t k; !failed && (k = next++) < runs.size();) {
            try {
                readRun(runs[k], scratch.get());
            } catch (const std::exception& e) {
                if (!failed.exchange(true)) failure = e.what();
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (auto& t : threads)
        t.join();
    if (failed) throw morvane::Error(failure);
}

} // namespace morvane::data
