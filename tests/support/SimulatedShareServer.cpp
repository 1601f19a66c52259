// A folder served as an office file server would serve it, for the tests and benchmarks that need
// a network share: every request to a file below the mount point is passed to the same file below
// the source folder, pays one round trip plus its bytes over one shared link, and is counted.
//
//   simulated-share SOURCE MOUNTPOINT --counters FILE [--mbit 100] [--rtt-ms 0.5] [--own-inodes]
//                   [--local-locks]
//
// --own-inodes: files get numbers of this mount's own instead of the source's, as a share client that
// numbers files itself does: two machines then see the same file under different inode numbers.
//
// Two mounts of one source folder are two machines on one file server. Byte-range locks (classic and
// open-file-description ones, which the kernel passes on alike, each with its owner) and flock are
// held by the server, as a file server holds them for its clients: each owner's locks on a file live
// on an open of the source file of its own, so that the source's kernel decides conflicts between
// owners of every mount, converts an owner's own locks, wakes a blocked request (F_SETLKW, flock
// without LOCK_NB) when the conflicting lock goes, and drops an owner's locks when it unlocks, when
// the open it locked through is released (a program killed with a lock held) and when the server
// ends (the mount went away). A lock answer costs a round trip; a close that held no lock costs none.
// --local-locks: no lock operations here; each mount's kernel keeps locks between the processes of
// its own machine only, as a share mounted without locks (NFS "nolock", CIFS "nobrl") does.
//
// Hung: while the counters' `hung` is set, every request waits unanswered, as at a server that
// stopped answering without going away; clearing it answers them all.
//
// Files are opened for direct I/O: nothing is kept in the page cache, so every byte a program reads
// crosses the link again, as on a share whose files are open for writing on several machines. That
// also leaves shared writable mappings unavailable, as on most network file systems.
//
// The counters live in FILE (created and sized by the caller, see SimulatedShare.h), a shared mapping
// read and reset by the test itself: reading them costs no request and is not counted. Runs in the
// foreground until unmounted or ended.
#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <map>
#include <set>
#include <sys/file.h>
#include <utility>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "tests/support/SimulatedShareCounters.h"

namespace {

using morvane::testing::ShareCounters;

std::string g_source;
ShareCounters* g_counters = nullptr;
double g_bytesPerNs = 0;
int64_t g_rttNs = 0;
bool g_ownInodes = false;
bool g_localLocks = false;

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One link shared by every request: transfers queue behind each other, round trips overlap.
class Link {
public:
    void pay(uint64_t bytes) {
        int64_t done;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            const int64_t start = std::max(nowNs(), busyUntil_);
            busyUntil_ = start + int64_t(double(bytes) / g_bytesPerNs);
            done = busyUntil_ + g_rttNs;
        }
        g_counters->linkNs.fetch_add(uint64_t(double(bytes) / g_bytesPerNs) + uint64_t(g_rttNs));
        const timespec until{time_t(done / 1000000000), long(done % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }

private:
    std::mutex mutex_;
    int64_t busyUntil_ = 0;
};

Link g_link;

std::string real(const char* path) {
    return g_source + path;
}

// While hung, a request is held here unanswered; an interrupt of the waiting program does not free it.
void answerWhenResumed() {
    while (g_counters->hung.load()) {
        const timespec pause{0, 2000000};
        ::nanosleep(&pause, nullptr);
    }
}

// A request without payload: one round trip.
void request() {
    answerWhenResumed();
    g_counters->requests.fetch_add(1);
    g_link.pay(0);
}

int fail() {
    return -errno;
}

int opGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    g_counters->getattrs.fetch_add(1);
    request();
    const int r = fi ? ::fstat(int(fi->fh), st) : ::lstat(real(path).c_str(), st);
    return r == 0 ? 0 : fail();
}

int opAccess(const char* path, int mode) {
    request();
    return ::access(real(path).c_str(), mode) == 0 ? 0 : fail();
}

int opReadlink(const char* path, char* buf, size_t size) {
    request();
    const ssize_t n = ::readlink(real(path).c_str(), buf, size - 1);
    if (n < 0) return fail();
    buf[n] = '\0';
    return 0;
}

int opReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    request();
    DIR* dir = ::opendir(real(path).c_str());
    if (!dir) return fail();
    while (dirent* e = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = mode_t(e->d_type) << 12;
        if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0))) break;
    }
    ::closedir(dir);
    return 0;
}

