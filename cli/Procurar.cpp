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

} // namespace morvane::cli
