// morvane-cli exportar: the register as the same .xlsx workbook the register page's button makes.
// Like listar it only reads the folder (opened read-only); the one file it writes is the workbook.
#include "cadastro/ExportaExcel.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"
#include "lib/PlanilhaXlsx.h"

#include <strings.h>

namespace morvane::cli {
namespace {

bool TerminaEmXlsx(const std::string& nome) {
    return nome.size() >= 5 && strcasecmp(nome.c_str() + nome.size() - 5, ".xlsx") == 0;
}

} // namespace

int ExecutaExportar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("exportar não aceita argumentos: " + contexto.linha.argumentos.front());
    const auto saidaDada = contexto.linha.opcoes.find("--saida");
    if (saidaDada == contexto.linha.opcoes.end() || saidaDada->second.empty())
        throw ErroDeUso("falta a opção --saida ARQUIVO.xlsx");
    std::string saida = saidaDada->second;
    if (!TerminaEmXlsx(saida)) saida += ".xlsx";
    const std::string pasta = PastaExigida(contexto);
    ExigePasta(pasta);

    auto registro = cadastro::makeChequesTable();
    const std::string ordem = OrdemPedida(contexto, *registro);
    registro->setFilePath(ArquivoDaPasta(pasta, ""));
    registro->setOpenMode(data::OpenMode::ReadOnly);
    // A folder without a register is more likely a mistyped folder than an empty register.
    if (!ExisteArquivo(registro->fileName())) throw Error("não há registro em " + pasta + " (Cheques.dbf)");
    registro->setIndexName(ordem);
    registro->open();
    // Read-only, the index is not mended: as listar does, the order is then computed from the rows.
    std::vector<uint32_t> calculada;
    const bool calcula = !ordem.empty() && registro->indexName().empty();
    if (calcula) {
        contexto.err << "aviso: o índice não tem a etiqueta " << ordem
                     << " em condições de uso; a ordem foi calculada a partir das linhas\n";
        calculada = OrdemCalculada(*registro, ordem);
    }

    PlanilhaXlsx planilha(saida);
    cadastro::ExportaLinhas(
        *registro, planilha,
        [&](const auto& visita) {
            if (calcula)
                registro->walkRecNos(calculada, visita);
            else
                registro->walkRows(registro->indexName(), visita);
        },
        true, saida);
    return SaidaOk;
}

} // namespace morvane::cli