int opMkdir(const char* path, mode_t mode) {
    request();
    return ::mkdir(real(path).c_str(), mode) == 0 ? 0 : fail();
}

int opUnlink(const char* path) {
    request();
    return ::unlink(real(path).c_str()) == 0 ? 0 : fail();
}

int opRmdir(const char* path) {
    request();
    return ::rmdir(real(path).c_str()) == 0 ? 0 : fail();
}

int opSymlink(const char* from, const char* to) {
    request();
    return ::symlink(from, real(to).c_str()) == 0 ? 0 : fail();
}

int opRename(const char* from, const char* to, unsigned int flags) {
    request();
    return ::renameat2(AT_FDCWD, real(from).c_str(), AT_FDCWD, real(to).c_str(), flags) == 0 ? 0 : fail();
}

int opLink(const char* from, const char* to) {
    request();
    return ::link(real(from).c_str(), real(to).c_str()) == 0 ? 0 : fail();
}

int opChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    request();
    const int r = fi ? ::fchmod(int(fi->fh), mode) : ::chmod(real(path).c_str(), mode);
    return r == 0 ? 0 : fail();
}

int opChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    request();
    const int r = fi ? ::fchown(int(fi->fh), uid, gid) : ::lchown(real(path).c_str(), uid, gid);
    return r == 0 ? 0 : fail();
}

int opTruncate(const char* path, off_t size, fuse_file_info* fi) {
    request();
    const int r = fi ? ::ftruncate(int(fi->fh), size) : ::truncate(real(path).c_str(), size);
    return r == 0 ? 0 : fail();
}

int opUtimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
    request();
    const int r =
        fi ? ::futimens(int(fi->fh), tv) : ::utimensat(AT_FDCWD, real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW);
    return r == 0 ? 0 : fail();
}

int opened(int fd, fuse_file_info* fi) {
    if (fd < 0) return fail();
    fi->fh = uint64_t(fd);
    fi->direct_io = 1;
    g_counters->opens.fetch_add(1);
    return 0;
}

int opOpen(const char* path, fuse_file_info* fi) {
    request();
    return opened(::open(real(path).c_str(), fi->flags & ~O_CREAT), fi);
}

int opCreate(const char* path, mode_t mode, fuse_file_info* fi) {
    request();
    return opened(::open(real(path).c_str(), fi->flags | O_CREAT, mode), fi);
}

int opRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    answerWhenResumed();
    const ssize_t n = ::pread(int(fi->fh), buf, size, offset);
    if (n < 0) return fail();
    g_counters->reads.fetch_add(1);
    g_counters->readBytes.fetch_add(uint64_t(n));
    g_counters->requests.fetch_add(1);
    g_link.pay(uint64_t(n));
    return int(n);
}

int opWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    answerWhenResumed();
    g_counters->writes.fetch_add(1);
    g_counters->writeBytes.fetch_add(size);
    g_counters->requests.fetch_add(1);
    g_link.pay(size);
    const ssize_t n = ::pwrite(int(fi->fh), buf, size, offset);
    return n < 0 ? fail() : int(n);
}

int opStatfs(const char* path, struct statvfs* st) {
    request();
    return ::statvfs(real(path).c_str(), st) == 0 ? 0 : fail();
}

// Called at every close of a descriptor; a file server is told nothing then.
int opFlush(const char*, fuse_file_info*) {
    answerWhenResumed();
    return 0;
}

// ---- locks held by the server -------------------------------------------------------------------

