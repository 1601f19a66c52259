#pragma once
// The tags of a table's production index handled at file level: rebuilt all at once from the
// rows (after a bulk load, or on request), or checked against the rows.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/DbfFile.h"
#include "data/mdx/MdxFile.h"

namespace morvane::cli {

// Calls `linha` for every row of the file, deleted ones included, reading in large chunks.
void PercorreLinhas(const data::DbfFile& tabela, const std::function<void(uint32_t recno, const char* linha)>& linha);

// Builds every tag again from all rows, each key after the equal keys of lower row numbers.
// The caller holds the table to itself (DbfFile::tryExclusive) and the index's write section.
// A tag whose expression this system cannot compute is left alone and named in the result.
std::vector<std::string> ReconstroiEtiquetas(const data::DbfFile& tabela, data::MdxFile& indice);

// Checks every tag against the rows: the tree sound, its keys in ascending order, and each row
// of the file, live or deleted, present exactly once with the key its values give. One line per
// problem found (at most a few per tag), empty when all is sound. `resumo` receives one line
// per tag with its key count.
std::vector<std::string> VerificaEtiquetas(const data::DbfFile& tabela, data::MdxFile& indice,
                                           std::vector<std::string>& resumo);

} // namespace morvane::cli
