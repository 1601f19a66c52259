#pragma once
// The deposit slip's pages as they are printed: the register's layout (cadastro/Bordero.h) measured
// in the font the painter draws them in. The window's preview and the command line's PDF both take
// their pages from here and draw them with PintaPaginas.
#include <string>
#include <vector>

#include "cadastro/Bordero.h"

namespace morvane::impressao {

std::vector<PaginaImpressa> PaginasDoBordero(const cadastro::Bordero& bordero,
                                             const std::string& nomeDaPasta);

// "Borderô de depósito DD/MM/AAAA": the document's title.
std::string TituloDoBordero(const cadastro::Bordero& bordero);

} // namespace morvane::impressao
