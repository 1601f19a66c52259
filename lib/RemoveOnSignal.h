#pragma once
// A file that must not outlive the program when it is ended by SIGTERM, SIGHUP or SIGINT (a clerk's
// Ctrl+C, a closed terminal, a shutdown): removed by the handler, which then lets the signal do what
// it did before (the previous handler, or the default: the program ends).
//
// Handlers are installed at the first use, for the signals not ignored then (a program started with
// nohup keeps ignoring SIGHUP). A few files at a time, fixed space: the handler allocates nothing.
#include <string>

namespace morvane {

class RemoveOnSignal {
public:
    RemoveOnSignal() = default;
    explicit RemoveOnSignal(const std::string& path) { Guard(path); }
    ~RemoveOnSignal() { Release(); }
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

    // From now on a signal removes `path` (a path longer than the space kept, or more files than it
    // holds, are not guarded: false).
    bool Guard(const std::string& path);
    // The file is the program's business again (renamed, removed, or kept on purpose).
    void Release() noexcept;

    // While one lives, this thread takes none of those signals (they wait): a file is created and
    // guarded as one step, and a name that turned out to be someone else's is never guarded.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        unsigned char before_[128]; // the thread's signal mask, as sigset_t (kept out of this header)
    };

private:
    int slot_ = -1;
};

} // namespace morvane
