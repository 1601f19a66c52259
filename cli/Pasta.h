#pragma once
// The tables of the folder given by --pasta, as the commands that read or write them open them.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/Comandos.h"
#include "data/Dataset.h"
#include "lib/PastaQueNaoResponde.h"

namespace morvane::cli {

// The folder of --pasta; a usage error when it was not given.
std::string PastaExigida(const Contexto& contexto);

// A folder that exists but does not answer (a network share whose server went away) is an error
// naming it and why, in one line.
// (The line itself: PastaQueNaoResponde, lib/PastaQueNaoResponde.h.)
void ExigeQueResponda(const std::string& pasta);

// A folder that does not exist, or is no folder, or cannot be looked at, is an error, not an empty
// folder; one that does not answer is told as such (ExigeQueResponda).
void ExigePasta(const std::string& pasta);

// Path of a file of the folder.
std::string ArquivoDaPasta(const std::string& pasta, const std::string& nome);
// Whether the file exists; an error when that cannot be told (a folder that cannot be searched).
bool ExisteArquivo(const std::string& caminho);

// The register's order named by --ordem (any case; NENHUMA: row-number order, the empty name);
// DEPOSITO when not given. A usage error for any other name.
std::string OrdemPedida(const Contexto& contexto, const data::Dataset& registro);

// The register's order `ordem` (a name of its index definitions) computed from the rows, for an
// index that does not have that tag or that a reader cannot use: the rows' keys sorted as a tag built
// from the rows would hold them, equal keys in row-number order. Reads every row once.
std::vector<uint32_t> OrdemCalculada(data::Dataset& registro, const std::string& ordem);

// tbCheques over the folder, open (created with its index when missing).
// `pastaVista`: the caller has just looked at the folder (ExigePasta) for the same decision.
std::unique_ptr<data::Dataset> AbreRegistro(const std::string& pasta, bool pastaVista = false);

// The register of --pasta as the commands that only read it open it: read-only (a register on a read-only
// medium reads too, and nothing is mended), in the order of --ordem.
struct RegistroParaLer {
    std::unique_ptr<data::Dataset> tabela; // closed when the folder has no register
    std::string ordem;                     // the order asked for; empty: row-number order
    // The index cannot give that order (read-only, it is not mended): the row numbers in that order,
    // computed from the rows.
    bool calculada = false;
    std::vector<uint32_t> sequencia;
    std::ostream* avisos = nullptr; // where a row out of its place in the order is told of

    // Visits the live rows in that order. A row another program changed without keeping the index
    // goes where its values put it (TableReader::walkRowsPlaced), and is told of on `avisos`.
    void percorre(const std::function<bool(const data::RowView&)>& visita);
    // What `avisos` is told of such a row.
    void avisaForaDoLugar(const data::MisplacedRow& linha) const;
};

// Opens it before anything is written, so a register that cannot be read gives no output. Warns on
// `err` of what a writer would mend at the end of the table (such rows are not read) and of an order
// computed from the rows. A folder without Cheques.dbf gives a closed table, or, when `exigido`, an
// error.
RegistroParaLer AbreRegistroParaLer(Contexto& contexto, bool exigido);

// tbBancos over the folder, read-only: open when Bancos.dbf exists, closed (no rules) otherwise; a
// folder that does not exist is an error. Nothing is created or written. A file that exists but cannot be
// opened, or whose presence cannot be told, is an error: working on without the rules it holds would
// give wrong accounts.
std::unique_ptr<data::Dataset> AbreRegrasDaPasta(const std::string& pasta, bool pastaVista = false);

// tbDevolucoes over the folder. With `criar`, open for writing and created with its index when missing;
// without, read-only when Devolucoes.dbf exists and closed (no returns) when it does not. Another
// program's file under that name (without the fields of the returns) is refused before it is opened.
std::unique_ptr<data::Dataset> AbreDevolucoes(const std::string& pasta, bool criar);

} // namespace morvane::cli
