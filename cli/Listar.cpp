// morvane-cli listar: the live rows of the register as CSV, in the order of one of its tags. Reading
// never changes the folder: the register is opened read-only, so a register on a read-only medium
// lists too, and a damaged end of the file is told about on the error output, not mended.
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "data/IndexKey.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace morvane::cli {
namespace {

// What a writer would mend at the end of the table: rows that are not rows are not listed.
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

// The order of a tag the index does not have (no index file, or one a reader cannot use): the rows'
// keys sorted as a tag built from the rows would hold them, equal keys in row-number order.
std::vector<uint32_t> OrdemCalculada(data::Dataset& registro, const data::IndexDef& etiqueta) {
    const data::DbfHeaderReport h = data::DbfFile::inspect(registro.fileName());
    const auto chave = data::IndexKey::compile(etiqueta.expression, h.fields, etiqueta.keyLength);
    if (!chave) throw Error("a ordem " + etiqueta.name + " não pode ser calculada a partir das linhas");
    std::vector<std::pair<std::string, uint32_t>> chaves;
    data::RowView linha;
    for (uint32_t recno : registro.liveRecNos(""))
        if (registro.readRow(recno, linha)) chaves.emplace_back(chave->of(linha.bytes().data()), recno);
    std::stable_sort(chaves.begin(), chaves.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> recnos;
    recnos.reserve(chaves.size());
    for (const auto& c : chaves)
        recnos.push_back(c.second);
    return recnos;
}

} // namespace

int ExecutaListar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("listar não aceita argumentos: " + contexto.linha.argumentos.front());
    const std::string pasta = PastaExigida(contexto);
    ExigePasta(pasta);
    auto registro = cadastro::makeChequesTable();
    const std::string ordem = OrdemPedida(contexto, *registro);
    registro->setFilePath(ArquivoDaPasta(pasta, ""));
    registro->setOpenMode(data::OpenMode::ReadOnly);
    const bool existe = ExisteArquivo(registro->fileName());
    if (existe) {
        registro->setIndexName(ordem); // empty: row-number order
        registro->open();              // before any output: a register that cannot be read gives none
        AvisaDoFimDanificado(registro->fileName(), contexto.err);
    }
    EscritorCsv csv(contexto.out);
    for (const auto& def : registro->fieldDefs())
        csv.campo(def.name);
    csv.fimDoRegistro();
    if (existe) {
        std::vector<uint32_t> linhas;
        if (!ordem.empty() && registro->indexName().empty()) {
            contexto.err << "aviso: o índice não tem a etiqueta " << ordem
                         << " em condições de uso; a ordem foi calculada a partir das linhas\n";
            const auto& defs = registro->indexDefs();
            linhas = OrdemCalculada(*registro, *std::find_if(defs.begin(), defs.end(),
                                                             [&](const auto& d) { return d.name == ordem; }));
        } else {
            linhas = registro->liveRecNos();
        }
        data::RowView linha;
        for (uint32_t recno : linhas) {
            if (!registro->readRow(recno, linha) || linha.deleted()) continue; // deleted meanwhile
            for (int k = 0; k < registro->fieldCount(); ++k) {
                const data::Field& campo = registro->field(k);
                // Numbers as plain decimals with ".", digit for digit as stored (another tool may keep
                // more than a double holds), so importar takes them back unchanged.
                csv.campo(campo.type() == data::FieldType::Date ? TextoDaData(campo.asDate(linha))
                                                                : campo.asDecimalText(linha));
            }
            csv.fimDoRegistro();
        }
    }
    csv.descarrega();
    return SaidaOk;
}

} // namespace morvane::cli
