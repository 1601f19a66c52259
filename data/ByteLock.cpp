#include "data/ByteLock.h"
#include "lib/ErroDoSistema.h"
#include "lib/MilissegundosDoAmbiente.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "lib/Errors.h"

namespace morvane::data {
namespace {

struct flock describe(short type, uint64_t offset, uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0; // required for open-file-description locks
    return fl;
}

thread_local LockWaitObserver observer;

std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(link, path.data(), path.size());
    if (n <= 0) return "fd " + std::to_string(fd);
    path.resize(size_t(n));
    return path;
}

} // namespace

namespace {

// Said to the clerk as it is, wherever the wait was (a grid's row, the navigator's look-ahead): "Outra
// cópia do Morvane não liberou <arquivo> em 30 s".
std::string gaveUpText(const std::string& file, int limitMs) {
    const std::string seconds =
        limitMs % 1000 == 0 ? std::to_string(limitMs / 1000)
                            : std::to_string(limitMs / 1000) + "," + std::to_string(limitMs % 1000 / 100);
    return "Outra cópia do Morvane não liberou " + file + " em " + seconds + " s";
}

} // namespace

LockWaitTimeout::LockWaitTimeout(std::string file, int limitMs)
    : morvane::Error(gaveUpText(file, limitMs)), file_(std::move(file)), limitMs_(limitMs) {}

int lockWaitLimitMs() {
    return MilissegundosDoAmbiente("MORVANE_ESPERA_TRAVA_MS", 30000);
}

LockWaitReport::LockWaitReport(LockWaitObserver o) : previous_(std::move(observer)) {
    observer = std::move(o);
}

LockWaitReport::~LockWaitReport() {
    observer = std::move(previous_);
}

void waitForLock(int fd, const std::function<bool()>& attempt, int limitMs) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const int limit = limitMs < 0 ? lockWaitLimitMs() : limitMs;
    auto nextTold = start + seconds(1);
    for (;;) {
        if (attempt()) return;
        const auto now = steady_clock::now();
        if (now - start >= milliseconds(limit)) throw LockWaitTimeout(pathOf(fd), limit);
        if (now >= nextTold && observer) {
            observer(pathOf(fd), duration_cast<milliseconds>(now - start));
            nextTold = steady_clock::now() + milliseconds(100);
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
}

bool tryLockBytes(int fd, uint64_t offset, uint64_t length, LockKind kind) {
    struct flock fl = describe(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK, offset, length);
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        throw morvane::Error(std::string("Lock failed: ") + morvane::TextoDoErroDoSistema(errno));
    }
}

bool lockBytesRetrying(int fd, uint64_t offset, uint64_t length, LockKind kind, int timeoutMs) {
    const auto attempt = [&] { return tryLockBytes(fd, offset, length, kind); };
    if (timeoutMs < 0) {
        waitForLock(fd, attempt);
        return true;
    }
    try {
        waitForLock(fd, attempt, std::min(timeoutMs, lockWaitLimitMs()));
        return true;
    } catch (const LockWaitTimeout&) {
        return false;
    }
}

bool lockedElsewhere(int fd, uint64_t offset, uint64_t length) {
    struct flock fl = describe(F_WRLCK, offset, length);
    while (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        if (errno != EINTR)
            throw morvane::Error(std::string("Lock failed: ") + morvane::TextoDoErroDoSistema(errno));
    }
    return fl.l_type != F_UNLCK;
}

void unlockBytes(int fd, uint64_t offset, uint64_t length) {
    struct flock fl = describe(F_UNLCK, offset, length);
    while (fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

} // namespace morvane::data
