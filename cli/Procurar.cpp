// morvane-cli procurar: the live rows of the register that answer a text, as listar writes them.
#include "cadastro/Procura.h"
#include "cli/Comandos.h"
#include "cli/ListaDeCheques.h"
#include "cli/Valores.h"

namespace morvane::cli {
namespace {

std::optional<std::chrono::year_month_day> DataDaOpcao(const Contexto& contexto, const char* opcao) {
    const auto& o = contexto.linha.opcoes;
    auto it = o.find(opcao);
    if (it == o.end()) return std::nullopt;
    const auto data = LeData(it->second);
    if (!data) throw ErroDeUso(std::string(opcao) + " deve ser uma data AAAA-MM-DD: " + it->second);
    return data;
}

} // namespace

int ExecutaProcurar(Contexto& contexto) {
    const auto& args = contexto.linha.argumentos;
    if (args.empty()) throw ErroDeUso("procurar precisa do TEXTO a procurar");
    if (args.size() > 1) throw ErroDeUso("procurar aceita um só TEXTO (use aspas): " + args[1]);
    cadastro::CriterioDeProcura criterio;
    criterio.texto = args.front();
    criterio.depositoDe = DataDaOpcao(contexto, "--de");
    criterio.depositoAte = DataDaOpcao(contexto, "--ate");
    if (criterio.depositoDe && criterio.depositoAte &&
        std::chrono::sys_days(*criterio.depositoAte) < std::chrono::sys_days(*criterio.depositoDe))
        throw ErroDeUso("--ate é anterior a --de");
    return ListaOsCheques(contexto, &criterio) > 0 ? SaidaOk : SaidaInvalida;
}

namespace {

constexpr OpcaoDeComando kOpcoesProcurar[] = {
    {"--de", "AAAA-MM-DD", "só cheques com depósito a partir deste dia"},
    {"--ate", "AAAA-MM-DD", "só cheques com depósito até este dia"},
    kOpcaoOrdem,
};

} // namespace

Comando ComandoProcurar() {
    return {
        "procurar",
        "escreve em CSV os cheques que contêm um texto",
        "procurar TEXTO [--de AAAA-MM-DD] [--ate AAAA-MM-DD] [--ordem DEPOSITO|INCLUSAO|BANCO|VALOR|NENHUMA]",
        "Escreve, como \"listar\" escreve, as linhas não excluídas do registro da PASTA\n"
        "que contêm TEXTO: nos dígitos da banda, na conta ou no número do cheque, como\n"
        "foi digitado, ou no emitente, sem distinguir maiúsculas nem acentos (\"joao\"\n"
        "acha \"JOÃO\"). Uma banda digitada com os separadores (<, >, :, espaços) acha\n"
        "os cheques cujos dígitos da banda contêm os seus dígitos. Espaços antes e\n"
        "depois de TEXTO não contam; um TEXTO vazio (\"\") acha todas as linhas. Com\n"
        "--de e --ate, só os cheques com data de depósito nesse período (os dois dias\n"
        "incluídos). Nada é gravado.\n"
        "\n"
        "Saída: 0 algum cheque encontrado, 1 nenhum (só o cabeçalho), 2 erro de uso ou\n"
        "de leitura.\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli --pasta /dados procurar silva\n"
        "  morvane-cli --pasta /dados procurar 000123 --de 2024-03-01 --ate 2024-03-31\n",
        kOpcoesProcurar,
        &ExecutaProcurar,
    };
}

} // namespace morvane::cli
