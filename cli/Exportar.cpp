// morvane-cli exportar: the register as the same .xlsx workbook the register page's button makes.
// Like listar it only reads the folder (opened read-only); the one file it writes is the workbook.
#include "cadastro/ExportaExcel.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"
#include "lib/PlanilhaXlsx.h"

#include <strings.h>

#include <filesystem>

namespace morvane::cli {
namespace {

bool TerminaEmXlsx(const std::string& nome) {
    return nome.size() >= 5 && strcasecmp(nome.c_str() + nome.size() - 5, ".xlsx") == 0;
}

// "/", "./", "." or a name ending in "/": a folder, in which ".xlsx" appended would make a hidden file.
bool NomeDePasta(const std::string& nome) {
    if (nome.back() == '/') return true;
    const std::string ultimo = std::filesystem::path(nome).filename().string();
    return ultimo == "." || ultimo == "..";
}

} // namespace

int ExecutaExportar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("exportar não aceita argumentos: " + contexto.linha.argumentos.front());
    const auto saidaDada = contexto.linha.opcoes.find("--saida");
    if (saidaDada == contexto.linha.opcoes.end() || saidaDada->second.empty())
        throw ErroDeUso("falta a opção --saida ARQUIVO.xlsx");
    std::string saida = saidaDada->second;
    if (NomeDePasta(saida)) throw ErroDeUso("--saida deve nomear um arquivo, não uma pasta: " + saida);
    if (!TerminaEmXlsx(saida)) saida += ".xlsx";
    RegistroParaLer lido = AbreRegistroParaLer(contexto, true);

    PlanilhaXlsx planilha(saida);
    cadastro::ExportaLinhas(
        *lido.tabela, planilha, [&](const auto& visita) { lido.percorre(visita); }, true, saida);
    return SaidaOk;
}

} // namespace morvane::cli
