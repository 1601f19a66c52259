#pragma once
// The commands of morvane-cli and the entry that runs them.
//
// To add a command: write its Executa* function in a file of its own (cli/<Nome>.cpp),
// declare it below and add one row to the table in Comandos.cpp with its name, help texts
// and options. runCli parses the line, handles help and turns errors into exit code 2.
#include "cli/LinhaDeComando.h"

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::cli {

// Exit codes.
inline constexpr int SaidaOk = 0;
inline constexpr int SaidaInvalida = 1; // the command ran, and what it checked failed (an invalid band)
inline constexpr int SaidaErro = 2;     // usage, read or write errors

// What a command gets: its parsed line and the three streams.
struct Contexto {
    const LinhaDeComando& linha;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

struct Comando {
    std::string_view nome;
    std::string_view resumo;    // one line in the general help
    std::string_view uso;       // "validar [BANDA...]"
    std::string_view descricao; // the command's own help, several lines
    std::span<const OpcaoDeComando> opcoes;
    // Returns the exit code; may throw morvane::Error (exit code 2, message on err).
    int (*executa)(Contexto&);
};

std::span<const Comando> Comandos();
const Comando* AchaComando(std::string_view nome);

// Runs one command line; `args` are the words after the program name.
int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// The general help, and one command's.
void EscreveAjuda(std::ostream& out);
void EscreveAjuda(std::ostream& out, const Comando& comando);

// The commands.
int ExecutaAjuda(Contexto& contexto);
int ExecutaValidar(Contexto& contexto);
int ExecutaGravar(Contexto& contexto);
int ExecutaImportar(Contexto& contexto);
int ExecutaListar(Contexto& contexto);
int ExecutaBancos(Contexto& contexto);
int ExecutaVerificar(Contexto& contexto);
int ExecutaReindexar(Contexto& contexto);
int ExecutaExportar(Contexto& contexto);
int ExecutaAgenda(Contexto& contexto);
int ExecutaProcurar(Contexto& contexto);
int ExecutaBordero(Contexto& contexto);
int ExecutaDevolver(Contexto& contexto);
int ExecutaDevolvidos(Contexto& contexto);
int ExecutaEmitente(Contexto& contexto);
int ExecutaCentral(Contexto& contexto);

} // namespace morvane::cli
