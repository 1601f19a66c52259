// The help's tables: every description starts in one column, never run into a long option.
#include "tests/support/ComandoEmTeste.h"

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

// The rows of the table under `titulo` (up to the first blank line): the column each description
// starts in, or npos when a row has no two blanks between its option and its description.
std::vector<std::size_t> ColunasDaTabela(const std::string& ajuda, const std::string& titulo) {
    std::vector<std::size_t> colunas;
    std::size_t p = ajuda.find(titulo + "\n");
    if (p == std::string::npos) return colunas;
    std::istringstream linhas(ajuda.substr(p + titulo.size() + 1));
    std::string linha;
    while (std::getline(linhas, linha) && !linha.empty()) {
        const std::size_t vao = linha.find("  ", 2);
        colunas.push_back(vao == std::string::npos ? vao : linha.find_first_not_of(' ', vao));
    }
    return colunas;
}

TEST(Ajuda, EveryOptionTableIsAligned) {
    std::vector<std::pair<std::string, std::string>> ajudas; // (help text, table title)
    for (const Comando& c : Comandos()) {
        std::ostringstream out;
        EscreveAjuda(out, c);
        if (!c.opcoes.empty()) ajudas.emplace_back(out.str(), "Opções:");
    }
    std::ostringstream geral;
    EscreveAjuda(geral);
    ajudas.emplace_back(geral.str(), "Comandos:");
    ajudas.emplace_back(geral.str(), "Opções gerais:");
    ASSERT_GT(ajudas.size(), 3u);
    for (const auto& [ajuda, titulo] : ajudas) {
        const auto colunas = ColunasDaTabela(ajuda, titulo);
        ASSERT_FALSE(colunas.empty()) << ajuda;
        for (std::size_t c : colunas)
            EXPECT_EQ(c, colunas.front()) << ajuda;
        EXPECT_NE(colunas.front(), std::string::npos) << ajuda;
    }
}

TEST(Ajuda, ALongOptionNameDoesNotRunIntoItsDescription) {
    std::ostringstream out;
    EscreveAjuda(out, *AchaComando("gravar"));
    EXPECT_NE(out.str().find("  --deposito AAAA-MM-DD  data de depósito"), std::string::npos) << out.str();
}

} // namespace
