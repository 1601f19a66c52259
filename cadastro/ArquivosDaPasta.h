#pragma once
// The data folder's own files (the register, its index and look-up, the bank rules, the window's
// configuration), which no file a command or the window writes on request may take the place of.
#include <string>
#include <vector>

namespace morvane::cadastro {

// Cheques.dbf, Cheques.mdx, Cheques.CMC7.lookup, Cheques.lock-witness, Cheques.central, Bancos.dbf,
// the returns' Devolucoes.dbf, Devolucoes.mdx, Devolucoes.lock-witness and Devolucoes.central, MORVANE.INI.
std::vector<std::string> ArquivosDaPasta();

// Empty when `saida` may be written; otherwise why not, in the clerk's words: "<saida> é o arquivo
// Cheques.dbf da pasta dos dados: escolha outro nome".
std::string SaidaNaPastaDosDados(const std::string& saida, const std::string& pasta);

} // namespace morvane::cadastro
