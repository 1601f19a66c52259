#pragma once
// Reads and writes at an offset that go on until the whole size is done: the system may hand over
// less at a time (signals, network file systems), which is no error.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace morvane::data {

// The bytes read (fewer at the end of the file), or -1 with errno set.
ssize_t preadFull(int fd, void* buf, size_t size, uint64_t offset);
// False with errno set (ENOSPC when the system took nothing more).
bool pwriteFull(int fd, const void* buf, size_t size, uint64_t offset);

} // namespace morvane::data
