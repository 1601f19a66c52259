// The simulated share as two machines see it: two mounts of one folder. Locks are the server's, so a
// lock taken on one machine holds on the other, with each owner's rights (conversion, blocking waits,
// release at close, at a kill, when the mount goes); a share mounted without locks keeps them per
// machine; a hung server holds every request until it answers again.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/SimulatedShare.h"
#include "tests/support/TempFolder.h"

using morvane::data::testing::TempFolder;
using morvane::testing::LinkSettings;
using morvane::testing::ShareLocks;
using morvane::testing::SimulatedShare;
using namespace std::chrono_literals;

namespace {

class ShareLocksTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::unique_ptr<SimulatedShare> a, b;

    void mountTwo(ShareLocks locks) {
        ::close(::open(dir.file("f").c_str(), O_CREAT | O_RDWR, 0644));
        const LinkSettings link{10000, 0.02, true, locks};
        a = std::make_unique<SimulatedShare>(dir.path(), link);
        b = std::make_unique<SimulatedShare>(dir.path(), link);
    }

    void SetUp() override {
        mountTwo(ShareLocks::Server);
        if (!a->mounted()) GTEST_SKIP() << a->whyNot();
        ASSERT_TRUE(b->mounted()) << b->whyNot();
    }

    static int openRw(const SimulatedShare& s) {
        const int fd = ::open(s.file("f").c_str(), O_RDWR);
        EXPECT_GE(fd, 0) << s.path() << ": " << std::strerror(errno);
        return fd;
    }
};

struct flock range(short type, off_t start, off_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    return fl;
}

// 0, or the errno of the refusal.
int setLock(int fd, int cmd, short type, off_t start = 0, off_t len = 1) {
    struct flock fl = range(type, start, len);
    return ::fcntl(fd, cmd, &fl) == 0 ? 0 : errno;
}

short lockSeen(int fd, int cmd, short type, off_t start = 0, off_t len = 1) {
    struct flock fl = range(type, start, len);
    EXPECT_EQ(::fcntl(fd, cmd, &fl), 0) << std::strerror(errno);
    return fl.l_type;
}

