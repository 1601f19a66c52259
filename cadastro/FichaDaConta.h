#pragma once
// What the register knows of an issuer, who is known by the account in the band (bank, branch,
// account): the cheques recorded before, the names they were recorded under and the cheques that came
// back. Looked up when a band is validated or recorded, so the clerk is warned before taking a cheque
// from an account whose cheques came back. One path down the register's BANCO tag and one down the
// returns' CONTA tag, and the account's rows: never a scan of either table.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cadastro/Devolucoes.h"
#include "cmc7/LinhaSuperior.h"
#include "data/Dataset.h"

namespace morvane::cadastro {

struct ChequeDaConta {
    uint32_t linha = 0;
    std::string cmc7, cheque, emitente;
    std::optional<std::chrono::year_month_day> deposito, inclusao;
    int64_t centavos = 0;
};

struct FichaDaConta {
    std::string banco, agencia, conta;
    std::vector<ChequeDaConta> cheques; // in the register's row order
    std::vector<std::string> nomes;     // the issuers' names used, the last recorded first, each once
    std::string ultimoEmitente;         // the name of the cheque recorded last with one; empty when none
    std::vector<Devolucao> devolucoes;  // the last to come back first
};

// A return another office recorded, as the central server holds it (central/Consultas.h).
struct DevolucaoDeOutraFilial {
    std::string filial;
    Devolucao devolucao;
};

// The upper line of `banda` worked out with `regras`, as a recording would store it: its bank, branch
// and account are the account's.
LinhaSuperior LinhaDaBanda(std::string_view bandaUtf8, const BuscaRegra& regras);

// The record of the account of `banda` (its upper line worked out with `regras`, as a recording would
// store it). `tbDevolucoes` may be closed (no returns yet). A closed register gives an empty record.
FichaDaConta FichaDaContaDaBanda(Dataset& tbCheques, Dataset& tbDevolucoes, std::string_view bandaUtf8,
                                 const BuscaRegra& regras);
FichaDaConta FichaDaContaDe(Dataset& tbCheques, Dataset& tbDevolucoes, std::string_view banco,
                            std::string_view agencia, std::string_view conta);

// "Atenção: 2 cheques desta conta voltaram (motivo 12 em 03/05/2026, motivo 11 em 10/04/2026)", or with
// one cheque "Atenção: 1 cheque desta conta voltou (...)": the cheques counted once each, every return
// listed, the last first. Empty when none came back.
std::string AvisoDaConta(const FichaDaConta& ficha);
// The same with the account's returns at other offices too, each said with its office: "Atenção: 2
// cheques desta conta voltaram (motivo 12 em 03/05/2026 na filial Norte, motivo 11 em 10/04/2026)".
std::string AvisoDaConta(const FichaDaConta& ficha, const std::vector<DevolucaoDeOutraFilial>& outras);

} // namespace morvane::cadastro
