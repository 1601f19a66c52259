#include "cadastro/RegraDeBanco.h"

#include <algorithm>
#include <charconv>

#include "cadastro/Armazenamento.h"
#include "cadastro/Tables.h"
#include "lib/Biblioteca.h"

namespace morvane::cadastro {
namespace {

std::string_view SemBrancosEmVolta(std::string_view texto) {
    const size_t inicio = texto.find_first_not_of(' ');
    if (inicio == std::string_view::npos) return {};
    return texto.substr(inicio, texto.find_last_not_of(' ') - inicio + 1);
}

} // namespace

std::vector<ProblemaDaRegra> ProblemasDaRegra(const RegraParaGravar& regra, Dataset& tbBancos,
                                              uint32_t linhaPropria, const NomesDaRegra& nomes) {
    std::vector<ProblemaDaRegra> problemas;
    const auto erro = [&](const char* campo, std::string mensagem) {
        problemas.push_back({Gravidade::Erro, campo, std::move(mensagem)});
    };
    const auto aviso = [&](const char* campo, std::string mensagem) {
        problemas.push_back({Gravidade::Aviso, campo, std::move(mensagem)});
    };

    // The band's code is compared with the stored text, which reads back without trailing blanks: a
    // blank before it, or fewer digits, and the rule is never found.
    const std::string banco = BandaParaGuardar(regra.banco);
    const bool bancoBom = banco.size() == 3 && EhNumerico(banco);
    if (!bancoBom)
        erro(bancos::BANCO,
             "o código do banco deve ter três dígitos, como a banda o traz (ex.: 001): " + regra.banco);

    if (tbBancos.active()) {
        const int paginaDeCodigo = tbBancos.codePage();
        for (const auto& [texto, campo, nome, largura] :
             {std::tuple{&regra.nome, bancos::NOME, &nomes.nome, 20},
              std::tuple{&regra.razao, bancos::RAZAO, &nomes.razao, 10}})
            if (std::string p = ProblemaDoTexto(*texto, *nome, size_t(largura), paginaDeCodigo); !p.empty())
                erro(campo, std::move(p));
    }
    // The prefix takes the place of the account's first digits.
    const std::string_view razao = SemBrancosEmVolta(regra.razao);
    if (!razao.empty() && !EhNumerico(razao))
        erro(bancos::RAZAO, nomes.razao + " deve ter só dígitos: " + regra.razao);

    // Four characters in the file: a value outside them would be stored cut.
    if (const std::string_view t = SemBrancosEmVolta(regra.tamanho); !t.empty()) {
        int v = 0;
        const auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || fim != t.data() + t.size() || v < -999 || v > 9999)
            erro(bancos::TAMANHO,
                 nomes.tamanho + " deve ser um número inteiro de -999 a 9999: " + regra.tamanho);
    }

    // Only "S" asks for the extra digit; anything else ("s" too) means none, which is seldom meant.
    if (const std::string_view dv = SemBrancosEmVolta(regra.dv); !dv.empty() && dv != "S" && dv != "N")
        aviso(bancos::DV, nomes.dv + " deve ser S (calcula o dígito da conta) ou N: " + regra.dv);

    // A second rule for a bank is never used: the lookup takes the first.
    if (bancoBom) {
        const uint32_t existente = tbBancos.lookUp("Banco", banco);
        if (existente != 0 && existente != linhaPropria)
            aviso(bancos::BANCO, "o banco " + banco + " já tem uma regra");
    }

    std::stable_partition(problemas.begin(), problemas.end(),
                          [](const ProblemaDaRegra& p) { return p.gravidade == Gravidade::Erro; });
    return problemas;
}

bool TemErro(const std::vector<ProblemaDaRegra>& problemas) {
    return std::any_of(problemas.begin(), problemas.end(),
                       [](const ProblemaDaRegra& p) { return p.gravidade == Gravidade::Erro; });
}

} // namespace morvane::cadastro
