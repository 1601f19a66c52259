// morvane-cli exportar: the register as the same .xlsx workbook the register page's button makes, or
// as CSV with the same cells (which importar takes back). Like listar it only reads the folder (opened
// read-only); the one file it writes is the export.
#include "cadastro/ArquivosDaPasta.h"
#include "cadastro/ExportaExcel.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"
#include "lib/EscritorDeLinhas.h"

#include <filesystem>

namespace morvane::cli {
namespace {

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
        throw ErroDeUso("falta a opção --saida ARQUIVO.xlsx ou ARQUIVO.csv");
    std::string saida = saidaDada->second;
    if (NomeDePasta(saida)) throw ErroDeUso("--saida deve nomear um arquivo, não uma pasta: " + saida);
    if (!FormatoDoNome(saida)) {
        if (!std::filesystem::path(saida).extension().empty())
            throw ErroDeUso("--saida deve terminar em .xlsx ou .csv: " + saida);
        saida += ".xlsx"; // a name without extension: the workbook, as the window makes
    }
    if (const auto pasta = contexto.linha.pasta) {
        const std::string daPasta = cadastro::SaidaNaPastaDosDados(saida, *pasta);
        if (!daPasta.empty()) throw ErroDeUso(daPasta);
    }
    RegistroParaLer lido = AbreRegistroParaLer(contexto, true);

    const auto escritor = EscritorPara(saida);
    cadastro::ExportaLinhas(
        *lido.tabela, *escritor, [&](const auto& visita) { lido.percorre(visita); }, nullptr);
    return SaidaOk;
}

} // namespace morvane::cli
