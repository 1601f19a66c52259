#pragma once
// The register's rows as listar writes them, for the commands that write rows of the register.
#include <cstddef>
#include <cstdint>

#include "cadastro/Procura.h"
#include "cli/Comandos.h"

namespace morvane::cli {

// Opens the register of --pasta read-only in the order of --ordem and writes its header and its live
// rows as CSV; with a criterion, only the rows that answer it. Returns how many rows were written.
// A search in an order reads the register once and keeps the answering rows' text, up to
// `memoriaDaProcura` bytes in memory and the rest in a temporary file.
int64_t ListaOsCheques(Contexto& contexto, const cadastro::CriterioDeProcura* criterio,
                       size_t memoriaDaProcura = size_t(16) << 20);

} // namespace morvane::cli
