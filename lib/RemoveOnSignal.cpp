#include "lib/RemoveOnSignal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace morvane {
namespace {

constexpr int kSlots = 16;
constexpr std::size_t kPathSpace = 4096;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

struct Slot {
    std::atomic<bool> inUse{false}; // taken by a guard
    std::atomic<bool> armed{false}; // its path is complete and to be removed
    char path[kPathSpace];
};

Slot slots[kSlots];
struct sigaction previous[3];

void OnSignal(int sig) {
    const int saved = errno;
    for (Slot& s : slots)
        if (s.armed.load(std::memory_order_acquire)) ::unlink(s.path);
    for (int i = 0; i < 3; ++i) {
        if (kSignals[i] != sig) continue;
        const struct sigaction& before = previous[i];
        if (before.sa_flags & SA_SIGINFO) {
            // Such a handler wants the details this one did not ask for: the default is safer.
            ::signal(sig, SIG_DFL);
            ::raise(sig);
        } else if (before.sa_handler == SIG_DFL) {
            ::sigaction(sig, &before, nullptr);
            ::raise(sig); // delivered when this handler returns: the program ends as it would have
        } else if (before.sa_handler != SIG_IGN) {
            before.sa_handler(sig);
        }
    }
    errno = saved;
}

void Install() {
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        if (::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) {
            previous[i] = now;
            continue;
        }
        previous[i] = now;
        struct sigaction ours {};
        ours.sa_handler = &OnSignal;
        sigemptyset(&ours.sa_mask);
        for (int s : kSignals)
            sigaddset(&ours.sa_mask, s); // one cleanup at a time
        ours.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &ours, nullptr);
    }
}

} // namespace

bool RemoveOnSignal::Guard(const std::string& path) {
    Release();
    static std::once_flag installed;
    std::call_once(installed, Install);
    if (path.size() >= kPathSpace) return false;
    for (int i = 0; i < kSlots; ++i) {
        bool free = false;
        if (!slots[i].inUse.compare_exchange_strong(free, true)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].armed.store(true, std::memory_order_release);
        slot_ = i;
        return true;
    }
    return false;
}

void RemoveOnSignal::Release() noexcept {
    if (slot_ < 0) return;
    slots[slot_].armed.store(false, std::memory_order_release);
    slots[slot_].inUse.store(false, std::memory_order_release);
    slot_ = -1;
}

RemoveOnSignal::Hold::Hold() {
    static_assert(sizeof(sigset_t) <= sizeof before_);
    sigset_t held;
    sigemptyset(&held);
    for (int s : kSignals)
        sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(before_));
}

RemoveOnSignal::Hold::~Hold() {
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(before_), nullptr);
}

} // namespace morvane
