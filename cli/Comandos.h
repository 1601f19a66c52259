#pragma once
// The commands of morvane-cli and the entry that runs them.
//
// To add a command: write its Executa* function in a file of its own (cli/<Nome>.cpp), and beside
// it its Comando* function with its name, help texts and options; declare both below and add the
// Comando* call to the list in Comandos.cpp. runCli parses the line, handles help and turns errors
// into exit code 2.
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

// Each command as the help and the reading of the line know it, defined beside the command.
Comando ComandoValidar();
Comando ComandoGravar();
Comando ComandoImportar();
Comando ComandoListar();
Comando ComandoProcurar();
Comando ComandoExportar();
Comando ComandoBancos();
Comando ComandoAgenda();
Comando ComandoBordero();
Comando ComandoDevolver();
Comando ComandoDevolvidos();
Comando ComandoEmitente();
Comando ComandoVerificar();
Comando ComandoReindexar();
Comando ComandoCentral();
// --ordem, which listar, procurar and exportar take.
inline constexpr OpcaoDeComando kOpcaoOrdem{"--ordem", "ORDEM",
                                            "DEPOSITO (padrão), INCLUSAO, BANCO, VALOR ou NENHUMA"};
// gravar's options: one for each field the clerk gives, the band's first.
std::span<const OpcaoDeComando> OpcoesDeGravar();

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
