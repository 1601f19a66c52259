#pragma once
// The register's fields as this system defines them, against a file another program may have made.
// A field narrower than ours cuts what is stored (a band cut to 20 characters is never found again,
// so every reading of that cheque would add a row); another type or number of decimals changes it.
#include <string>
#include <vector>

#include "data/Dataset.h"

namespace morvane::cadastro {

// How the fields of a register file differ from the thirteen the system defines (name, type, width,
// and the decimals of the numeric field), one text per field in the order of the definition; empty
// when they do not. Fields the system does not define are kept in every row and do not count, nor
// does the order of the fields.
std::vector<std::string> DiferencasDeEstrutura(const std::vector<data::DbfFieldDef>& campos);

// Refuses, with ChequeRecusado naming the first field that differs, to record into an open register
// whose fields differ; nothing on a closed one.
void ExigeEstruturaDoRegistro(const data::Dataset& tbCheques);

} // namespace morvane::cadastro
