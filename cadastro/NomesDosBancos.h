#pragma once
// The short names of the Brazilian banks by their Compe code, from dados/bancos-compe.csv (its
// header says from where and of what date). A code the list lacks (a bank that closed, one newer
// than the list) has no name, and is shown as the bare code.
#include <string>
#include <string_view>

namespace morvane::cadastro {

// "BCO DO BRASIL S.A." for "001"; empty for a code the list lacks.
std::string_view NomeCurtoDoBanco(std::string_view codigo);

// "001 BCO DO BRASIL S.A.", or the bare code when the list lacks it.
std::string BancoComNome(std::string_view codigo);

} // namespace morvane::cadastro
