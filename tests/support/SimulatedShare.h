#pragma once
// A folder seen through a simulated office network share (SimulatedShareServer.cpp): mounted over
// FUSE into a fresh temporary folder for the life of the object, unmounted at the end.
//
//   SimulatedShare share(sourceFolder);
//   if (!share.mounted()) GTEST_SKIP() << share.whyNot();
//   ... use share.path() ...; share.counters().readBytes
//
// Needs /dev/fuse, fusermount3 and the right to mount; where any is missing mounted() is false and
// whyNot() says which. The server's path comes from MORVANE_SIMULATED_SHARE (set by the build).
//
// Two machines on one file server are two shares of one folder:
//
//   SimulatedShare a(folder, {.ownInodeNumbers = true}), b(folder, {.ownInodeNumbers = true});
//
// Their programs see each other's locks, held by the servers (ShareLocks::Server), unless the
// share is mounted without them (ShareLocks::Local).
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/SimulatedShareCounters.h"

namespace morvane::testing {

enum class ShareLocks {
    Server, // held by the file server: every machine sees every other's locks
    Local,  // kept by each machine for its own programs, as a share mounted without locks
};

struct LinkSettings {
    double mbit = 100;  // megabits per second, shared by every request
    double rttMs = 0.5; // one round trip per request
    // Files numbered by the mount itself, not by the source folder's file system (SimulatedShareServer).
    bool ownInodeNumbers = false;
    ShareLocks locks = ShareLocks::Server;
};

// A plain copy of the counters at one moment.
struct ShareTraffic {
    uint64_t reads = 0, readBytes = 0, writes = 0, writeBytes = 0, opens = 0, getattrs = 0, requests = 0;
    double secondsOnLink = 0;
};

class SimulatedShare {
public:
    explicit SimulatedShare(const std::string& source, LinkSettings link = {}) { mount(source, link); }
    ~SimulatedShare() {
        resume();
        unmount();
        if (counters_) ::munmap(counters_, sizeof(ShareCounters));
        std::error_code ec;
        if (!work_.empty()) std::filesystem::remove_all(work_, ec);
    }
    SimulatedShare(const SimulatedShare&) = delete;
    SimulatedShare& operator=(const SimulatedShare&) = delete;

    bool mounted() const { return whyNot_.empty(); }
    const std::string& whyNot() const { return whyNot_; }
    // The mount point, without a trailing slash.
    const std::string& path() const { return mountPoint_; }
    std::string file(const std::string& name) const { return mountPoint_ + "/" + name; }

    ShareTraffic counters() const {
        ShareTraffic t;
        if (!counters_) return t;
        t.reads = counters_->reads;
        t.readBytes = counters_->readBytes;
        t.writes = counters_->writes;
        t.writeBytes = counters_->writeBytes;
        t.opens = counters_->opens;
        t.getattrs = counters_->getattrs;
        t.requests = counters_->requests;
        t.secondsOnLink = double(counters_->linkNs) / 1e9;
        return t;
    }
    void resetCounters() {
        if (!counters_) return;
        for (auto* c : {&counters_->reads, &counters_->readBytes, &counters_->writes, &counters_->writeBytes,
                        &counters_->opens, &counters_->getattrs, &counters_->requests, &counters_->linkNs})
            c->store(0);
    }

    // The server stops answering without going away, as a hung one does: every request to the folder
    // waits (a program in one cannot be interrupted, only killed) until resume() answers them all.
    void hang() {
        if (counters_) counters_->hung.store(1);
    }
    void resume() {
        if (counters_) counters_->hung.store(0);
    }

    // The server goes away as a crashed or unplugged file server does: the folder stays mounted and
    // every request to it fails ("Transport endpoint is not connected") until unmounted.
    void stopServer() {
        if (server_ > 0) {
            ::kill(server_, SIGKILL);
            ::waitpid(server_, nullptr, 0);
            server_ = 0;
        }
    }

    // The server goes away and its mount point is taken down too, as a share unmounted cleanly: the
    // folder answers again, as the empty local folder it was.
    void unmountServer() {
        stopServer();
        unmount();
    }

