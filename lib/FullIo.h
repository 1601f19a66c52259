#pragma once
// Reads and writes that go on until the whole size is done: the system may hand over less at a time
// (a signal, a pipe, a network file system), which is no error. One place for every layer, so that a
// short write or an interrupted call is handled the same way by the engine, the exports and the
// command line.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace morvane {

// The bytes read (fewer at the end of the file), or -1 with errno set.
ssize_t preadFull(int fd, void* buf, size_t size, uint64_t offset);
// False with errno set (ENOSPC when the system took nothing more).
bool pwriteFull(int fd, const void* buf, size_t size, uint64_t offset);
// The same at the descriptor's own position (a pipe, a terminal, a file being written in sequence).
bool writeFull(int fd, const void* buf, size_t size);
// One read that a signal does not cut short: what the descriptor has now (0 at its end), or -1 with
// errno set. It does not wait for more, so a line typed at a terminal is answered at once.
ssize_t readOnce(int fd, void* buf, size_t size);

} // namespace morvane
