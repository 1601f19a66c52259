#pragma once
// Open-file-description byte locks. Unlike classic POSIX record locks they belong to one open of the
// file, not to the whole process: two tables of one process that open the same file exclude each
// other exactly as two programs do, and closing some other descriptor of the file drops nothing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "lib/Errors.h"

namespace morvane::data {

enum class LockKind { Shared, Exclusive };

// A wait for a lock another program holds is bounded: a lock left behind by a copy on a machine that
// hung would otherwise freeze every recording. After lockWaitLimitMs() the waiter gives up with this,
// having taken nothing.
class LockWaitTimeout : public morvane::Error {
public:
    LockWaitTimeout(std::string file, int limitMs);
    const std::string& file() const { return file_; }
    int limitMs() const { return limitMs_; }

private:
    std::string file_;
    int limitMs_;
};

// 30 seconds, or the milliseconds of the environment variable MORVANE_ESPERA_TRAVA_MS when set.
int lockWaitLimitMs();

// Told while the calling thread waits for a lock: first after a second, then every 100 ms or so, with
// the waited file's path and the time waited so far. A window keeps itself painted and says what it
// waits for; the command line says it once.
using LockWaitObserver = std::function<void(const std::string& file, std::chrono::milliseconds waited)>;
// The calling thread's observer for the life of the scope (the one before comes back after).
class LockWaitReport {
public:
    explicit LockWaitReport(LockWaitObserver observer);
    ~LockWaitReport();
    LockWaitReport(const LockWaitReport&) = delete;
    LockWaitReport& operator=(const LockWaitReport&) = delete;

private:
    LockWaitObserver previous_;
};

// Calls `attempt` every 10 milliseconds until it returns true, telling the thread's observer while it
// waits; throws LockWaitTimeout (naming the file open as `fd`) after `limitMs` (negative: the limit).
void waitForLock(int fd, const std::function<bool()>& attempt, int limitMs = -1);

// Takes (or converts to) the lock on `length` bytes at `offset` without waiting; false when another
// open of the file holds a conflicting lock. Throws morvane::Error for other failures.
bool tryLockBytes(int fd, uint64_t offset, uint64_t length, LockKind kind);
// Takes the lock, trying again every 10 milliseconds while another open holds a conflicting one.
// Gives up with false after `timeoutMs` or the limit, whichever is sooner, told as waitForLock() tells;
// negative: waits as waitForLock() does (LockWaitTimeout after the limit).
bool lockBytesRetrying(int fd, uint64_t offset, uint64_t length, LockKind kind, int timeoutMs = -1);
void unlockBytes(int fd, uint64_t offset, uint64_t length);
// True when another open of the file holds a lock on any of those bytes (one call, nothing taken).
bool lockedElsewhere(int fd, uint64_t offset, uint64_t length);

} // namespace morvane::data
