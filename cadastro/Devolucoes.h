#pragma once
// The cheques that came back from the bank: a dBase IV table of their own beside the register
// (Devolucoes.dbf, with its production index Devolucoes.mdx), one row per return, which other dBase
// programs read as they read the register. The register's rows are never touched by a return, but a
// return settled by depositing the cheque again moves the cheque's deposit date to the new day.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/Dataset.h"

namespace morvane::cadastro {
using data::Dataset;

namespace devolucoes {
inline constexpr const char* kComponent = "tbDevolucoes";
inline constexpr const char* kTableName = "Devolucoes.dbf";
inline constexpr const char* kOQueE = "uma tabela de cheques devolvidos";
inline constexpr const char* CMC7 = "CMC7";   // the band, printed form
inline constexpr const char* BANCO = "BANCO"; // the account, as the register's row holds it
inline constexpr const char* AGENCIA = "AGENCIA";
inline constexpr const char* CONTA = "CONTA";
inline constexpr const char* DEPOSITO = "DEPOSITO";   // the deposit date the cheque had when it came back
inline constexpr const char* VALOR = "VALOR";         // the cheque's value then
inline constexpr const char* DEVOLUCAO = "DEVOLUCAO"; // the day it came back
inline constexpr const char* MOTIVO = "MOTIVO";       // two digits (MotivosDeDevolucao.h)
inline constexpr const char* SITUACAO = "SITUACAO";   // Situacao's letter
inline constexpr const char* RESOLVIDO =
    "RESOLVIDO"; // the day it was settled (deposited again, paid, taken back)
inline constexpr const char* OBS = "OBS";
inline constexpr int kLarguraObs = 60;
// The tags of Devolucoes.mdx: an account's returns, and a cheque's.
inline constexpr const char* kEtiquetaConta = "CONTA"; // BANCO+AGENCIA+CONTA, as the register's BANCO tag
inline constexpr const char* kEtiquetaCheque = "CMC7";
} // namespace devolucoes

// What became of a returned cheque; the letter SITUACAO holds.
enum class Situacao : char { Aberta = 'A', Redepositada = 'R', Paga = 'P', Retirada = 'T' };
// "aberta", "depositada de novo", "paga", "retirada pelo emitente".
std::string_view NomeDaSituacao(Situacao situacao);

struct Devolucao {
    uint32_t linha = 0; // of Devolucoes.dbf
    std::string cmc7, banco, agencia, conta, motivo, obs;
    std::optional<std::chrono::year_month_day> deposito, devolucao, resolvido;
    int64_t centavos = 0;
    Situacao situacao = Situacao::Aberta;
    bool aberta() const { return situacao == Situacao::Aberta; }
};

// tbDevolucoes: Devolucoes.dbf, its eleven fields and the tags CONTA and CMC7 of Devolucoes.mdx. Closed; set
// its folder before opening (opening creates the files when missing).
std::unique_ptr<Dataset> makeDevolucoesTable();

// The returns beside the register `tbCheques` (its folder), opened to be read: closed when the folder has
// no Devolucoes.dbf yet. Nothing is created or written.
std::unique_ptr<Dataset> DevolucoesParaLer(const Dataset& tbCheques);

// The field names joined by commas, in the table's order: "CMC7,BANCO,...,OBS".
std::string NomesDosCamposDasDevolucoes();

// The return of a row read from the open table.
Devolucao DevolucaoDaLinha(Dataset& tbDevolucoes, const data::RowView& linha);

// The returns of the cheque (any form of its band), through the CMC7 tag, in row order. None on a
// closed table.
std::vector<Devolucao> DevolucoesDoCheque(Dataset& tbDevolucoes, std::string_view bandaUtf8);
// The returns of an account (bank, branch, account as the register holds them), through the CONTA tag:
// one path down it and the account's rows. None on a closed table.
std::vector<Devolucao> DevolucoesDaConta(Dataset& tbDevolucoes, std::string_view banco,
                                         std::string_view agencia, std::string_view conta);
// Every live row, in row order. None on a closed table.
std::vector<Devolucao> TodasAsDevolucoes(Dataset& tbDevolucoes);

// The band digits of every cheque whose last return is still open: one read of the table. Empty on a
// closed table.
std::set<std::string> ChequesEmAberto(Dataset& tbDevolucoes);

struct PedidoDeDevolucao {
    std::string banda;
    std::string motivo;
    std::chrono::year_month_day data;
    std::string obs;
};

// Records that the cheque came back: one new row, open, with the account, deposit date and value of the
// cheque's register row. Refused with ChequeRecusado, nothing written, for a code outside the list, a
// note the table cannot keep, a band the register does not hold, and a cheque whose last return is still
// open. Both tables must be open. Returns the new row. Other copies recording returns at the same moment
// wait their turn (Dataset::WriterTurn), so a cheque never gets two open returns.
uint32_t RegistraDevolucao(Dataset& tbCheques, Dataset& tbDevolucoes, const PedidoDeDevolucao& pedido);

// Settles the open return of row `linha` on `data`: deposited again (the register's row then takes that
// day as its deposit date; refused for a code that does not allow it), paid, or taken back by the
// issuer. Refused with ChequeRecusado for a row that is not an open return, and for Situacao::Aberta.
void ResolveDevolucao(Dataset& tbCheques, Dataset& tbDevolucoes, uint32_t linha, Situacao situacao,
                      std::chrono::year_month_day data);

// The key BANCO+AGENCIA+CONTA gives an account (the register's BANCO tag and the returns' CONTA tag), in
// the code page `paginaDeCodigo`: each part blank-padded to its field's width.
std::string ChaveDaConta(std::string_view banco, std::string_view agencia, std::string_view conta,
                         int paginaDeCodigo);

// "motivo 12 em 03/05/2026".
std::string MotivoEmData(const Devolucao& devolucao);

} // namespace morvane::cadastro
