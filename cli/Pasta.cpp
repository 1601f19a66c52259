#include "cli/Pasta.h"

#include "cadastro/Devolucoes.h"
#include "cadastro/Estrutura.h"
#include "cadastro/LinhaForaDoLugar.h"
#include "cadastro/Tables.h"
#include "cli/SentinelaDaPasta.h"
#include "data/IndexKey.h"
#include "lib/ErroDoSistema.h"
#include "lib/PastaQueNaoResponde.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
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

std::unique_ptr<data::Dataset> AbreRegistro(const std::string& pasta, bool pastaVista) {
    if (!pastaVista) ExigePasta(pasta);
    auto tabela = cadastro::makeChequesTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    SentinelaDaPasta::PodeGravar(); // the opening may create or mend
    tabela->open();
    if (!tabela->tagsRebuiltOnOpen().empty())
        std::cerr << "morvane-cli: etiquetas do índice refeitas a partir das linhas ("
                  << tabela->tagsRebuiltOnOpen() << ")\n";
    return tabela;
}

namespace {

// What a writer would mend at the end of the table: rows that are not rows are not read.
void AvisaDoFimDanificado(const std::string& caminho, std::ostream& err) {
    const data::DbfHeaderReport h = data::DbfFile::inspect(caminho);
    const std::string nome = std::filesystem::path(caminho).filename().string();
    if (h.zeroRows > 0)
        err << "aviso: " << nome << ": depois das " << h.rowsInFile - h.zeroRows << " linhas há "
            << h.zeroRows
            << " linhas só de zeros (o arquivo cresceu sem que fossem gravadas); não são linhas e não são "
               "listadas; a próxima gravação as corta\n";
    if (h.extraBytes > 0)
        err << "aviso: " << nome << ": o arquivo termina no meio de uma linha (" << h.extraBytes
            << " bytes a mais); ela não é listada; a próxima gravação a guarda como linha excluída\n";
}

} // namespace

RegistroParaLer AbreRegistroParaLer(Contexto& contexto, bool exigido) {
    const std::string pasta = PastaExigida(contexto);
    ExigePasta(pasta);
    RegistroParaLer lido;
    lido.tabela = cadastro::makeChequesTable();
    data::Dataset& registro = *lido.tabela;
    lido.ordem = OrdemPedida(contexto, registro);
    registro.setFilePath(ArquivoDaPasta(pasta, ""));
    registro.setOpenMode(data::OpenMode::ReadOnly);
    if (!ExisteArquivo(registro.fileName())) {
        // Asked for, a missing register is more likely a mistyped folder than an empty register.
        if (exigido) throw Error("não há registro em " + pasta + " (" + registro.tableName() + ")");
        return lido;
    }
    lido.avisos = &contexto.err;
    registro.setIndexName(lido.ordem); // empty: row-number order
    registro.open();
    AvisaDoFimDanificado(registro.fileName(), contexto.err);
    lido.calculada = !lido.ordem.empty() && registro.indexName().empty();
    if (lido.calculada) {
        contexto.err << "aviso: o índice não tem a etiqueta " << lido.ordem
                     << " em condições de uso; a ordem foi calculada a partir das linhas\n";
        lido.sequencia = OrdemCalculada(registro, lido.ordem);
    }
    return lido;
}

void RegistroParaLer::percorre(const std::function<bool(const data::RowView&)>& visita) {
    if (!tabela->active()) return;
    if (calculada)
        tabela->reader().walkRecNos(sequencia, visita);
    else
        tabela->reader().walkRowsPlaced(tabela->indexName(), visita,
                                        [&](const data::MisplacedRow& linha) { avisaForaDoLugar(linha); });
}

void RegistroParaLer::avisaForaDoLugar(const data::MisplacedRow& linha) const {
    if (!avisos) return;
    *avisos << "aviso: " << cadastro::LinhaForaDoLugar(tabela->indexName(), linha)
            << (linha.late
                    ? "; listada onde a etiqueta a guarda, pois o lugar dos seus valores já tinha passado"
                    : "; listada no lugar dos seus valores")
            << "; morvane-cli reindexar refaz o índice\n";
}

std::unique_ptr<data::Dataset> AbreRegrasDaPasta(const std::string& pasta, bool pastaVista) {
    if (!pastaVista) ExigePasta(pasta);
    auto tabela = cadastro::makeBancosTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    tabela->setOpenMode(data::OpenMode::ReadOnly); // the rules are only looked up
    if (ExisteArquivo(tabela->fileName())) tabela->open();
    return tabela;
}

std::unique_ptr<data::Dataset> AbreDevolucoes(const std::string& pasta, bool criar) {
    ExigePasta(pasta);
    auto tabela = cadastro::makeDevolucoesTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    const bool existe = ExisteArquivo(tabela->fileName());
    if (existe)
        if (std::string alheia = cadastro::MotivoDaTabelaAlheia(*tabela, cadastro::devolucoes::kOQueE);
            !alheia.empty())
            throw Error(alheia);
    if (!criar) {
        tabela->setOpenMode(data::OpenMode::ReadOnly);
        if (existe) tabela->open();
        return tabela;
    }
    SentinelaDaPasta::PodeGravar(); // the opening may create or mend
    tabela->open();
    if (!tabela->tagsRebuiltOnOpen().empty())
        std::cerr << "morvane-cli: etiquetas do índice de " << tabela->tableName()
                  << " refeitas a partir das linhas (" << tabela->tagsRebuiltOnOpen() << ")\n";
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
    const auto chave = etiqueta == defs.end()
                           ? std::nullopt
                           : data::IndexKey::compile(etiqueta->expression, registro.reader().fileFields(),
                                                     etiqueta->keyLength);
    if (!chave) throw Error("a ordem " + ordem + " não pode ser calculada a partir das linhas");
    std::vector<std::pair<std::string, uint32_t>> chaves;
    registro.reader().walkRows("", [&](const data::RowView& linha) {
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