// Each kind of lock the kernel has, taken on one machine, refused or granted on the other.
TEST_F(ShareLocksTest, ALockOnOneMachineHoldsOnTheOther) {
    struct Case {
        const char* what;
        int cmd;
        short held, asked;
        bool granted;
    };
    const Case cases[] = {
        {"open-file-description write/write", F_OFD_SETLK, F_WRLCK, F_WRLCK, false},
        {"open-file-description write/read", F_OFD_SETLK, F_WRLCK, F_RDLCK, false},
        {"open-file-description read/write", F_OFD_SETLK, F_RDLCK, F_WRLCK, false},
        {"open-file-description read/read", F_OFD_SETLK, F_RDLCK, F_RDLCK, true},
        {"classic write/write", F_SETLK, F_WRLCK, F_WRLCK, false},
        {"classic read/read", F_SETLK, F_RDLCK, F_RDLCK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fa = openRw(*a), fb = openRw(*b);
        ASSERT_GE(fa, 0);
        ASSERT_GE(fb, 0);
        ASSERT_EQ(setLock(fa, c.cmd, c.held, 10, 5), 0);
        const int getCmd = c.cmd == F_SETLK ? F_GETLK : F_OFD_GETLK;
        EXPECT_EQ(lockSeen(fb, getCmd, c.asked, 12, 1), c.granted ? F_UNLCK : c.held);
        EXPECT_EQ(setLock(fb, c.cmd, c.asked, 12, 1), c.granted ? 0 : EAGAIN);
        // Bytes beside the held ones are free.
        EXPECT_EQ(setLock(fb, c.cmd, F_WRLCK, 15, 1), 0);
        EXPECT_EQ(setLock(fa, c.cmd, F_UNLCK, 10, 5), 0);
        EXPECT_EQ(setLock(fb, c.cmd, F_WRLCK, 10, 5), 0);
        EXPECT_EQ(setLock(fa, c.cmd, F_RDLCK, 10, 1), EAGAIN);
        // Unlocked before the close: the server learns of a close only after it (ALockGoesWith...).
        EXPECT_EQ(setLock(fb, c.cmd, F_UNLCK, 0, 0), 0);
        ::close(fa);
        ::close(fb);
    }
    const int fa = openRw(*a), fb = openRw(*b);
    ASSERT_EQ(::flock(fa, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::flock(fb, LOCK_SH | LOCK_NB) == 0 ? 0 : errno, EWOULDBLOCK);
    ASSERT_EQ(::flock(fa, LOCK_UN), 0);
    EXPECT_EQ(::flock(fb, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(::flock(fa, LOCK_SH | LOCK_NB), 0);
    ::close(fa);
    ::close(fb);
}

// An owner's own lock is converted, not refused: down to a read lock, the other machine may read.
TEST_F(ShareLocksTest, AnOwnerConvertsItsOwnLock) {
    const int fa = openRw(*a), fb = openRw(*b);
    ASSERT_EQ(setLock(fa, F_OFD_SETLK, F_WRLCK), 0);
    ASSERT_EQ(setLock(fa, F_OFD_SETLK, F_WRLCK), 0);
    ASSERT_EQ(setLock(fb, F_OFD_SETLK, F_RDLCK), EAGAIN);
    ASSERT_EQ(setLock(fa, F_OFD_SETLK, F_RDLCK), 0);
    EXPECT_EQ(setLock(fb, F_OFD_SETLK, F_RDLCK), 0);
    EXPECT_EQ(setLock(fa, F_OFD_SETLK, F_WRLCK), EAGAIN); // the other machine now reads too
    // Two opens on one machine are two owners as well.
    const int fa2 = openRw(*a);
    EXPECT_EQ(setLock(fa2, F_OFD_SETLK, F_WRLCK), EAGAIN);
    EXPECT_EQ(lockSeen(fa2, F_OFD_GETLK, F_WRLCK), F_RDLCK);
    ::close(fa);
    ::close(fa2);
    ::close(fb);
}

// A blocking request waits while the other machine holds the lock and is granted once it goes.
TEST_F(ShareLocksTest, ABlockingRequestIsGrantedWhenTheLockGoes) {
    struct Case {
        const char* what;
        std::function<int(int)> take, wait, drop;
    };
    const Case cases[] = {
        {"open-file-description", [](int fd) { return setLock(fd, F_OFD_SETLK, F_WRLCK); },
         [](int fd) { return setLock(fd, F_OFD_SETLKW, F_WRLCK); },
         [](int fd) { return setLock(fd, F_OFD_SETLK, F_UNLCK); }},
        {"classic", [](int fd) { return setLock(fd, F_SETLK, F_WRLCK); },
         [](int fd) { return setLock(fd, F_SETLKW, F_RDLCK); },
         [](int fd) { return setLock(fd, F_SETLK, F_UNLCK); }},
        {"flock", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; },
         [](int fd) { return ::flock(fd, LOCK_EX) == 0 ? 0 : errno; },
         [](int fd) { return ::flock(fd, LOCK_UN) == 0 ? 0 : errno; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fa = openRw(*a), fb = openRw(*b);
        ASSERT_EQ(c.take(fa), 0);
        auto waiter = std::async(std::launch::async, [&] { return c.wait(fb); });
        EXPECT_EQ(waiter.wait_for(300ms), std::future_status::timeout) << "granted while held";
        ASSERT_EQ(c.drop(fa), 0);
        ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready) << "not granted once released";
        EXPECT_EQ(waiter.get(), 0);
        EXPECT_NE(c.take(fa), 0); // now the other machine's
        ::close(fa);
        ::close(fb);
    }
}

// A lock goes with its open's last close, with its program when killed, and with its machine's mount.
TEST_F(ShareLocksTest, ALockGoesWithItsOpenItsProgramAndItsMount) {
    const int fb = openRw(*b);
    int fa = openRw(*a);
    ASSERT_EQ(setLock(fa, F_OFD_SETLK, F_WRLCK), 0);
    ::close(fa);
    const auto freedWithin = [&](std::chrono::seconds bound) {
        for (const auto until = std::chrono::steady_clock::now() + bound;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms))
            if (setLock(fb, F_OFD_SETLK, F_WRLCK) == 0) return setLock(fb, F_OFD_SETLK, F_UNLCK) == 0;
        return false;
    };
    EXPECT_TRUE(freedWithin(5s)) << "closed";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = openRw(*a);
        const char ok = setLock(fd, F_OFD_SETLK, F_WRLCK) == 0 && setLock(fd, F_SETLK, F_WRLCK, 5) == 0 &&
                                ::flock(fd, LOCK_EX | LOCK_NB) == 0
                            ? 'y'
                            : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(setLock(fb, F_OFD_SETLK, F_WRLCK), EAGAIN);
    EXPECT_EQ(setLock(fb, F_SETLK, F_WRLCK, 5), EAGAIN);
    EXPECT_NE(::flock(fb, LOCK_EX | LOCK_NB), 0);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(freedWithin(5s)) << "killed";
    {
        const int again = openRw(*a); // the killed program's own machine sees it gone too
        EXPECT_EQ(lockSeen(again, F_OFD_GETLK, F_WRLCK), F_UNLCK);
        EXPECT_EQ(lockSeen(again, F_GETLK, F_WRLCK, 5), F_UNLCK);
        ::close(again);
    }
    EXPECT_EQ(setLock(fb, F_SETLK, F_WRLCK, 5), 0);
    EXPECT_EQ(setLock(fb, F_SETLK, F_UNLCK, 5), 0);
    EXPECT_EQ(::flock(fb, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::flock(fb, LOCK_UN), 0);

    fa = openRw(*a);
    ASSERT_EQ(setLock(fa, F_OFD_SETLK, F_WRLCK), 0);
    ASSERT_EQ(setLock(fb, F_OFD_SETLK, F_WRLCK), EAGAIN);
    a->stopServer();
    EXPECT_TRUE(freedWithin(5s)) << "mount gone";
    ::close(fa);
    ::close(fb);
}

// Mounted without locks, each machine's locks hold among its own programs only.
TEST_F(ShareLocksTest, WithoutLocksEachMachineKeepsItsOwn) {
    b.reset();
    a.reset();
    mountTwo(ShareLocks::Local);
    ASSERT_TRUE(a->mounted() && b->mounted()) << a->whyNot() << b->whyNot();
    const int fa = openRw(*a), fa2 = openRw(*a), fb = openRw(*b);
    ASSERT_EQ(setLock(fa, F_OFD_SETLK, F_WRLCK), 0);
    EXPECT_EQ(setLock(fa2, F_OFD_SETLK, F_WRLCK), EAGAIN);
    EXPECT_EQ(setLock(fb, F_OFD_SETLK, F_WRLCK), 0);
    ::close(fa);
    ::close(fa2);
    ::close(fb);
}

// A hung server answers nothing, the program waits; once resumed, the read completes.
TEST_F(ShareLocksTest, AHungServerHoldsARequestUntilResumed) {
    {
        const int fd = openRw(*a);
        ASSERT_EQ(::pwrite(fd, "abc", 3, 0), 3);
        ::close(fd);
    }
    const int fd = openRw(*a);
    ASSERT_GE(fd, 0);
    a->hang();
    auto reader = std::async(std::launch::async, [&] {
        char buf[3] = {};
        return ::pread(fd, buf, 3, 0) == 3 ? std::string(buf, 3) : std::string("falhou");
    });
    EXPECT_EQ(reader.wait_for(500ms), std::future_status::timeout) << "answered while hung";
    // The other machine is not held up.
    const int other = openRw(*b);
    EXPECT_GE(other, 0);
    ::close(other);
    a->resume();
    if (reader.wait_for(10s) != std::future_status::ready) {
        a->stopServer(); // fails the read, so that the test ends
        FAIL() << "still waiting after resume";
    }
    EXPECT_EQ(reader.get(), "abc");
    ::close(fd);
}

} // namespace
