#include "data/ByteLock.h"
#include "lib/ErroDoSistema.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>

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

} // namespace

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
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (tryLockBytes(fd, offset, length, kind)) return true;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
