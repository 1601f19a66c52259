#pragma once
// A clerk's machine recording cheque after cheque with morvane-cli, one program per cheque, in a
// shell loop of its own process group (so that a test can kill it whole, as a machine switched off),
// and the register read back by an independent dBase reader (python3-dbfread).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane::testing {

inline const std::string kMorvaneCli = MORVANE_BINARY_DIR "/cli/morvane-cli";

// The loop's shell command: `gravar` of each band through `pasta`, each one's exit status logged as
// "band status" in `log`, its messages appended to `erros`; the bands are kept in `bandas`.
inline std::string LacoDeGravar(const std::string& pasta, const std::vector<std::string>& lista,
                                const std::string& bandas, const std::string& log, const std::string& erros) {
    std::ofstream f(bandas);
    for (const std::string& banda : lista)
        f << banda << '\n';
    return "while read b; do '" + kMorvaneCli + "' --pasta '" + pasta +
           "' gravar --banda \"$b\" --valor 12.5 --deposito 2024-03-11 > /dev/null 2>> '" + erros +
           "'; echo \"$b $?\" >> '" + log + "'; done < '" + bandas + "'";
}

// What a loop's log says: each band's exit statuses, in order.
inline std::map<std::string, std::vector<int>> RelatadoPeloLaco(const std::string& log) {
    std::map<std::string, std::vector<int>> relatado;
    std::ifstream f(log);
    std::string banda;
    int codigo = 0;
    while (f >> banda >> codigo)
        relatado[banda].push_back(codigo);
    return relatado;
}

// What a loop's programs said, but for their notes that they waited for another copy's lock (said
// after a second of waiting, as the other machine records cheque after cheque).
inline std::string DitoAlemDasEsperas(const std::string& erros) {
    std::ifstream f(erros);
    std::string dito;
    for (std::string linha; std::getline(f, linha);)
        if (linha.rfind("morvane-cli: Esperando outra cópia do Morvane liberar ", 0) != 0)
            dito += linha + '\n';
    return dito;
}

// A shell command started in a process group of its own.
inline pid_t IniciaGrupo(const std::string& comando) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", comando.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
}

// Its exit status; one still at work after two minutes is killed and fails the test.
inline int EsperaGrupo(pid_t pid) {
    int status = 0;
    for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         std::chrono::steady_clock::now() < ate;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "still at work after 120 s";
    return -1;
}

// The live rows' bands of a register as python3-dbfread reads them.
inline std::multiset<std::string> BandasLidasPorDbfread(const std::string& tabela) {
    const std::string comando =
        "/usr/bin/python3 -c \"import sys, dbfread\n"
        "for r in dbfread.DBF(sys.argv[1], encoding='cp850', char_decode_errors='strict'):\n"
        "    print(r['CMC7'])\" '" +
        tabela + "' 2>&1";
    FILE* p = ::popen(comando.c_str(), "r");
    std::string saida;
    char buf[512];
    for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        saida.append(buf, n);
    EXPECT_TRUE(p && ::pclose(p) == 0) << saida;
    std::multiset<std::string> bandas;
    std::istringstream linhas(saida);
    for (std::string linha; std::getline(linhas, linha);)
        bandas.insert(linha);
    return bandas;
}

} // namespace morvane::testing