// One owner's locks on one source file: an open of the file of its own, and the opens of the mount
// (fuse file handles) it locked through. A classic lock's owner is a process, which may lock through
// several opens; an open-file-description lock's and a flock's owner is the open itself.
struct LockHolder {
    int fd = -1;
    std::set<uint64_t> handles;
};

std::mutex g_locksMutex;
std::map<std::pair<uint64_t, ino_t>, LockHolder> g_holders; // by owner and source inode

std::pair<uint64_t, ino_t> holderKey(const fuse_file_info* fi) {
    struct stat st {};
    ::fstat(int(fi->fh), &st);
    return {fi->lock_owner, st.st_ino};
}

// The owner's open of the file, made at its first lock; -1 with errno when it cannot be opened.
int holderFd(const fuse_file_info* fi, bool create) {
    std::lock_guard<std::mutex> hold(g_locksMutex);
    const auto key = holderKey(fi);
    auto it = g_holders.find(key);
    if (it == g_holders.end()) {
        if (!create) return -1;
        const std::string self = "/proc/self/fd/" + std::to_string(fi->fh);
        int fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fd = ::open(self.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        it = g_holders.emplace(key, LockHolder{fd, {}}).first;
    }
    it->second.handles.insert(fi->fh);
    return it->second.fd;
}

// A released open takes with it the locks of the owners that locked through it alone: its own
// open-file-description locks and flocks, which the kernel never unlocks through the server, and a
// process's locks that its close (flush) already unlocked.
void dropHolders(uint64_t handle) {
    std::lock_guard<std::mutex> hold(g_locksMutex);
    for (auto it = g_holders.begin(); it != g_holders.end();) {
        it->second.handles.erase(handle);
        if (it->second.handles.empty()) {
            ::close(it->second.fd);
            it = g_holders.erase(it);
        } else {
            ++it;
        }
    }
}

int opLock(const char*, fuse_file_info* fi, int cmd, struct flock* lk) {
    // The unlock that follows every close: an owner that never locked the file tells the server nothing.
    const bool unlock = cmd != F_GETLK && lk->l_type == F_UNLCK;
    const int fd = holderFd(fi, !unlock);
    if (fd < 0) return unlock ? 0 : fail();
    request();
    struct flock ofd = *lk;
    ofd.l_pid = 0;
    const int ofdCmd = cmd == F_GETLK ? F_OFD_GETLK : cmd == F_SETLKW ? F_OFD_SETLKW : F_OFD_SETLK;
    if (::fcntl(fd, ofdCmd, &ofd) != 0) return fail();
    if (cmd == F_GETLK) {
        *lk = ofd;
        lk->l_pid = 0; // held on another machine, or by an owner the source's kernel does not name
    } else {
        // The library keeps a list of the locks granted, and answers F_GETLK from it before asking
        // here; an open-file-description lock is never unlocked through the server when its
        // program dies, so the list would keep it for good. Told an unlock, the list stays empty,
        // and every F_GETLK is answered here, from the locks really held.
        lk->l_type = F_UNLCK;
    }
    return 0;
}

int opFlock(const char*, fuse_file_info* fi, int op) {
    const bool unlock = (op & LOCK_UN) != 0;
    const int fd = holderFd(fi, !unlock);
    if (fd < 0) return unlock ? 0 : fail();
    request();
    return ::flock(fd, op) == 0 ? 0 : fail();
}

int opRelease(const char*, fuse_file_info* fi) {
    answerWhenResumed();
    dropHolders(fi->fh);
    ::close(int(fi->fh));
    return 0;
}

int opFsync(const char*, int dataOnly, fuse_file_info* fi) {
    request();
    const int r = dataOnly ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh));
    return r == 0 ? 0 : fail();
}

int opFallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* fi) {
    request();
    return ::fallocate(int(fi->fh), mode, offset, length) == 0 ? 0 : fail();
}

