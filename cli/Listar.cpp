// morvane-cli listar: the live rows of the register as CSV, in the order of one of its tags.
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "data/Tables.h"

#include <strings.h>

namespace morvane::cli {

int ExecutaListar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("listar não aceita argumentos: " + contexto.linha.argumentos.front());
    const std::string pasta = PastaExigida(contexto);
    ExigePasta(pasta);
    auto registro = data::makeChequesTable();
    std::string ordem = data::cheques::DEPOSITO;
    if (auto it = contexto.linha.opcoes.find("--ordem"); it != contexto.linha.opcoes.end()) {
        ordem.clear();
        for (const auto& def : registro->indexDefs())
            if (strcasecmp(def.name.c_str(), it->second.c_str()) == 0) ordem = def.name;
        if (ordem.empty() && strcasecmp(it->second.c_str(), "NENHUMA") != 0)
            throw ErroDeUso("ordem desconhecida: " + it->second + " (DEPOSITO, INCLUSAO, BANCO, VALOR ou NENHUMA)");
    }
    EscritorCsv csv(contexto.out);
    for (const auto& def : registro->fieldDefs())
        csv.campo(def.name);
    csv.fimDoRegistro();
    registro->setFilePath(ArquivoDaPasta(pasta, ""));
    if (ExisteArquivo(registro->fileName())) {
        registro->setIndexName(ordem); // empty: row-number order
        registro->open();
        for (registro->first(); !registro->eof(); registro->next()) {
            for (int k = 0; k < registro->fieldCount(); ++k) {
                const data::Field& campo = registro->field(k);
                // Float fields read as their shortest text with "." already.
                csv.campo(campo.type() == data::FieldType::Date ? TextoDaData(campo.asDate()) : campo.asString());
            }
            csv.fimDoRegistro();
        }
    }
    csv.descarrega();
    return SaidaOk;
}

} // namespace morvane::cli
