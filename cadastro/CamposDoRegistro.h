#pragma once
// The register's fields, described once. The table's definition, the recording of a cheque, the
// register page's columns, the command line's CSV and help, and the check of a register another program
// made all read this list: a new column is one more row here (and, when a cheque carries it, one more
// member of ChequeParaGravar).
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cadastro/Cheque.h"
#include "cadastro/Tables.h"
#include "data/DbfFile.h"
#include "data/Field.h"

namespace morvane::cadastro {

// Where the plain cheque holds a field's value; its type says how the value is given to the field.
using MembroDoCheque = std::variant<std::string ChequeParaGravar::*, double ChequeParaGravar::*,
                                    std::optional<std::chrono::year_month_day> ChequeParaGravar::*>;

// A field the clerk gives when recording (the others come from the band, or are the day of entry).
struct CampoDigitado {
    const char* coluna = nullptr;    // its column in a CSV to record, and, after "--", its option
    const char* argumento = nullptr; // what the option's help shows as its value
    const char* ajuda = nullptr;     // the option's help; "{largura}" stands for the field's width
    const char* nome = nullptr;      // how messages name it ("data de depósito")
};

struct CampoDoRegistro {
    const char* nome; // in the file; also the grid's column title and the CSV column of listar and importar
    data::FieldType tipo;
    int largura;  // characters of a text; 0 for a number: the file's default width
    int decimais; // of a number
    MembroDoCheque membro;
    CampoDigitado digitado{}; // coluna null: not given by the clerk
    int casasMostradas = -1;  // decimals a number shows with, in the grid and the workbook; -1: as stored
};

// In the order of the file's field descriptors, the field objects and the grid's columns.
inline constexpr CampoDoRegistro kCamposDoRegistro[] = {
    {cheques::CMC7,
     data::FieldType::String,
     36,
     0,
     &ChequeParaGravar::cmc7,
     {"banda", "BANDA", "texto da banda, com os separadores", "banda"}},
    {cheques::COMP, data::FieldType::String, 3, 0, &ChequeParaGravar::comp},
    {cheques::BANCO, data::FieldType::String, 3, 0, &ChequeParaGravar::banco},
    {cheques::AGENCIA, data::FieldType::String, 4, 0, &ChequeParaGravar::agencia},
    {cheques::C1, data::FieldType::String, 1, 0, &ChequeParaGravar::c1},
    {cheques::CONTA, data::FieldType::String, 10, 0, &ChequeParaGravar::conta},
    {cheques::C2, data::FieldType::String, 1, 0, &ChequeParaGravar::c2},
    {cheques::CHEQUE, data::FieldType::String, 6, 0, &ChequeParaGravar::cheque},
    {cheques::C3, data::FieldType::String, 1, 0, &ChequeParaGravar::c3},
    // No width given: the file's default of 18, with 8 decimals.
    {cheques::VALOR,
     data::FieldType::Float,
     0,
     8,
     &ChequeParaGravar::valor,
     {"valor", "V", "valor do cheque, com ponto decimal (padrão 0)", "valor"},
     2}, // a sum of money: 99,90
    {cheques::DEPOSITO,
     data::FieldType::Date,
     0,
     0,
     &ChequeParaGravar::deposito,
     {"deposito", "AAAA-MM-DD", "data de depósito (padrão hoje)", "data de depósito"}},
    {cheques::INCLUSAO, data::FieldType::Date, 0, 0, &ChequeParaGravar::inclusao},
    {cheques::EMITENTE,
     data::FieldType::String,
     60,
     0,
     &ChequeParaGravar::emitente,
     {"emitente", "TEXTO", "emitente, até {largura} caracteres", "emitente"}},
};

// The described width of the field `nome`; 0 for one not described.
constexpr int LarguraDoCampo(std::string_view nome) {
    for (const CampoDoRegistro& c : kCamposDoRegistro)
        if (nome == c.nome) return c.largura;
    return 0;
}

// The decimals the field `nome` shows with (CampoDoRegistro::casasMostradas); -1 for one not described.
constexpr int CasasMostradas(std::string_view nome) {
    for (const CampoDoRegistro& c : kCamposDoRegistro)
        if (nome == c.nome) return c.casasMostradas;
    return -1;
}

namespace cheques {
inline constexpr int kLarguraCMC7 = LarguraDoCampo(CMC7);
inline constexpr int kLarguraEmitente = LarguraDoCampo(EMITENTE);
} // namespace cheques

// The field object's definition (which also gives the file's field of a new table).
data::FieldDef DefinicaoDoCampo(const CampoDoRegistro& campo);
// The fields as a new register file holds them.
std::vector<data::DbfFieldDef> CamposDoArquivo();

// The names joined by commas, in the register's order: "CMC7,COMP,...,EMITENTE".
std::string NomesDosCampos();
// The CSV columns of what the clerk gives, in the register's order: "banda,valor,deposito,emitente".
std::string ColunasDigitadas();

// Gives the field object the cheque's value for it (the cheque's member named by `campo`).
void PoeNoCampo(data::Field& alvo, const CampoDoRegistro& campo, const ChequeParaGravar& cheque);

} // namespace morvane::cadastro