    // The server comes back as a file server restarted, serving the same folder on the same mount
    // point: files opened before stay dead, files opened again by path answer. False, with whyNot(),
    // when it could not be mounted again.
    bool restartServer() {
        if (mountPoint_.empty() || !counters_) return false;
        stopServer();
        const char* const lazy[] = {"fusermount3", "-u", "-z", mountPoint_.c_str(), nullptr};
        runQuietly(lazy);
        whyNot_.clear();
        startServer();
        return mounted();
    }

private:
    static constexpr long kFuseMagic = 0x65735546;

    static bool runQuietly(const char* const* argv) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    void mount(const std::string& source, LinkSettings link) {
#ifndef MORVANE_SIMULATED_SHARE
        (void)source;
        (void)link;
        whyNot_ = "compilado sem libfuse3: sem partilha simulada";
#else
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            whyNot_ = "sem /dev/fuse utilizável (" + std::string(std::strerror(errno)) +
                      "): a partilha simulada precisa de FUSE";
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane-share-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            whyNot_ = "não foi possível criar a pasta temporária da partilha";
            return;
        }
        work_ = pattern;
        mountPoint_ = work_ + "/pasta";
        const std::string countersPath = work_ + "/contadores";
        std::filesystem::create_directory(mountPoint_);
        const int cfd = ::open(countersPath.c_str(), O_RDWR | O_CREAT, 0600);
        if (cfd < 0 || ::ftruncate(cfd, sizeof(ShareCounters)) != 0) {
            whyNot_ = "não foi possível criar o arquivo de contadores da partilha";
            if (cfd >= 0) ::close(cfd);
            return;
        }
        void* map = ::mmap(nullptr, sizeof(ShareCounters), PROT_READ | PROT_WRITE, MAP_SHARED, cfd, 0);
        ::close(cfd);
        if (map == MAP_FAILED) {
            whyNot_ = "não foi possível mapear os contadores da partilha";
            return;
        }
        counters_ = static_cast<ShareCounters*>(map);
        source_ = source;
        link_ = link;
        startServer();
#endif
    }

    // Serves source_ on the mount point (empty, or left by a server that went away).
    void startServer() {
#ifdef MORVANE_SIMULATED_SHARE
        const std::string countersPath = work_ + "/contadores";
        const std::string mbit = std::to_string(link_.mbit), rtt = std::to_string(link_.rttMs);
        server_ = ::fork();
        if (server_ == 0) {
            // A test that dies (a sanitizer's report aborts it) takes its server along: left behind,
            // the server kept the test's error output open and ctest waited on it for ever.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            std::vector<const char*> argv = {MORVANE_SIMULATED_SHARE,
                                             source_.c_str(),
                                             mountPoint_.c_str(),
                                             "--counters",
                                             countersPath.c_str(),
                                             "--mbit",
                                             mbit.c_str(),
                                             "--rtt-ms",
                                             rtt.c_str()};
            if (link_.ownInodeNumbers) argv.push_back("--own-inodes");
            if (link_.locks == ShareLocks::Local) argv.push_back("--local-locks");
            argv.push_back(nullptr);
            ::execv(MORVANE_SIMULATED_SHARE, const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        if (server_ < 0) {
            whyNot_ = "não foi possível iniciar o servidor da partilha simulada";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            struct statfs fs {};
            if (::statfs(mountPoint_.c_str(), &fs) == 0 && fs.f_type == kFuseMagic) {
                resetCounters();
                return;
            }
            int status = 0;
            if (::waitpid(server_, &status, WNOHANG) == server_) {
                server_ = 0;
                whyNot_ =
                    "a partilha simulada não pôde ser montada (sem permissão para FUSE, ou sem fusermount3)";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        whyNot_ = "a partilha simulada não ficou montada em 10 s";
        unmount();
#endif
    }

    void unmount() {
        if (mountPoint_.empty()) return;
        const char* const lazy[] = {"fusermount3", "-u", "-z", mountPoint_.c_str(), nullptr};
        runQuietly(lazy);
        if (server_ > 0) {
            // The server ends by itself once unmounted; one that does not is ended.
            for (int i = 0; i < 300; ++i) {
                if (::waitpid(server_, nullptr, WNOHANG) == server_) {
                    server_ = 0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            stopServer();
        }
    }

    std::string source_;
    LinkSettings link_;
    std::string work_;
    std::string mountPoint_;
    std::string whyNot_;
    ShareCounters* counters_ = nullptr;
    pid_t server_ = 0;
};

} // namespace morvane::testing
