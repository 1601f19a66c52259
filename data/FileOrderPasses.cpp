#include "data/FileOrderPasses.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>

#include "data/SharedMapping.h"
#include "data/TaskThreads.h"
#include "lib/ErroDoSistema.h"
#include "lib/Errors.h"

namespace morvane::data {
namespace {

// One read of the table: a megabyte. On a share the kernel sends it as requests of its largest size;
// a few such reads at a time keep the link busy while each waits its round trip.
constexpr size_t kChunkBytes = 1u << 20;
constexpr unsigned kRemoteReadsAtOnce = 4;

// Stretch numbers are kept in 16 bits a row.
constexpr size_t kMostStretches = std::numeric_limits<uint16_t>::max();

[[noreturn]] void failReading(const DbfFile& file, int error) {
    throw morvane::Error("Error while reading file \"" + file.path() + "\". " +
                         morvane::TextoDoErroDoSistema(error));
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
size_t readAt(int fd, char* out, size_t size, uint64_t offset, const DbfFile& file) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failReading(file, errno);
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

bool writeAt(int fd, const char* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// An unnamed file of this machine's temporary folder, gone with the process; -1 when none can be made.
int temporaryFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-ordem-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

class Passes {
public:
    Passes(const DbfFile& file, const std::vector<uint32_t>& recnos, size_t from, size_t memoryBytes,
           const std::function<bool(uint32_t)>& wanted)
        : file_(file), recnos_(recnos), rows_(file.rowCount()), rowLength_(file.rowLength()),
          remote_(!onLocalFileSystem(file.fd())) {
        plan(from, memoryBytes, wanted);
    }
    ~Passes() {
        if (spill_ >= 0) ::close(spill_);
    }
    Passes(const Passes&) = delete;
    Passes& operator=(const Passes&) = delete;

    bool run(size_t from, const std::function<bool(size_t, const char*)>& visit);

private:
    struct Stretch {
        size_t begin = 0; // the place in recnos of its first row
        uint32_t size = 0, lo = 0, hi = 0;
        uint64_t spillRow = 0; // where its rows start in the temporary file, in rows
    };

    void plan(size_t from, size_t memoryBytes, const std::function<bool(uint32_t)>& wanted);
    // Reads rows lo..hi of the table: those of stretch `keep` into memory, and with `spilling` those of
    // the later stretches into the temporary file.
    void readTable(uint32_t lo, uint32_t hi, size_t keep, bool spilling);
    void takeChunk(uint32_t first, const char* bytes, uint32_t got, size_t keep, bool spilling, size_t chunk,
                   std::vector<char>& gather, std::vector<uint32_t>& counts);
    // Stretch `s` from the temporary file into memory.
    void readSpilled(size_t s);
    void place(uint32_t recno, const char* bytes) {
        const uint32_t slot = slotOf_[recno];
        std::memcpy(&memory_[size_t(slot) * rowLength_], bytes, rowLength_);
        present_[slot] = 1;
    }

    const DbfFile& file_;
    const std::vector<uint32_t>& recnos_;
    const uint32_t rows_;
    const size_t rowLength_;
    const bool remote_;
    std::vector<uint16_t> stretchOf_; // by row number: 1 + its stretch; 0 when it is not read
    std::vector<uint32_t> slotOf_;    // by row number: its place among its stretch's rows
    std::vector<Stretch> stretches_;
    std::unique_ptr<char[]> memory_; // the rows of the stretch being handed, at their places
    std::vector<char> present_, handed_;
    // By chunk of the spilling pass and stretch: the rows of the stretch before that chunk.
    std::vector<uint32_t> spillRank_;
    uint32_t chunkRows_ = 1;
    int spill_ = -1;
    std::atomic<bool> spillFailed_{false};
    std::atomic<uint32_t> end_{0}; // first row number the spilling pass did not find in the file
};

void Passes::plan(size_t from, size_t memoryBytes, const std::function<bool(uint32_t)>& wanted) {
    chunkRows_ = uint32_t(std::max<size_t>(1, kChunkBytes / rowLength_));
    size_t needed = 0;
    stretchOf_.assign(size_t(rows_) + 1, 0);
    slotOf_.assign(size_t(rows_) + 1, 0);
    std::vector<char> seen(size_t(rows_) + 1, 0);
    for (size_t i = from; i < recnos_.size(); ++i) {
        const uint32_t r = recnos_[i];
        if (r == 0 || r > rows_ || seen[r]) continue;
        seen[r] = 1;
        if (wanted(r))
            ++needed;
        else
            seen[r] = 2;
    }
    const size_t perStretch =
        std::max({size_t(1), memoryBytes / rowLength_, (needed + kMostStretches - 1) / kMostStretches});
    for (size_t i = from; i < recnos_.size(); ++i) {
        const uint32_t r = recnos_[i];
        if (r == 0 || r > rows_ || seen[r] != 1) continue;
        seen[r] = 0;
        if (stretches_.empty() || stretches_.back().size == perStretch) {
            Stretch s;
            s.begin = stretches_.empty() ? from : i;
            s.lo = r;
            stretches_.push_back(s);
        }
        Stretch& s = stretches_.back();
        stretchOf_[r] = uint16_t(stretches_.size());
        slotOf_[r] = s.size++;
        s.lo = std::min(s.lo, r);
        s.hi = std::max(s.hi, r);
    }
    uint64_t at = 0;
    for (Stretch& s : stretches_) {
        s.spillRow = at;
        at += s.size;
    }
}

void Passes::takeChunk(uint32_t first, const char* bytes, uint32_t got, size_t keep, bool spilling,
                       size_t chunk, std::vector<char>& gather, std::vector<uint32_t>& counts) {
    const size_t n = stretches_.size();
    if (spilling) {
        // The chunk's rows of each later stretch, together and in row-number order: their ranks
        // among the stretch's rows follow on from the chunks before.
        counts.assign(n + 1, 0);
        for (size_t s = keep + 1; s < n; ++s)
            counts[s + 1] = counts[s] + (spillRank_[(chunk + 1) * n + s] - spillRank_[chunk * n + s]);
        gather.resize(size_t(counts[n]) * rowLength_);
    }
    std::vector<uint32_t> filled(spilling ? n : 0, 0);
    for (uint32_t k = 0; k < got; ++k) {
        const uint32_t r = first + k;
        const uint16_t st = stretchOf_[r];
        if (st == 0) continue;
        const size_t s = st - 1u;
        const char* row = bytes + size_t(k) * rowLength_;
        if (s == keep)
            place(r, row);
        else if (spilling && s > keep)
            std::memcpy(&gather[(size_t(counts[s]) + filled[s]++) * rowLength_], row, rowLength_);
    }
    if (!spilling || spillFailed_) return;
    for (size_t s = keep + 1; s < n; ++s) {
        if (filled[s] == 0) continue;
        const uint64_t row = stretches_[s].spillRow + spillRank_[chunk * n + s];
        if (!writeAt(spill_, &gather[size_t(counts[s]) * rowLength_], size_t(filled[s]) * rowLength_,
                     row * rowLength_))
            spillFailed_ = true;
    }
}

void Passes::readTable(uint32_t lo, uint32_t hi, size_t keep, bool spilling) {
    const size_t n = stretches_.size();
    const size_t chunks = (size_t(hi) - lo) / chunkRows_ + 1;
    if (spilling) {
        spillRank_.assign((chunks + 1) * n, 0);
        std::vector<uint32_t> running(n, 0);
        for (size_t c = 0; c < chunks; ++c) {
            std::copy(running.begin(), running.end(), spillRank_.begin() + long(c * n));
            const uint32_t last = uint32_t(std::min<uint64_t>(hi, uint64_t(lo) + (c + 1) * chunkRows_ - 1));
            for (uint32_t r = uint32_t(lo + c * chunkRows_); r <= last; ++r)
                if (stretchOf_[r]) ++running[stretchOf_[r] - 1u];
        }
        std::copy(running.begin(), running.end(), spillRank_.begin() + long(chunks * n));
        end_ = hi + 1;
    }
    const unsigned workers = remote_ ? unsigned(std::min<size_t>(kRemoteReadsAtOnce, chunks)) : 1;
    runTasks(chunks, workers, [&] {
        struct Worker {
            std::vector<char> buffer, gather;
            std::vector<uint32_t> counts;
        };
        auto w = std::make_shared<Worker>();
        w->buffer.resize(size_t(chunkRows_) * rowLength_);
        return [this, w, lo, hi, keep, spilling](size_t c) {
            const uint32_t first = uint32_t(lo + c * chunkRows_);
            const uint32_t count = uint32_t(std::min<uint64_t>(chunkRows_, uint64_t(hi) - first + 1));
            const size_t got = readAt(file_.fd(), w->buffer.data(), size_t(count) * rowLength_,
                                      file_.headerLength() + uint64_t(first - 1) * rowLength_, file_) /
                               rowLength_;
            if (got < count) {
                uint32_t was = end_;
                while (first + uint32_t(got) < was &&
                       !end_.compare_exchange_weak(was, first + uint32_t(got))) {
                }
            }
            takeChunk(first, w->buffer.data(), uint32_t(got), keep, spilling, c, w->gather, w->counts);
        };
    });
}

void Passes::readSpilled(size_t s) {
    const Stretch& st = stretches_[s];
    const uint16_t mark = uint16_t(s + 1);
    std::vector<char> buffer(size_t(chunkRows_) * rowLength_);
    uint32_t rank = 0, buffered = 0, bufferStart = 0;
    for (uint32_t r = st.lo; r <= st.hi && rank < st.size; ++r) {
        if (stretchOf_[r] != mark) continue;
        if (rank == bufferStart + buffered) {
            bufferStart = rank;
            const uint32_t count = std::min(chunkRows_, st.size - rank);
            const size_t got = readAt(spill_, buffer.data(), size_t(count) * rowLength_,
                                      (st.spillRow + rank) * rowLength_, file_);
            buffered = uint32_t(got / rowLength_);
            if (buffered == 0) return; // the rest was never written: past the end of the table
        }
        if (r < end_) place(r, &buffer[size_t(rank - bufferStart) * rowLength_]);
        ++rank;
    }
}

bool Passes::run(size_t from, const std::function<bool(size_t, const char*)>& visit) {
    if (stretches_.empty()) {
        for (size_t i = from; i < recnos_.size(); ++i)
            if (!visit(i, nullptr)) return false;
        return true;
    }
    uint32_t largest = 0, lo = stretches_.front().lo, hi = 0;
    for (const Stretch& s : stretches_) {
        largest = std::max(largest, s.size);
        lo = std::min(lo, s.lo);
        hi = std::max(hi, s.hi);
    }
    memory_.reset(new char[size_t(largest) * rowLength_]);
    if (stretches_.size() > 1 && remote_) spill_ = temporaryFile();
    for (size_t s = 0; s < stretches_.size(); ++s) {
        const Stretch& st = stretches_[s];
        present_.assign(st.size, 0);
        handed_.assign(st.size, 0);
        if (s == 0 && spill_ >= 0)
            readTable(lo, hi, 0, true);
        else if (s > 0 && spill_ >= 0 && !spillFailed_)
            readSpilled(s);
        else
            readTable(st.lo, st.hi, s, false);
        const size_t end = s + 1 < stretches_.size() ? stretches_[s + 1].begin : recnos_.size();
        const uint16_t mark = uint16_t(s + 1);
        for (size_t i = st.begin; i < end; ++i) {
            const uint32_t r = recnos_[i];
            const char* row = nullptr;
            if (r != 0 && r <= rows_ && stretchOf_[r] == mark) {
                const uint32_t slot = slotOf_[r];
                if (!handed_[slot] && present_[slot]) row = &memory_[size_t(slot) * rowLength_];
                handed_[slot] = 1;
            }
            if (!visit(i, row)) return false;
        }
    }
    return true;
}

} // namespace

bool walkInFileOrder(const DbfFile& file, const std::vector<uint32_t>& recnos, size_t from,
                     size_t memoryBytes, const std::function<bool(uint32_t recno)>& wanted,
                     const std::function<bool(size_t i, const char* row)>& visit) {
    Passes passes(file, recnos, from, memoryBytes, wanted);
    return passes.run(from, visit);
}

} // namespace morvane::data
