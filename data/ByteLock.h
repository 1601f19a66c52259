#pragma once
// Open-file-description byte locks. Unlike classic POSIX record locks they belong to one open of the
// file, not to the whole process: two tables of one process that open the same file exclude each
// other exactly as two programs do, and closing some other descriptor of the file drops nothing.
#include <cstdint>

namespace morvane::data {

enum class LockKind { Shared, Exclusive };

// Takes (or converts to) the lock on `length` bytes at `offset` without waiting; false when another
// open of the file holds a conflicting lock. Throws morvane::Error for other failures.
bool tryLockBytes(int fd, uint64_t offset, uint64_t length, LockKind kind);
// Takes the lock, trying again every 10 milliseconds while another open holds a conflicting one.
// Gives up with false after `timeoutMs` (negative: never).
bool lockBytesRetrying(int fd, uint64_t offset, uint64_t length, LockKind kind, int timeoutMs = -1);
void unlockBytes(int fd, uint64_t offset, uint64_t length);
// True when another open of the file holds a lock on any of those bytes (one call, nothing taken).
bool lockedElsewhere(int fd, uint64_t offset, uint64_t length);

} // namespace morvane::data
