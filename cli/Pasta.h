#pragma once
// The tables of the folder given by --pasta, as the commands that read or write them open them.
#include <memory>
#include <string>

#include "cli/Comandos.h"
#include "data/Dataset.h"

namespace morvane::cli {

// The folder of --pasta; a usage error when it was not given.
std::string PastaExigida(const Contexto& contexto);

// A folder that does not exist, or is no folder, or cannot be looked at, is an error, not an empty
// folder.
void ExigePasta(const std::string& pasta);

// Path of a file of the folder.
std::string ArquivoDaPasta(const std::string& pasta, const std::string& nome);
// Whether the file exists; an error when that cannot be told (a folder that cannot be searched).
bool ExisteArquivo(const std::string& caminho);

// The register's order named by --ordem (any case; NENHUMA: row-number order, the empty name);
// DEPOSITO when not given. A usage error for any other name.
std::string OrdemPedida(const Contexto& contexto, const data::Dataset& registro);

// tbCheques over the folder, open (created with its index when missing).
std::unique_ptr<data::Dataset> AbreRegistro(const std::string& pasta);

// tbBancos over the folder, read-only: open when Bancos.dbf exists, closed (no rules) otherwise; a
// folder that does not exist is an error. Nothing is created or written. A file that exists but cannot be
// opened, or whose presence cannot be told, is an error: working on without the rules it holds would
// give wrong accounts.
std::unique_ptr<data::Dataset> AbreRegrasDaPasta(const std::string& pasta);

} // namespace morvane::cli
