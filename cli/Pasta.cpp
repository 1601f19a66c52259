#include "cli/Pasta.h"

#include "cadastro/Tables.h"
#include "data/IndexKey.h"
#include "lib/ErroDoSistema.h"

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

namespace {

// Why a folder that exists does not answer (a network share whose server went away, or a disk that
// fails); empty for any other failure.
std::string PorQueNaoResponde(int erro) {
    switch (erro) {
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
        return "a ligação com a partilha de rede caiu";
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
        return "o servidor da partilha de rede não está ao alcance";
    case ETIMEDOUT:
        return "o servidor da partilha de rede não respondeu a tempo";
    case ESTALE:
        return "a partilha de rede foi montada de novo; abra a pasta outra vez";
    case EIO:
        return "erro de leitura no disco ou na rede";
    default:
        return {};
    }
}

} // namespace

std::string PastaQueNaoResponde(const std::string& pasta) {
    struct stat st {};
    if (::stat(pasta.c_str(), &st) == 0) return {};
    const std::string motivo = PorQueNaoResponde(errno);
    return motivo.empty() ? std::string() : "a pasta não responde: " + pasta + " (" + motivo + ")";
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

RegistroParaLer RegistroSoParaLer(const Contexto& contexto) {
    RegistroParaLer r;
    r.pasta = PastaExigida(contexto);
    ExigePasta(r.pasta);
    r.registro = cadastro::makeChequesTable();
    r.ordem = OrdemPedida(contexto, *r.registro);
    r.registro->setFilePath(ArquivoDaPasta(r.pasta, ""));
    r.registro->setOpenMode(data::OpenMode::ReadOnly);
    return r;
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
