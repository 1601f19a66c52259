#pragma once
// The data files of cadastro/dados/ as the build put them into the program: lines of comma-separated
// values, "#" lines saying where the facts come from and of what date.
#include <string_view>

namespace morvane::cadastro {

// dados/motivos-de-devolucao.csv: codigo,reapresentavel,descricao.
std::string_view TextoDosMotivosDeDevolucao();
// dados/bancos-compe.csv: compe,nome_curto.
std::string_view TextoDosNomesDosBancos();

} // namespace morvane::cadastro
