#include "cli/Pasta.h"

#include "data/Tables.h"

#include <sys/stat.h>

namespace morvane::cli {

std::string PastaExigida(const Contexto& contexto) {
    if (!contexto.linha.pasta) throw ErroDeUso("falta a opção --pasta");
    return *contexto.linha.pasta;
}

std::string ArquivoDaPasta(const std::string& pasta, const std::string& nome) {
    return pasta.back() == '/' ? pasta + nome : pasta + "/" + nome;
}

bool ExisteArquivo(const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0;
}

void ExigePasta(const std::string& pasta) {
    struct stat st {};
    if (::stat(pasta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error("a pasta não existe: " + pasta);
}

std::unique_ptr<data::Dataset> AbreRegistro(const std::string& pasta) {
    ExigePasta(pasta);
    auto tabela = data::makeChequesTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    tabela->open();
    return tabela;
}

std::unique_ptr<data::Dataset> AbreRegrasDaPasta(const std::string& pasta) {
    auto tabela = data::makeBancosTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    if (ExisteArquivo(tabela->fileName())) tabela->open();
    return tabela;
}

} // namespace morvane::cli
