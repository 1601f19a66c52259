#include "cadastro/NomesDosBancos.h"

#include "cadastro/DadosEmbutidos.h"
#include "cadastro/LinhasDeDados.h"

#include <map>

namespace morvane::cadastro {

std::string_view NomeCurtoDoBanco(std::string_view codigo) {
    static const std::map<std::string_view, std::string_view, std::less<>> nomes = [] {
        std::map<std::string_view, std::string_view, std::less<>> m;
        // The views point into the text the build put into the program, which lives as long as it.
        PercorreLinhasDeDados(TextoDosNomesDosBancos(), 2,
                              [&](const std::vector<std::string_view>& c) { m.emplace(c[0], c[1]); });
        return m;
    }();
    const auto it = nomes.find(codigo);
    return it == nomes.end() ? std::string_view() : it->second;
}

std::string BancoComNome(std::string_view codigo) {
    const std::string_view nome = NomeCurtoDoBanco(codigo);
    return nome.empty() ? std::string(codigo) : std::string(codigo) + " " + std::string(nome);
}

} // namespace morvane::cadastro
