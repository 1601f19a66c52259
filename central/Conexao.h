#pragma once
// One connection to the central server and the statements run on it. Every statement is
// parameterised: no text of a cheque is ever part of SQL. Every wait is bounded on this side too,
// not only by the server's statement timeout: a server that stops answering behind a network that
// still takes the bytes (a hung link, a proxy) would otherwise hold the caller for good.
#include "lib/Errors.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace morvane::central {

// The central did not answer, or refused: the message is one line, for the clerk.
class ErroDaCentral : public Error {
public:
    using Error::Error;
};

// A statement's rows, as text.
class Resultado {
public:
    explicit Resultado(PGresult* r = nullptr) : r_(r) {}
    ~Resultado();
    Resultado(Resultado&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Resultado& operator=(Resultado&& o) noexcept;
    Resultado(const Resultado&) = delete;
    Resultado& operator=(const Resultado&) = delete;

    int linhas() const;
    int colunas() const;
    bool nulo(int linha, int coluna) const;
    std::string texto(int linha, int coluna) const;
    long long inteiro(int linha, int coluna) const;

private:
    PGresult* r_;
};

// A parameter: text, or NULL.
using Parametro = std::optional<std::string>;

class Conexao {
public:
    // Connects with TextoDeConexao's string; ErroDaCentral when the server cannot be reached in
    // `esperaMs` (and a little more), or refuses.
    Conexao(const std::string& textoDeConexao, int esperaMs);
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    // Runs one statement with its parameters ($1, $2...); ErroDaCentral on failure or when no
    // answer comes in time (the connection is then closed: it cannot be trusted any more).
    Resultado executa(const std::string& sql, const std::vector<Parametro>& parametros = {});
    // Several statements without parameters, in one implicit transaction (all or nothing): for
    // the central's own definitions, which hold no text of a cheque.
    void executaDefinicoes(const std::string& sql);

    // What the central is, as the connection string names it (host, port, database): for messages.
    const std::string& nome() const { return nome_; }

private:
    void espera(bool escrever, std::chrono::steady_clock::time_point limite);
    [[noreturn]] void falha(const std::string& oQue);
    Resultado aguarda(std::chrono::steady_clock::time_point limite);
    std::chrono::steady_clock::time_point limite() const;

    PGconn* c_ = nullptr;
    int esperaMs_;
    std::string nome_;
};

// "a central (host h, banco b) não responde: motivo" and the like, in one line.
std::string CentralQueNaoResponde(const std::string& nome, const std::string& motivo);

} // namespace morvane::central
