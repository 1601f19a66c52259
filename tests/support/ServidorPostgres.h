#pragma once
// A PostgreSQL server of the tests' own: a throwaway cluster in a temporary folder, made and started
// once per test program on the first call and stopped and removed when the program ends. As root
// (CI), initdb refuses to run, so the cluster belongs to the `postgres` user (runuser); otherwise to
// the user running the tests. Listens on 127.0.0.1 at a free port; trust authentication, so the
// tests' roles log in without passwords. A test that needs it fails when none can be started:
// scripts/setup-deps.sh installs the server, so a missing one is a broken machine, not a reason to
// test less.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::central::teste {

class ServidorPostgres {
public:
    // The one server of this program; check ok() (falha() says why not).
    static ServidorPostgres& Unico() {
        static ServidorPostgres* servidor = [] {
            auto* s = new ServidorPostgres();
            s->ok_ = s->inicia();
            std::atexit([] { Unico().encerra(); });
            return s;
        }();
        return *servidor;
    }
    bool ok() const { return ok_; }

    int porta() const { return porta_; }
    const std::string& falha() const { return falha_; }
    // A connection string to database `banco` as `usuario` (over TCP, through `porta` when given).
    std::string conexao(const std::string& banco, const std::string& usuario = "postgres",
                        int porta = 0) const {
        return "host=127.0.0.1 port=" + std::to_string(porta ? porta : porta_) + " dbname=" + banco +
               " user=" + usuario;
    }

    // Runs SQL as the superuser through psql; returns its output (unaligned, tuples only).
    std::string sql(const std::string& banco, const std::string& comando) const {
        const std::string arquivo = pasta_ + "/comando.sql";
        {
            std::ofstream f(arquivo);
            f << comando;
        }
        return roda(psql_ + " -X -q -A -t -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(porta_) +
                    " -U postgres -d " + banco + " -f " + arquivo);
    }

    // A fresh database for one test.
    std::string novoBanco() {
        const std::string nome = "teste_" + std::to_string(::getpid()) + "_" + std::to_string(++bancos_);
        sql("postgres",
            "CREATE DATABASE " + nome + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
        return nome;
    }

    // Stopped as a crash would stop it, and started again.
    void paraDeRepente() const { comoDono(pgCtl_ + " -D " + dados() + " -m immediate -w stop"); }
    void iniciaDeNovo() const {
        comoDono(pgCtl_ + " -D " + dados() + " -w -t 30 -l " + pasta_ + "/log -o \"-p " +
                 std::to_string(porta_) + " -k " + pasta_ +
                 " -c listen_addresses=127.0.0.1 -c fsync=off\" start");
    }

private:
    std::string dados() const { return pasta_ + "/dados"; }

    static std::string Programa(const char* nome) {
        glob_t g{};
        std::string achado;
        const std::string padrao = std::string("/usr/lib/postgresql/*/bin/") + nome;
        if (::glob(padrao.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0)
            achado = g.gl_pathv[g.gl_pathc - 1];
        ::globfree(&g);
        return achado;
    }

    static int PortaLivre() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int porta = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            porta = ntohs(a.sin_port);
        ::close(s);
        return porta;
    }

    std::string roda(const std::string& comando) const {
        std::string saida;
        FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
        if (!p) return saida;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            saida.append(buffer, n);
        const int status = ::pclose(p);
        if (status != 0) ADD_FAILURE() << comando << "\n" << saida;
        while (!saida.empty() && saida.back() == '\n')
            saida.pop_back();
        return saida;
    }
    bool comoDono(const std::string& comando) const {
        // From the cluster's folder: the postgres user may not enter the folder the tests run in.
        const std::string c =
            "cd " + pasta_ + " && " + (::geteuid() == 0 ? "runuser -u postgres -- " + comando : comando);
        return std::system((c + " >>" + pasta_ + "/saida 2>&1").c_str()) == 0;
    }

    bool inicia() {
        const std::string initdb = Programa("initdb");
        pgCtl_ = Programa("pg_ctl");
        psql_ = Programa("psql");
        if (initdb.empty() || pgCtl_.empty() || psql_.empty()) {
            falha_ = "PostgreSQL server not installed (scripts/setup-deps.sh installs it)";
            return false;
        }
        if (::geteuid() == 0 && !::getpwnam("postgres")) {
            falha_ = "no postgres user to run the server as";
            return false;
        }
        char modelo[] = "/tmp/morvane-postgres-XXXXXX";
        if (!::mkdtemp(modelo)) return false;
        pasta_ = modelo;
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (::chown(pasta_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return false;
        }
        ::chmod(pasta_.c_str(), 0755);
        porta_ = PortaLivre();
        if (!comoDono(initdb + " -D " + dados() + " -U postgres -A trust -E UTF8 --no-locale --no-sync")) {
            falha_ = "initdb failed; see " + pasta_ + "/saida";
            return false;
        }
        {
            std::ofstream conf(dados() + "/postgresql.conf", std::ios::app);
            // fsync off only spares the disk: a stop of the server alone (the tests' crash) loses
            // nothing. synchronous_commit stays on, as a central must keep it: off, a commit the
            // office was told of may be lost in a crash, and the office would never send it again.
            conf << "fsync = off\nfull_page_writes = off\nmax_connections = 50\n";
        }
        iniciaDeNovo();
        if (std::system((psql_ + " -X -q -h 127.0.0.1 -p " + std::to_string(porta_) +
                         " -U postgres -d postgres -c 'select 1' >/dev/null 2>&1")
                            .c_str()) != 0) {
            falha_ = "the server did not start; see " + pasta_ + "/log";
            return false;
        }
        return true;
    }

    void encerra() {
        if (pasta_.empty()) return;
        comoDono(pgCtl_ + " -D " + dados() + " -m immediate -w stop");
        std::error_code e;
        std::filesystem::remove_all(pasta_, e);
    }

    std::string pasta_, pgCtl_, psql_, falha_;
    int porta_ = 0;
    int bancos_ = 0;
    bool ok_ = false;
};

} // namespace morvane::central::teste
