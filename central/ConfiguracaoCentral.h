#pragma once
// Section [CENTRAL] of MORVANE.INI: which office this folder's register is, and how to reach the
// central server. Read without Qt, so the command line reads the same section the window does.
//
//   [CENTRAL]
//   FILIAL=Centro
//   CONEXAO=host=central.empresa port=5432 dbname=morvane user=centro sslmode=verify-full
//   ; or, instead of CONEXAO, a service of pg_service.conf:
//   SERVICO=morvane
//
// No password belongs here: libpq takes it from ~/.pgpass (or the file PGPASSFILE names).
#include <string>

namespace morvane::central {

inline constexpr const char* SecaoCentral = "CENTRAL";

struct ConfiguracaoCentral {
    std::string filial;
    std::string conexao; // a libpq connection string
    std::string servico; // a pg_service.conf service name

    // Whether the section names a central at all: without it nothing is sent nor asked.
    bool configurada() const { return !conexao.empty() || !servico.empty(); }
};

// The keys of [CENTRAL] from the text of a profile file: sections and keys without regard to case,
// the first of equal names wins, values without their surrounding blanks and one pair of quotes, as
// the window's profile reader takes them.
ConfiguracaoCentral LeSecaoCentral(const std::string& textoDoArquivo);

// The section of `pasta`'s MORVANE.INI (any case of the name); empty without the file.
ConfiguracaoCentral LeConfiguracaoCentral(const std::string& pasta);

// Empty when the section can be used; otherwise why not, in one line: no office name, neither or
// both of CONEXAO and SERVICO, a connection string libpq cannot read, or one holding a password.
std::string ProblemaDaConfiguracao(const ConfiguracaoCentral& configuracao);

// The connection string given to libpq: CONEXAO or SERVICO, with a connect timeout and a statement
// timeout (on the server) unless the string sets them, and the client's encoding. `esperaMs` bounds
// each wait.
std::string TextoDeConexao(const ConfiguracaoCentral& configuracao, int esperaMs);

// The bound of every wait on the central: 5 s, or MORVANE_ESPERA_CENTRAL_MS.
int EsperaDaCentralMs();

} // namespace morvane::central
