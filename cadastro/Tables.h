#pragma once
// The two tables of the window: the cheque register and the bank rules, with the field objects,
// index definitions and order they are used with.
#include <memory>
#include <string_view>

#include "data/Dataset.h"

namespace morvane::cadastro {
using data::Dataset;
using data::FieldType;

namespace cheques {
inline constexpr const char* kComponent = "tbCheques";
inline constexpr const char* kTableName = "Cheques.dbf";
inline constexpr const char* kOQueE = "um cadastro de cheques"; // how a refusal names what the file is not
inline constexpr const char* CMC7 = "CMC7";
inline constexpr const char* COMP = "COMP";
inline constexpr const char* BANCO = "BANCO";
inline constexpr const char* AGENCIA = "AGENCIA";
inline constexpr const char* C1 = "C1";
inline constexpr const char* CONTA = "CONTA";
inline constexpr const char* C2 = "C2";
inline constexpr const char* CHEQUE = "CHEQUE";
inline constexpr const char* C3 = "C3";
inline constexpr const char* VALOR = "VALOR";
inline constexpr const char* DEPOSITO = "DEPOSITO";
inline constexpr const char* INCLUSAO = "INCLUSAO";
inline constexpr const char* EMITENTE = "EMITENTE";
} // namespace cheques

// The register's orders: the tags of Cheques.mdx, in the order they are defined. Any other name
// (or none) is row-number order.
namespace ordens {
inline constexpr const char* DEPOSITO = "DEPOSITO";
inline constexpr const char* INCLUSAO = "INCLUSAO";
inline constexpr const char* BANCO = "BANCO";
inline constexpr const char* VALOR = "VALOR";
inline constexpr const char* kTodas[] = {DEPOSITO, INCLUSAO, BANCO, VALOR};
// The key the date tags (DEPOSITO, INCLUSAO) give a blank date, and a date they cannot read.
inline constexpr std::string_view kChaveSemData = "18991230";
} // namespace ordens

namespace bancos {
inline constexpr const char* kComponent = "tbBancos";
inline constexpr const char* kTableName = "Bancos.dbf";
inline constexpr const char* kOQueE = "uma tabela de regras dos bancos";
inline constexpr const char* BANCO = "BANCO";
inline constexpr const char* NOME = "NOME";
inline constexpr const char* RAZAO = "RAZAO";
inline constexpr const char* TAMANHO = "TAMANHO";
inline constexpr const char* DV = "DV";
} // namespace bancos

// tbCheques: Cheques.dbf, the field objects of CamposDoRegistro.h, the four tags DEPOSITO, INCLUSAO, BANCO
// and VALOR of Cheques.mdx, IndexName "DEPOSITO". Closed; set its folder before opening.
std::unique_ptr<Dataset> makeChequesTable();
// tbBancos: Bancos.dbf, 5 field objects, no index. Closed.
std::unique_ptr<Dataset> makeBancosTable();

} // namespace morvane::cadastro
