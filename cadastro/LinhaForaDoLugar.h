#pragma once
// What a reader of the register says of a row another program changed without keeping the index:
// met through a tag, its values give another key than the entry it was met under.
#include <string>
#include <string_view>

#include "data/TableReader.h"

namespace morvane::cadastro {

// "a linha 2 tem o depósito 15/03/2024 e a etiqueta DEPOSITO a guarda em 10/03/2024 (o índice não
// acompanhou uma alteração feita por outro programa)"; keys of the date tags as dates (a blank date
// as "sem data"), the others as the tag holds them, blanks trimmed.
std::string LinhaForaDoLugar(std::string_view etiqueta, const data::MisplacedRow& linha);

} // namespace morvane::cadastro
