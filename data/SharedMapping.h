#pragma once
// A shared mapping of the first bytes of an open file, for the few spots where a system call per
// access costs more than the work itself (the append path of tables and indexes).
#include <cstddef>
#include <cstdint>

namespace morvane::data {

// Maps `length` bytes from the start of the file, or returns nullptr when that cannot be done or
// would not be seen by every other user of the file: on network and cluster file systems the
// mapping is a private cache of one machine, while reads, writes and byte locks go to the server.
// Only bytes the file holds may be touched through the mapping (others raise SIGBUS).
uint8_t* mapFileStart(int fd, size_t length, bool writable);
// The same, telling `local` whether the file lies on a local file system (looked at once for both).
uint8_t* mapFileStart(int fd, size_t length, bool writable, bool& local);
// False on network and cluster file systems (and FUSE): there every request goes to a server.
bool onLocalFileSystem(int fd);
void unmapFileStart(uint8_t* map, size_t length);

} // namespace morvane::data