void* opInit(fuse_conn_info* conn, fuse_config* cfg) {
    // Requests of at most 128 KiB each way, as the kernel's default gives a file server.
    conn->max_write = 128 * 1024;
    conn->max_read = 128 * 1024;
    cfg->use_ino = g_ownInodes ? 0 : 1;
    cfg->direct_io = 1;
    cfg->hard_remove = 1; // an unlinked file still open elsewhere is gone from the folder at once
    cfg->intr = 1; // a blocked lock request of a program interrupted (or killed) is answered EINTR (main)
    return nullptr;
}

int usage() {
    std::fprintf(
        stderr,
        "uso: simulated-share ORIGEM PONTO --counters ARQUIVO [--mbit 100] [--rtt-ms 0.5] [--own-inodes]\n"
        "                     [--local-locks]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string countersPath;
    double mbit = 100, rttMs = 0.5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--counters" || a == "--mbit" || a == "--rtt-ms") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--counters")
                countersPath = v;
            else
                (a == "--mbit" ? mbit : rttMs) = std::atof(v.c_str());
        } else if (a == "--own-inodes") {
            g_ownInodes = true;
        } else if (a == "--local-locks") {
            g_localLocks = true;
        } else if (a.rfind("--", 0) == 0) {
            return usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || countersPath.empty() || mbit <= 0 || rttMs < 0) return usage();
    char resolved[PATH_MAX];
    if (!::realpath(positional[0].c_str(), resolved)) {
        std::perror(positional[0].c_str());
        return 1;
    }
    g_source = resolved;
    if (g_source == "/") g_source.clear();
    g_bytesPerNs = mbit * 1e6 / 8 / 1e9;
    g_rttNs = int64_t(rttMs * 1e6);

    const int cfd = ::open(countersPath.c_str(), O_RDWR);
    if (cfd < 0 || ::ftruncate(cfd, sizeof(ShareCounters)) != 0) {
        std::perror(countersPath.c_str());
        return 1;
    }
    void* map = ::mmap(nullptr, sizeof(ShareCounters), PROT_READ | PROT_WRITE, MAP_SHARED, cfd, 0);
    ::close(cfd);
    if (map == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    g_counters = static_cast<ShareCounters*>(map);

    // The signal the library sends a request's thread when its program is interrupted: set here, as
    // the library sets its own only for an interrupt option given on the command line. Without
    // SA_RESTART, so that a blocked lock request returns EINTR.
    struct sigaction interrupted {};
    interrupted.sa_handler = [](int) {};
    sigemptyset(&interrupted.sa_mask);
    ::sigaction(SIGUSR1, &interrupted, nullptr);

    fuse_operations ops{};
    ops.getattr = opGetattr;
    ops.readlink = opReadlink;
    ops.mkdir = opMkdir;
    ops.unlink = opUnlink;
    ops.rmdir = opRmdir;
    ops.symlink = opSymlink;
    ops.rename = opRename;
    ops.link = opLink;
    ops.chmod = opChmod;
    ops.chown = opChown;
    ops.truncate = opTruncate;
    ops.open = opOpen;
    ops.read = opRead;
    ops.write = opWrite;
    ops.statfs = opStatfs;
    ops.flush = opFlush;
    ops.release = opRelease;
    ops.fsync = opFsync;
    ops.readdir = opReaddir;
    ops.access = opAccess;
    ops.create = opCreate;
    ops.utimens = opUtimens;
    ops.fallocate = opFallocate;
    ops.init = opInit;
    if (!g_localLocks) {
        ops.lock = opLock;
        ops.flock = opFlock;
    }

    std::string mountpoint = positional[1];
    std::vector<char*> args = {
        argv[0],
        mountpoint.data(),
        const_cast<char*>("-f"),
        const_cast<char*>("-o"),
        const_cast<char*>("fsname=simulated-share,subtype=simulated-share,max_read=131072"),
        const_cast<char*>("-o"),
        const_cast<char*>("max_threads=32,max_idle_threads=8")};
    return fuse_main(int(args.size()), args.data(), &ops, nullptr);
}
