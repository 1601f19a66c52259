#include "data/RowFetcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "data/SharedMapping.h"
#include "data/TaskThreads.h"
#include "lib/ErroDoSistema.h"
#include "lib/Errors.h"

namespace morvane::data {
namespace {

// Local disk: rows between two wanted ones are read rather than skipped up to about what a read costs
// in copying; one read takes at most a quarter of a megabyte, which is still in the processor's cache
// when its wanted rows are picked out of it.
constexpr size_t kLocalGapBytes = 20480;
constexpr size_t kLocalRunBytes = 256u << 10;
// Network share: a request waits a round trip (half a millisecond on an office network, some 6 KB of
// a 100 Mbit link), but many wait at once, so a gap is read across only when it is a couple of rows;
// a run is one request of the kernel's largest size. Requests go out from several threads at a time.
constexpr size_t kRemoteGapBytes = 512;
constexpr size_t kRemoteRunBytes = 128u << 10;
constexpr unsigned kRemoteRequestsAtOnce = 16;

} // namespace

RowFetcher::RowFetcher(const DbfFile& file) : file_(file), remote_(!onLocalFileSystem(file.fd())) {}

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
                                 morvane::TextoDoErroDoSistema(errno));
        if (n == 0) break;
        done += size_t(n);
    }
    const uint32_t got = uint32_t(done / rowLength);
    for (size_t k = run.from; k < run.to; ++k) {
        const uint32_t at = recnoOf(sorted_[k]) - run.first;
        if (at >= got) continue;
        const size_t place = placeOf(sorted_[k]);
        std::memcpy(&rows_[place * rowLength], scratch + size_t(at) * rowLength, rowLength);
        present_[place] = 1;
    }
}

void RowFetcher::fetch(const std::vector<uint32_t>& recnos) {
    const uint32_t rowsNow = file_.rowCount();
    sorted_.clear();
    for (size_t i = 0; i < recnos.size(); ++i)
        if (recnos[i] >= 1 && recnos[i] <= rowsNow) sorted_.push_back(uint64_t(recnos[i]) << 32 | i);
    std::sort(sorted_.begin(), sorted_.end());
    const size_t rowLength = file_.rowLength();
    if (recnos.size() > rowsCapacity_) {
        rows_.reset(); // never two batches' worth at once
        rows_.reset(new char[recnos.size() * rowLength]);
        rowsCapacity_ = recnos.size();
    }
    present_.assign(recnos.size(), 0);

    const uint32_t gapRows =
        uint32_t(std::max<size_t>(1, (remote_ ? kRemoteGapBytes : kLocalGapBytes) / rowLength));
    const uint32_t runRows =
        uint32_t(std::max<size_t>(1, (remote_ ? kRemoteRunBytes : kLocalRunBytes) / rowLength));
    std::vector<Run> runs;
    for (size_t i = 0; i < sorted_.size();) {
        const uint32_t first = recnoOf(sorted_[i]);
        size_t j = i + 1;
        while (j < sorted_.size() && recnoOf(sorted_[j]) - recnoOf(sorted_[j - 1]) <= gapRows &&
               recnoOf(sorted_[j]) - first < runRows)
            ++j;
        runs.push_back({first, recnoOf(sorted_[j - 1]) - first + 1, i, j});
        i = j;
    }
    uint32_t longest = 0;
    for (const Run& r : runs)
        longest = std::max(longest, r.count);
    const unsigned workers = remote_ ? unsigned(std::min<size_t>(kRemoteRequestsAtOnce, runs.size())) : 1;
    if (workers <= 1) {
        if (size_t(longest) * rowLength > scratchBytes_) {
            scratch_.reset(new char[size_t(longest) * rowLength]);
            scratchBytes_ = size_t(longest) * rowLength;
        }
        for (const Run& r : runs)
            readRun(r, scratch_.get());
        return;
    }
    // Each worker takes the next run not yet taken; the runs' rows land in disjoint places.
    runTasks(runs.size(), workers, [&] {
        auto scratch = std::make_shared<std::vector<char>>(size_t(longest) * rowLength);
        return [this, scratch, &runs](size_t k) { readRun(runs[k], scratch->data()); };
    });
}

} // namespace morvane::data
