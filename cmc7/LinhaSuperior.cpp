#include "cmc7/LinhaSuperior.h"

#include "cmc7/CMC7Lib.h"
#include "lib/Biblioteca.h"

namespace morvane {
namespace {

// What a fixed-width field keeps of a text put into it.
std::string NoCampo(std::string_view texto, std::uint16_t largura) {
    return std::string(texto.substr(0, largura));
}

std::string_view SemBrancosNasPontas(std::string_view texto) {
    const auto inicio = texto.find_first_not_of(' ');
    if (inicio == std::string_view::npos) return {};
    const auto fim = texto.find_last_not_of(' ');
    return texto.substr(inicio, fim - inicio + 1);
}

// DV counts only when it is "S" once every blank is taken out; "s" does not.
bool PedeDigitoExtra(std::string_view dv) {
    std::string semBrancos;
    for (char c : dv)
        if (c != ' ') semBrancos.push_back(c);
    return semBrancos == "S";
}

} // namespace

std::string ContaCorrigida(std::string_view banda, const BuscaRegra& buscaRegra) {
    banda = TextoCurto(banda);
    std::string conta = CMC7Conta(banda);
    const std::string banco = CMC7Banco(banda);
    if (!buscaRegra) return conta;
    const std::optional<RegraBanco> regra = buscaRegra(banco);
    if (!regra) return conta;

    // The prefix replaces the first n digits of the band's account; the rest, up to the
    // tenth, stays. A prefix of 10 or more replaces the whole account.
    const std::string_view prefixo = SemBrancosNasPontas(regra->razao);
    const std::size_t n = prefixo.size();
    std::string corrigida(prefixo);
    if (n < 10 && n < conta.size()) corrigida.append(std::string_view(conta).substr(n, 10 - n));
    conta = std::move(corrigida);

    if (PedeDigitoExtra(regra->dv)) conta.push_back(Modulo11Conta(conta, banco));
    return conta;
}

char DigitoConta(std::string_view banda, const BuscaRegra& buscaRegra) {
    return Modulo11(ContaCorrigida(banda, buscaRegra));
}

LinhaSuperior DerivaLinhaSuperior(std::string_view banda, const BuscaRegra& buscaRegra) {
    banda = TextoCurto(banda);
    LinhaSuperior l;
    l.compe = NoCampo(CMC7Compe(banda), LarguraCompe);
    l.banco = NoCampo(CMC7Banco(banda), LarguraBanco);
    l.agencia = NoCampo(CMC7Agencia(banda), LarguraAgencia);
    l.c1 = std::string(1, Modulo11(l.compe + l.banco + l.agencia));
    // One lookup serves both the account and C2: the same rule row gives the same result.
    const std::string conta = ContaCorrigida(banda, buscaRegra);
    l.conta = NoCampo(conta, LarguraConta);
    l.c2 = std::string(1, Modulo11(conta));
    l.cheque = NoCampo(CMC7Cheque(banda), LarguraCheque);
    l.c3 = std::string(1, Modulo11(l.cheque));
    return l;
}

void RecalculaDigitos(LinhaSuperior& linha) {
    linha.c1 = std::string(1, Modulo11(linha.compe + linha.banco + linha.agencia));
    linha.c2 = std::string(1, Modulo11(linha.conta));
    linha.c3 = std::string(1, Modulo11(linha.cheque));
}

std::string CompletaCampo(std::string_view texto, std::uint16_t largura) {
    return PreencheEsquerda(texto.substr(0, largura), '0', largura);
}

void SaidaDeCampo(LinhaSuperior& linha, CampoEditavel campo) {
    struct Editavel {
        std::string LinhaSuperior::*texto;
        std::uint16_t largura;
    };
    static constexpr Editavel kEditaveis[] = {
        {&LinhaSuperior::compe, LarguraCompe},     {&LinhaSuperior::banco, LarguraBanco},
        {&LinhaSuperior::agencia, LarguraAgencia}, {&LinhaSuperior::conta, LarguraConta},
        {&LinhaSuperior::cheque, LarguraCheque},
    };
    const Editavel& e = kEditaveis[static_cast<int>(campo)];
    linha.*e.texto = CompletaCampo(linha.*e.texto, e.largura);
    RecalculaDigitos(linha);
}

} // namespace morvane
