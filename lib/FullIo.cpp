#include "lib/FullIo.h"

#include <cerrno>
#include <unistd.h>

namespace morvane {
namespace {

// Calls `step(done)` for the rest until `size` bytes are through; a step of 0 ends it early.
template <class Step> ssize_t untilDone(size_t size, Step step) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// A write that took nothing more is a full disk (the system does not say).
bool allWritten(ssize_t done, size_t size) {
    if (done < 0) return false;
    if (static_cast<size_t>(done) < size) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

} // namespace

ssize_t preadFull(int fd, void* buf, size_t size, uint64_t offset) {
    return untilDone(size, [&](size_t done) {
        return ::pread(fd, static_cast<char*>(buf) + done, size - done, static_cast<off_t>(offset + done));
    });
}

bool pwriteFull(int fd, const void* buf, size_t size, uint64_t offset) {
    return allWritten(untilDone(size,
                                [&](size_t done) {
                                    return ::pwrite(fd, static_cast<const char*>(buf) + done, size - done,
                                                    static_cast<off_t>(offset + done));
                                }),
                      size);
}

bool writeFull(int fd, const void* buf, size_t size) {
    return allWritten(untilDone(size,
                                [&](size_t done) {
                                    return ::write(fd, static_cast<const char*>(buf) + done, size - done);
                                }),
                      size);
}

ssize_t readOnce(int fd, void* buf, size_t size) {
    ssize_t n;
    do
        n = ::read(fd, buf, size);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace morvane
