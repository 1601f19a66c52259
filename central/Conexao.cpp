/*
 * Drives libpq without blocking, so that connection steps, sends and reads wait in espera against
 * a deadline. A statement goes from executa or executaDefinicoes to aguarda, which flushes it,
 * reads its results to the end and hands back the last. A broken link or a missed deadline closes
 * the connection and clears c_; later statements are then refused at once, and a new Conexao is
 * needed. An SQL error alone leaves the link open for the next statement.
 */
#include "central/Conexao.h"

#include <libpq-fe.h>

#include <cerrno>
#include <cstdlib>
#include <poll.h>

namespace morvane::central {
namespace {

// libpq's messages end in a line break and may hold several lines: one line for the clerk.
std::string UmaLinha(const char* texto) {
    // The server's first line says what went wrong ("ERROR:  relation ... does not exist"); the
    // lines after it show where, for a person at a console.
    std::string t = texto ? texto : "";
    t = t.substr(0, t.find_first_of("\r\n"));
    std::string linha;
    for (const char c : t)
        if ((c != ' ' && c != '\t') || (!linha.empty() && linha.back() != ' ')) linha += c == '\t' ? ' ' : c;
    while (!linha.empty() && linha.back() == ' ')
        linha.pop_back();
    return linha;
}

using Relogio = std::chrono::steady_clock;

} // namespace

std::string CentralQueNaoResponde(const std::string& nome, const std::string& motivo) {
    return "a central " + nome + " não respondeu: " + motivo + " (os cheques ficam na pasta e seguem depois)";
}

Resultado::~Resultado() {
    if (r_) PQclear(r_);
}

// Frees the rows held before taking the others; aguarda relies on this to drop each earlier
// result.
Resultado& Resultado::operator=(Resultado&& o) noexcept {
    if (this != &o) {
        if (r_) PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}

int Resultado::linhas() const {
    return r_ ? PQntuples(r_) : 0;
}
int Resultado::colunas() const {
    return r_ ? PQnfields(r_) : 0;
}
bool Resultado::nulo(int linha, int coluna) const {
    return !r_ || PQgetisnull(r_, linha, coluna);
}
std::string Resultado::texto(int linha, int coluna) const {
    if (nulo(linha, coluna)) return {};
    return std::string(PQgetvalue(r_, linha, coluna), size_t(PQgetlength(r_, linha, coluna)));
}
// NULL gives 0, and so does text that does not start with a number; 12.7 gives 12.
long long Resultado::inteiro(int linha, int coluna) const {
    return nulo(linha, coluna) ? 0 : std::strtoll(PQgetvalue(r_, linha, coluna), nullptr, 10);
}

// A constructor that throws gets no destructor call, so falha and espera close the link themselves
// before throwing.
Conexao::Conexao(const std::string& textoDeConexao, int esperaMs) : esperaMs_(esperaMs) {
    c_ = PQconnectStart(textoDeConexao.c_str());
    if (!c_) throw ErroDaCentral(CentralQueNaoResponde("", "memória insuficiente"));
    const auto limite = Relogio::now() + std::chrono::milliseconds(esperaMs);
    const auto descreve = [&] {
        const char* host = PQhost(c_);
        const char* banco = PQdb(c_);
        nome_ = std::string("(") + (host && *host ? host : "local") + ":" + (PQport(c_) ? PQport(c_) : "") +
                ", banco " + (banco ? banco : "") + ")";
    };
    descreve();
    if (PQstatus(c_) == CONNECTION_BAD) falha("não foi possível conectar");
    // The connection is made here, step by step, so the whole of it is bounded by our own clock
    // whatever the network does.
    for (PostgresPollingStatusType s = PGRES_POLLING_WRITING;;) {
        if (s == PGRES_POLLING_OK) break;
        if (s == PGRES_POLLING_FAILED) falha("não foi possível conectar");
        espera(s == PGRES_POLLING_WRITING, limite);
        s = PQconnectPoll(c_);
    }
    // Named again, since with several hosts in the string the one in use is known only now.
    descreve();
    // Without this a send could block inside libpq, out of reach of the deadline.
    if (PQsetnonblocking(c_, 1) != 0) falha("não foi possível conectar");
    // The server's notices ("already exists, skipping") are no business of the clerk's.
    PQsetNoticeProcessor(
        c_, [](void*, const char*) {}, nullptr);
}

Conexao::~Conexao() {
    if (c_) PQfinish(c_);
}

// The reason is copied before PQfinish, which frees libpq's text; oQue serves only when libpq
// gives none.
void Conexao::falha(const std::string& oQue) {
    std::string motivo = c_ ? UmaLinha(PQerrorMessage(c_)) : std::string();
    if (motivo.empty()) motivo = oQue;
    if (c_) PQfinish(c_);
    c_ = nullptr;
    throw ErroDaCentral(CentralQueNaoResponde(nome_, motivo));
}

// Returns once poll reports something on the socket. A signal (EINTR) or a poll that ran out goes
// round again, with the time left worked out afresh, so interruptions do not lengthen the wait.
void Conexao::espera(bool escrever, Relogio::time_point limite) {
    for (;;) {
        const auto falta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
        if (falta <= 0) {
            if (c_) PQfinish(c_);
            c_ = nullptr;
            throw ErroDaCentral(CentralQueNaoResponde(
                nome_, "sem resposta em " + std::to_string((esperaMs_ + 500) / 1000) + " s"));
        }
        pollfd p{PQsocket(c_), short(escrever ? POLLOUT : POLLIN), 0};
        if (p.fd < 0) falha("conexão perdida");
        const int n = ::poll(&p, 1, int(falta));
        if (n > 0) return;
        if (n < 0 && errno != EINTR) falha("conexão perdida");
    }
}

// An esperaMs_ of 10000 gives 10000 + 5000 + 500, a deadline 15.5 s ahead that covers the whole
// statement, not each wait.
std::chrono::steady_clock::time_point Conexao::limite() const {
    // The server has its own statement timeout; this side waits a little longer, for the answer
    // that says so, before it gives the link up.
    return Relogio::now() + std::chrono::milliseconds(esperaMs_ + esperaMs_ / 2 + 500);
}

Resultado Conexao::executa(const std::string& sql, const std::vector<Parametro>& parametros) {
    if (!c_) throw ErroDaCentral(CentralQueNaoResponde(nome_, "conexão perdida"));
    const auto ate = limite();
    std::vector<const char*> valores;
    // These pointers lead into parametros, which outlives the send; a null pointer is sent as SQL
    // NULL.
    for (const Parametro& p : parametros)
        valores.push_back(p ? p->c_str() : nullptr);
    if (!PQsendQueryParams(c_, sql.c_str(), int(valores.size()), nullptr, valores.data(), nullptr, nullptr,
                           0))
        falha("conexão perdida");
    return aguarda(ate);
}

void Conexao::executaDefinicoes(const std::string& sql) {
    if (!c_) throw ErroDaCentral(CentralQueNaoResponde(nome_, "conexão perdida"));
    const auto ate = limite();
    // PQsendQuery takes several statements in one text, which PQsendQueryParams does not.
    if (!PQsendQuery(c_, sql.c_str())) falha("conexão perdida");
    aguarda(ate);
}

Resultado Conexao::aguarda(Relogio::time_point ate) {
    for (;;) {
        const int f = PQflush(c_);
        if (f == 0) break;
        if (f < 0) falha("conexão perdida");
        espera(true, ate);
    }
    Resultado ultimo;
    std::string erro;
    // Read until PQgetResult gives null, even after an error: libpq takes no new statement before
    // that. The first error is the one reported.
    for (;;) {
        while (PQisBusy(c_)) {
            espera(false, ate);
            if (!PQconsumeInput(c_)) falha("conexão perdida");
        }
        PGresult* r = PQgetResult(c_);
        if (!r) break;
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && erro.empty()) {
            erro = UmaLinha(PQresultErrorMessage(r));
            if (erro.empty()) erro = "a central recusou o pedido";
        }
        ultimo = Resultado(r);
    }
    // A lost link is told apart from a refusal, because only the lost link closes the connection.
    if (PQstatus(c_) == CONNECTION_BAD) falha(erro.empty() ? "conexão perdida" : erro);
    if (!erro.empty()) throw ErroDaCentral("a central " + nome_ + " recusou o pedido: " + erro);
    return ultimo;
}

} // namespace morvane::central
