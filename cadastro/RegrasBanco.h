#pragma once
// The bank-rules lookup the upper-line derivation needs, over the table tbBancos.
#include "cmc7/LinhaSuperior.h"
#include "data/Dataset.h"

namespace morvane::cadastro {
using data::Dataset;
using data::FieldType;

// Finds a bank's rule by Locate("Banco", code) on the table: the first live row whose BANCO
// reads back exactly as the code (same characters, same case, same length), made current.
// RAZAO and DV come back as band-side text (code page 1252, see lib/TextoAnsi.h), since the
// account arithmetic works on it. A closed table, or one that failed to open, holds no rules:
// the lookup then finds nothing and raises no error. The function keeps a reference to the
// table, which must outlive it.
BuscaRegra RegrasDe(Dataset& tbBancos);

// The same rules read once, at the call, for a run that judges many bands against a table nobody
// edits meanwhile (validar, gravar from the command line): one walk of the table instead of a look-up
// per band. Each code finds what Locate would find then (the first live row in the table's order).
// The table is not needed afterwards.
BuscaRegra RegrasLidas(Dataset& tbBancos);

} // namespace morvane::cadastro
