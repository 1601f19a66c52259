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

namespace {

constexpr OpcaoDeComando kOpcoesExportar[] = {
    {"--saida", "ARQUIVO",
     "a planilha .xlsx ou o .csv a gravar (\".xlsx\" acrescentado quando não há extensão)"},
    kOpcaoOrdem,
};

} // namespace

Comando ComandoExportar() {
    return {
        "exportar",
        "grava o registro numa planilha .xlsx, como o botão Enviar para Excel, ou em CSV",
        "exportar --saida ARQUIVO.xlsx|ARQUIVO.csv [--ordem DEPOSITO|INCLUSAO|BANCO|VALOR|NENHUMA]",
        "Grava as linhas não excluídas do registro da PASTA numa planilha .xlsx, a mesma\n"
        "que o botão \"Enviar para Excel\" da página Cheques abre: na linha 1 os nomes\n"
        "dos {numero de campos} campos, depois uma linha por cheque, na ordem da etiqueta do índice\n"
        "escolhida (DEPOSITO se nada for dito; NENHUMA é a ordem de gravação).\n"
        "O tipo do arquivo segue a extensão de ARQUIVO, em maiúsculas ou minúsculas:\n"
        ".xlsx, ou .csv para as mesmas células em CSV (UTF-8, vírgulas, números com\n"
        "ponto, datas AAAA-MM-DD), que \"importar\" lê de volta. Sem extensão, .xlsx é\n"
        "acrescentado; outra extensão é recusada.\n"
        "\n"
        "Banda, compe, banco, agência, conta, cheque, dígitos e emitente ficam como\n"
        "texto, com os zeros à esquerda e todos os caracteres; VALOR como número;\n"
        "DEPOSITO e INCLUSAO como datas dd/mm/aaaa (células vazias quando em branco;\n"
        "antes de 01/03/1900, o texto dd/mm/aaaa, pois os programas de planilha contam\n"
        "esses dias de modos diferentes). Nenhuma célula é fórmula.\n"
        "\n"
        "O arquivo é gravado sem nome (ou com um nome oculto) na pasta de ARQUIVO e só\n"
        "no fim recebe o nome pedido: uma falha (disco cheio, sem permissão) ou uma\n"
        "interrupção não deixa arquivo pela metade, e um ARQUIVO que já existia só é\n"
        "substituído por um arquivo inteiro, com as permissões dele. ARQUIVO que\n"
        "nomeia uma pasta, ou que é um dos arquivos da PASTA (Cheques.dbf, Cheques.mdx,\n"
        "Cheques.CMC7.lookup, Cheques.central, Bancos.dbf, Devolucoes.dbf, Devolucoes.mdx,\n"
        "Devolucoes.central, MORVANE.INI, por qualquer caminho ou link), é recusado.\n"
        "Uma planilha comporta 1048575 linhas abaixo do cabeçalho: um registro maior é\n"
        "recusado e nada é gravado (em CSV não há limite).\n"
        "\n"
        "Saída: 0 exportado, 2 erro de uso, de leitura ou de gravação.\n"
        "\n"
        "Exemplo:\n"
        "  morvane-cli --pasta /dados exportar --saida cheques.xlsx --ordem VALOR\n"
        "  morvane-cli --pasta /dados exportar --saida cheques.csv\n",
        kOpcoesExportar,
        &ExecutaExportar,
    };
}

} // namespace morvane::cli
