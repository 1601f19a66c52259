// morvane-cli reindexar: builds every tag of the register's index again from its rows.
#include "cli/Comandos.h"
#include "cli/EtiquetasDoRegistro.h"
#include "cli/Pasta.h"
#include "data/Dataset.h"
#include "data/Tables.h"

#include <algorithm>
#include <ostream>

namespace morvane::cli {

int ExecutaReindexar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("reindexar não aceita argumentos: " + contexto.linha.argumentos.front());
    const std::string pasta = PastaExigida(contexto);
    std::string caminho, caminhoDoIndice;
    {
        auto definicao = data::makeChequesTable();
        definicao->setFilePath(ArquivoDaPasta(pasta, ""));
        caminho = definicao->fileName();
        caminhoDoIndice = definicao->indexFileName();
        if (!ExisteArquivo(caminho)) throw Error("não há registro em " + pasta + " (Cheques.dbf)");
        // An opening makes a missing or unreadable index file and missing tags again.
        definicao->open();
    }
    auto tabela = data::DbfFile::open(caminho);
    if (!tabela->tryExclusive()) throw Error(data::kExclusiveRequired);
    auto indice = data::MdxFile::open(caminhoDoIndice, false);
    auto secao = indice->lockForWrite();
    const std::vector<std::string> deixadas = ReconstroiEtiquetas(*tabela, *indice);
    secao.release();
    std::vector<std::string> refeitas;
    for (const data::TagDef& def : indice->tags())
        if (std::find(deixadas.begin(), deixadas.end(), def.name) == deixadas.end()) refeitas.push_back(def.name);
    indice.reset();
    tabela->endExclusive();
    contexto.out << "etiquetas refeitas a partir de " << tabela->rowCount() << " linhas:";
    for (const std::string& nome : refeitas)
        contexto.out << ' ' << nome;
    contexto.out << '\n';
    for (const std::string& nome : deixadas)
        contexto.out << "etiqueta " << nome << " deixada como está: expressão que este sistema não calcula\n";
    return SaidaOk;
}

} // namespace morvane::cli
