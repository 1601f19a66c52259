// morvane-cli emitente: what the register knows of the account of a band: its cheques, the names they
// were recorded under, and the cheques that came back.
#include "cadastro/Agenda.h"
#include "cadastro/Armazenamento.h"
#include "cadastro/FichaDaConta.h"
#include "cadastro/MotivosDeDevolucao.h"
#include "cadastro/NomesDosBancos.h"
#include "cadastro/RegrasBanco.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"

#include <ostream>

namespace morvane::cli {
namespace {

std::string Data(const std::optional<std::chrono::year_month_day>& dia) {
    return dia ? cadastro::DataBrasileira(*dia) : std::string("sem data");
}

} // namespace

int ExecutaEmitente(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("emitente não aceita argumentos: " + contexto.linha.argumentos.front());
    const auto banda = contexto.linha.opcoes.find("--banda");
    if (banda == contexto.linha.opcoes.end()) throw ErroDeUso("falta a opção --banda");
    const std::string pasta = PastaExigida(contexto);
    if (!cadastro::BandaValida(banda->second)) {
        contexto.err << cadastro::kBandaInvalida << '\n';
        return SaidaInvalida;
    }
    RegistroParaLer registro = AbreRegistroParaLer(contexto, false);
    const auto devolucoes = AbreDevolucoes(pasta, false);
    const auto bancos = AbreRegrasDaPasta(pasta);
    const cadastro::FichaDaConta ficha = cadastro::FichaDaContaDaBanda(
        *registro.tabela, *devolucoes, banda->second, cadastro::RegrasLidas(*bancos));

    std::ostream& out = contexto.out;
    out << "Conta: banco " << cadastro::BancoComNome(ficha.banco) << ", agência " << ficha.agencia
        << ", conta " << ficha.conta << '\n';
    out << "Cheques no registro: " << ficha.cheques.size() << '\n';
    for (const cadastro::ChequeDaConta& c : ficha.cheques)
        out << "  " << c.cmc7 << "  cheque " << c.cheque << "  depósito " << Data(c.deposito) << "  "
            << cadastro::EmReais(c.centavos) << (c.emitente.empty() ? "" : "  ") << c.emitente << '\n';
    out << "Emitentes: ";
    for (std::size_t i = 0; i < ficha.nomes.size(); ++i)
        out << (i ? "; " : "") << ficha.nomes[i] << (i == 0 ? " (o último)" : "");
    out << (ficha.nomes.empty() ? "nenhum\n" : "\n");
    out << "Devoluções: " << ficha.devolucoes.size() << '\n';
    for (const cadastro::Devolucao& d : ficha.devolucoes) {
        const cadastro::MotivoDeDevolucao* motivo = cadastro::AchaMotivo(d.motivo);
        out << "  " << d.cmc7 << "  " << cadastro::MotivoEmData(d)
            << (motivo ? " (" + motivo->descricao + ")" : "") << "  " << cadastro::EmReais(d.centavos) << "  "
            << cadastro::NomeDaSituacao(d.situacao)
            << (d.resolvido ? " em " + cadastro::DataBrasileira(*d.resolvido) : std::string())
            << (d.obs.empty() ? "" : "  ") << d.obs << '\n';
    }
    if (const std::string aviso = cadastro::AvisoDaConta(ficha); !aviso.empty()) out << aviso << '\n';
    return SaidaOk;
}

namespace {

constexpr OpcaoDeComando kOpcoesEmitente[] = {
    {"--banda", "BANDA", "uma banda da conta"},
};

} // namespace

Comando ComandoEmitente() {
    return {
        "emitente",
        "o que o registro sabe da conta de uma banda: cheques, nomes, devoluções",
        "emitente --banda BANDA",
        "Mostra a ficha da conta (banco, agência e conta da banda, com a conta corrigida\n"
        "pelas regras de PASTA/Bancos.dbf, como o registro a guarda): os cheques dela no\n"
        "registro, os nomes de emitente usados (o último gravado primeiro), as\n"
        "devoluções e, se algum cheque voltou, o aviso que a tela de validação mostra\n"
        "e que \"gravar\" escreve na saída de erros (gravando assim mesmo), por exemplo\n"
        "  Atenção: 2 cheques desta conta voltaram (motivo 12 em 03/05/2026, ...)\n"
        "A conta é achada pela etiqueta BANCO do índice e pelo índice das devoluções,\n"
        "sem ler o registro inteiro. Nada é gravado.\n"
        "\n"
        "Saída: 0 sucesso, 1 banda inválida, 2 erro de uso ou de leitura.\n",
        kOpcoesEmitente,
        &ExecutaEmitente,
    };
}

} // namespace morvane::cli
