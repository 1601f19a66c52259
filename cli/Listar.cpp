// morvane-cli listar: the live rows of the register as CSV, in the order of one of its tags. Reading
// never changes the folder: the register is opened read-only, so a register on a read-only medium
// lists too, and a damaged end of the file is told about on the error output, not mended.
#include "cadastro/Procura.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/ListaDeCheques.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "data/IndexKey.h"

#include <algorithm>
#include <filesystem>
#include <optional>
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

} // namespace

int ExecutaListar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("listar não aceita argumentos: " + contexto.linha.argumentos.front());
    ListaOsCheques(contexto, nullptr);
    return SaidaOk;
}

int64_t ListaOsCheques(Contexto& contexto, const cadastro::CriterioDeProcura* criterio) {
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
    int64_t escritas = 0;
    if (existe) {
        // Rows are written as they are read: the first screenful costs one path down the tag and
        // its own rows, not the whole register, and goes out at once (to a pager, or head).
        constexpr int kPrimeiraTela = 100;
        std::optional<cadastro::Procura> procura;
        if (criterio) procura.emplace(*registro, *criterio);
        const auto escreve = [&](const data::RowView& linha) {
            if (procura && !procura->casa(linha)) return true;
            for (int k = 0; k < registro->fieldCount(); ++k) {
                const data::Field& campo = registro->field(k);
                // Numbers read as plain decimals with ".", as importar takes them back.
                csv.campo(campo.type() == data::FieldType::Date ? TextoDaData(campo.asDate(linha))
                                                                : campo.asString(linha));
            }
            csv.fimDoRegistro();
            if (++escritas == kPrimeiraTela) csv.descarrega();
            return true;
        };
        if (!ordem.empty() && registro->indexName().empty()) {
            contexto.err << "aviso: o índice não tem a etiqueta " << ordem
                         << " em condições de uso; a ordem foi calculada a partir das linhas\n";
            registro->walkRecNos(OrdemCalculada(*registro, ordem), escreve);
        } else {
            registro->walkRows(registro->indexName(), escreve);
        }
    }
    csv.descarrega();
    return escritas;
}

} // namespace morvane::cli
