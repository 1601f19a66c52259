#include "cli/Pasta.h"

#include "cadastro/Tables.h"
#include "data/IndexKey.h"
#include "lib/ErroDoSistema.h"
#include "lib/PastaQueNaoResponde.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <iostream>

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
    if (::stat(caminho.c_str(), &st) == 0) return true;
    // A folder that cannot be searched hides its files: that is no empty register.
    if (errno != ENOENT) throw Error("não foi possível ler " + caminho + ": " + TextoDoErroDoSistema(errno));
    return false;
}

void ExigeQueResponda(const std::string& pasta) {
    const std::string mensagem = PastaQueNaoResponde(pasta);
    if (!mensagem.empty()) throw Error(mensagem);
}

void ExigePasta(const std::string& pasta) {
    ExigeQueResponda(pasta);
    struct stat st {};
    if (::stat(pasta.c_str(), &st) != 0) {
        if (errno == ENOENT) throw Error("a pasta não existe: " + pasta);
        throw Error("não foi possível ler a pasta " + pasta + ": " + TextoDoErroDoSistema(errno));
    }
    if (!S_ISDIR(st.st_mode)) throw Error("não é uma pasta: " + pasta);
}

std::unique_ptr<data::Dataset> AbreRegistro(const std::string& pasta) {
    ExigePasta(pasta);
    auto tabela = cadastro::makeChequesTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    tabela->open();
    if (!tabela->tagsRebuiltOnOpen().empty())
        std::cerr << "morvane-cli: etiquetas do índice refeitas a partir das linhas ("
                  << tabela->tagsRebuiltOnOpen() << ")\n";
    return tabela;
}

std::unique_ptr<data::Dataset> AbreRegrasDaPasta(const std::string& pasta) {
    ExigePasta(pasta);
    auto tabela = cadastro::makeBancosTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    tabela->setOpenMode(data::OpenMode::ReadOnly); // the rules are only looked up
    if (ExisteArquivo(tabela->fileName())) tabela->open();
    return tabela;
}

std::string OrdemPedida(const Contexto& contexto, const data::Dataset& registro) {
    const auto it = contexto.linha.opcoes.find("--ordem");
    if (it == contexto.linha.opcoes.end()) return cadastro::ordens::DEPOSITO;
    for (const auto& def : registro.indexDefs())
        if (strcasecmp(def.name.c_str(), it->second.c_str()) == 0) return def.name;
    if (strcasecmp(it->second.c_str(), "NENHUMA") != 0)
        throw ErroDeUso("ordem desconhecida: " + it->second +
                        " (DEPOSITO, INCLUSAO, BANCO, VALOR ou NENHUMA)");
    return {};
}

std::vector<uint32_t> OrdemCalculada(data::Dataset& registro, const std::string& ordem) {
    const auto& defs = registro.indexDefs();
    const auto etiqueta = std::find_if(defs.begin(), defs.end(), [&](const auto& d) {
        return strcasecmp(d.name.c_str(), ordem.c_str()) == 0;
    });
    const auto chave =
        etiqueta == defs.end()
            ? std::nullopt
            : data::IndexKey::compile(etiqueta->expression, registro.fileFields(), etiqueta->keyLength);
    if (!chave) throw Error("a ordem " + ordem + " não pode ser calculada a partir das linhas");
    std::vector<std::pair<std::string, uint32_t>> chaves;
    registro.walkRows("", [&](const data::RowView& linha) {
        chaves.emplace_back(chave->of(linha.bytes().data()), linha.recNo());
        return true;
    });
    std::stable_sort(chaves.begin(), chaves.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> recnos;
    recnos.reserve(chaves.size());
    for (const auto& c : chaves)
        recnos.push_back(c.second);
    return recnos;
}

} // namespace morvane::cli
