// morvane-cli devolver: records that a cheque of the register came back from the bank, with its code.
#include "cadastro/Armazenamento.h"
#include "cadastro/ChequeRecusado.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/MotivosDeDevolucao.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"

#include <ostream>

namespace morvane::cli {

int ExecutaDevolver(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("devolver não aceita argumentos: " + contexto.linha.argumentos.front());
    const auto& o = contexto.linha.opcoes;
    for (const char* exigida : {"--banda", "--motivo"})
        if (!o.contains(exigida)) throw ErroDeUso(std::string("falta a opção ") + exigida);
    cadastro::PedidoDeDevolucao pedido{o.at("--banda"), o.at("--motivo"), Hoje(), {}};
    if (const auto data = o.find("--data"); data != o.end()) {
        const auto dia = LeData(data->second);
        if (!dia) throw ErroDeUso("data inválida: " + data->second + " (use AAAA-MM-DD)");
        pedido.data = *dia;
    }
    if (const auto obs = o.find("--obs"); obs != o.end()) pedido.obs = obs->second;
    const std::string pasta = PastaExigida(contexto);
    // What can be judged without the tables leaves the folder as it was.
    const auto recusa = [&](const std::string& motivo) {
        contexto.err << motivo << '\n';
        return SaidaInvalida;
    };
    if (!cadastro::BandaValida(pedido.banda)) return recusa(std::string(cadastro::kBandaInvalida));
    if (std::string motivo = cadastro::ProblemaDoMotivo(pedido.motivo); !motivo.empty())
        return recusa(motivo);
    ExigePasta(pasta);
    if (!ExisteArquivo(ArquivoDaPasta(pasta, cadastro::cheques::kTableName)))
        throw Error("não há registro em " + pasta + " (" + cadastro::cheques::kTableName + ")");
    const auto registro = AbreRegistro(pasta);
    const auto devolucoes = AbreDevolucoes(pasta, true);
    try {
        cadastro::RegistraDevolucao(*registro, *devolucoes, pedido);
    } catch (const cadastro::ChequeRecusado& e) {
        return recusa(e.what());
    }
    return SaidaOk;
}

} // namespace morvane::cli
