#pragma once
// A program started as a child, as a user or a scheduled job would: its input from a descriptor, its
// output thrown away, its errors into a file that the test reads.
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace morvane::testing {

// `args`: the program's path, then its arguments; `ambiente`: variables set for it alone. The child's
// pid, or -1.
inline pid_t IniciaPrograma(std::vector<std::string> args, int entrada, const std::string& erros,
                            const std::vector<std::pair<std::string, std::string>>& ambiente = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [nome, valor] : ambiente)
            ::setenv(nome.c_str(), valor.c_str(), 1);
        ::dup2(entrada, 0);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(::open(erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace morvane::testing
