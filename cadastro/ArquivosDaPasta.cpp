/*
 * Builds the list of names the data folder keeps for its own files and refuses an output path that
 * would land on one of them. The two table objects are made here just to be asked for their file
 * names. ArquivoDaPastaNomeado matches the path against the list, and the name it returns goes
 * into the refusal.
 */
#include "cadastro/ArquivosDaPasta.h"

#include "cadastro/Devolucoes.h"
#include "cadastro/Tables.h"
#include "lib/ArquivoDaPasta.h"

namespace morvane::cadastro {

std::vector<std::string> ArquivosDaPasta() {
    const auto registro = makeChequesTable();
    const auto retornos = makeDevolucoesTable();
    const std::string tabela = cheques::kTableName;
    // The name is cut at its last dot and given a new ending, so "Cheques.dbf" yields
    // "Cheques.mdx".
    return {tabela, tabela.substr(0, tabela.find_last_of('.')) + ".mdx",
            registro->lookupFileName(cheques::CMC7), registro->witnessFileName(), bancos::kTableName,
            retornos->tableName(), retornos->indexFileName(), retornos->witnessFileName(),
            // What the central server acknowledged of the register (central/EstadoDoEnvio.h).
            tabela.substr(0, tabela.find_last_of('.')) + ".central",
            // And of the returns.
            retornos->tableName().substr(0, retornos->tableName().find_last_of('.')) + ".central",
            // The window's configuration file (app/config), written beside the tables.
            "MORVANE.INI"};
}

std::string SaidaNaPastaDosDados(const std::string& saida, const std::string& pasta) {
    const std::string nome = ArquivoDaPastaNomeado(saida, pasta, ArquivosDaPasta());
    if (nome.empty()) return {};
    return saida + " é o arquivo " + nome + " da pasta dos dados: escolha outro nome";
}

} // namespace morvane::cadastro
