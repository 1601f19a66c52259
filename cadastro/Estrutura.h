#pragma once
// The register's fields as this system defines them, against a file another program may have made.
// A field narrower than ours cuts what is stored (a band cut to 20 characters is never found again,
// so every reading of that cheque would add a row); another type or number of decimals changes it.
#include <string>
#include <string_view>
#include <vector>

#include "data/Dataset.h"
#include "data/DbfFile.h"

namespace morvane::cadastro {

// How the fields of a register file differ from the thirteen the system defines (name, type, width,
// and the decimals of the numeric field), one text per field in the order of the definition; empty
// when they do not. Fields the system does not define are kept in every row and do not count, nor
// does the order of the fields.
std::vector<std::string> DiferencasDeEstrutura(const std::vector<data::DbfFieldDef>& campos);

// The first of those differences as a refusal says it ("O campo CMC7 do cadastro tem 20 caracteres;
// ..."), with how many more there are; empty when there are none.
std::string MotivoDaEstrutura(const std::vector<data::DbfFieldDef>& campos);

// Refuses, with ChequeRecusado naming the first field that differs, to record into an open register
// whose fields differ; nothing on a closed one.
void ExigeEstruturaDoRegistro(const data::Dataset& tbCheques);

// Why the existing file of the closed table `tabela` is not that table at all, so that opening it
// would fail: a field its field objects need is missing, or of a type they cannot read. `oQueE` says
// what the table is ("um cadastro de cheques"): "Cheques.dbf não é um cadastro de cheques: falta o
// campo CMC7". Reads the header alone, takes no lock and writes nothing, so a command can refuse
// another program's file before touching it. Empty when the fields are there, when there is no file,
// or when its header cannot be read (the opening then says why).
std::string MotivoDaTabelaAlheia(const data::Dataset& tabela, std::string_view oQueE);
// The same from the header the caller has just read (data::DbfFile::inspectHeader of its file).
std::string MotivoDaTabelaAlheia(const data::Dataset& tabela, std::string_view oQueE,
                                 const data::DbfHeaderReport& cabecalho);

} // namespace morvane::cadastro
