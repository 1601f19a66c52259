#pragma once
// Another program sharing the table files: a forked child that runs a function, with a pipe each way
// so a test can make it hold a lock while the parent tries something.
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace morvane::data::testing {

class ChildProcess {
public:
    // `body` gets the child's side: signal() tells the parent, wait() waits for the parent.
    explicit ChildProcess(std::function<void(ChildProcess&)> body) {
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            int code = 0;
            try {
                body(*this);
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
    }
    ~ChildProcess() { finish(); }

    void signal() { (void)!::write(toParent_[1], "x", 1); }
    bool waitForParent() {
        char c;
        return ::read(toChild_[0], &c, 1) == 1;
    }
    // Parent side.
    bool waitForChild() {
        char c;
        return ::read(toParent_[0], &c, 1) == 1;
    }
    void release() { (void)!::write(toChild_[1], "x", 1); }
    // Ends the child at once, wherever it is.
    void kill() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }
    // Releases the child and returns its exit code (0 when its body returned normally).
    int finish() {
        if (pid_ <= 0) return code_;
        release();
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        for (int fd : {toParent_[0], toParent_[1], toChild_[0], toChild_[1]})
            ::close(fd);
        return code_;
    }

private:
    pid_t pid_ = 0;
    int code_ = -1;
    int toParent_[2]{};
    int toChild_[2]{};
};

} // namespace morvane::data::testing
