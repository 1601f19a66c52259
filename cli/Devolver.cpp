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

namespace {

constexpr OpcaoDeComando kOpcoesDevolver[] = {
    {"--banda", "BANDA", "o cheque devolvido, como está no registro"},
    {"--motivo", "NN", "o motivo (alínea) da devolução, dois dígitos"},
    {"--data", "AAAA-MM-DD", "dia em que o cheque voltou (padrão hoje)"},
    {"--obs", "TEXTO", "observação, até 60 caracteres"},
};

} // namespace

Comando ComandoDevolver() {
    return {
        "devolver",
        "registra um cheque devolvido pelo banco, com o motivo",
        "devolver --banda BANDA --motivo NN [--data AAAA-MM-DD] [--obs TEXTO]",
        "Registra em PASTA/Devolucoes.dbf (criada se não existir; uma tabela dBase IV,\n"
        "com o índice Devolucoes.mdx, que outros programas dBase leem) que o cheque da\n"
        "BANDA voltou do banco com o motivo NN, no dia --data (padrão hoje). A linha\n"
        "guarda a banda impressa, banco, agência, conta, a data de depósito e o valor\n"
        "que o registro tem do cheque, o dia e o motivo da devolução, a situação (A em\n"
        "aberto; R depositado de novo, P pago, T retirado pelo emitente, com o dia em\n"
        "RESOLVIDO) e a observação. Enquanto em aberto, o cheque não entra no borderô;\n"
        "a agenda o mostra à parte, como devolvido, no dia do depósito.\n"
        "\n"
        "Motivos (lista do Banco Central, com a Circular 3.535/2011; * = pode ser\n"
        "depositado de novo):\n"
        "{motivos}"
        "Os motivos 12, 13 e 14 levam o emitente ao Cadastro de Emitentes de Cheques\n"
        "sem Fundos (CCF).\n"
        "\n"
        "São recusados, sem nada gravar: um motivo fora da lista, uma banda inválida ou\n"
        "que o registro não tem, e um cheque com uma devolução ainda em aberto. Um\n"
        "cheque gravado de novo depois da devolução continua devolvido.\n"
        "\n"
        "Saída: 0 registrado, 1 recusado, 2 erro de uso, de leitura ou de gravação.\n"
        "\n"
        "Exemplo:\n"
        "  morvane-cli --pasta /dados devolver --banda \"<00123451<0180001235>500000123455:\" --motivo 11\n",
        kOpcoesDevolver,
        &ExecutaDevolver,
    };
}

} // namespace morvane::cli
