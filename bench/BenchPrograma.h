#pragma once
// The real morvane-cli run by a benchmark, as a clerk's script runs it: its time, its exit status and its
// peak memory. MORVANE_CLI names another build of it (an older one, to compare).
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace morvane::bench {

inline const std::string kPrograma =
    std::getenv("MORVANE_CLI") ? std::getenv("MORVANE_CLI") : MORVANE_BINARY_DIR "/cli/morvane-cli";

struct Execucao {
    int status = -1;
    double segundos = 0;
    long picoKb = 0;
};

// Runs morvane-cli with these arguments; its output goes to /dev/null, or, with `linhasAteParar`, is
// read until that many lines arrived, when `aoParar` runs and the program is ended.
inline Execucao Roda(const std::vector<std::string>& args, int linhasAteParar = 0,
                     const std::function<void()>& aoParar = {}) {
    Execucao e;
    int tubo[2] = {-1, -1};
    if (linhasAteParar > 0 && ::pipe(tubo) != 0) return e;
    const auto inicio = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nulo = ::open("/dev/null", O_RDWR);
        ::dup2(nulo, 0);
        ::dup2(linhasAteParar > 0 ? tubo[1] : nulo, 1);
        ::dup2(nulo, 2);
        std::vector<char*> argv{const_cast<char*>(kPrograma.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    bool parado = false;
    if (linhasAteParar > 0) {
        ::close(tubo[1]);
        char buf[65536];
        int linhas = 0;
        ssize_t n;
        while (linhas < linhasAteParar && (n = ::read(tubo[0], buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                linhas += buf[i] == '\n';
        e.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        if (aoParar) aoParar();
        ::kill(pid, SIGKILL);
        ::close(tubo[0]);
        parado = true;
    }
    int status = 0;
    rusage uso{};
    ::wait4(pid, &status, 0, &uso);
    if (!parado)
        e.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    e.status = parado ? 0 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.picoKb = uso.ru_maxrss;
    return e;
}

} // namespace morvane::bench
