#include "data/SharedMapping.h"

#include <algorithm>
#include <iterator>
#include <sys/mman.h>
#include <sys/vfs.h>

namespace morvane::data {
namespace {

bool localFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    // NFS, SMB, CIFS, SMB2, FUSE, Coda, AFS, Ceph, 9P, OCFS2, GFS2.
    static constexpr unsigned long remote[] = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42,
                                               0x65735546, 0x73757245, 0x5346414F, 0x00C36400,
                                               0x01021997, 0x7461636F, 0x01161970};
    return std::find(std::begin(remote), std::end(remote), static_cast<unsigned long>(fs.f_type)) ==
           std::end(remote);
}

} // namespace

bool onLocalFileSystem(int fd) {
    return localFileSystem(fd);
}

uint8_t* mapFileStart(int fd, size_t length, bool writable) {
    bool local = false;
    return mapFileStart(fd, length, writable, local);
}

uint8_t* mapFileStart(int fd, size_t length, bool writable, bool& local) {
    local = localFileSystem(fd);
    if (!local) return nullptr;
    void* map = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    return map == MAP_FAILED ? nullptr : static_cast<uint8_t*>(map);
}

void unmapFileStart(uint8_t* map, size_t length) {
    if (map) ::munmap(map, length);
}

} // namespace morvane::data
