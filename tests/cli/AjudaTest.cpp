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

// What the help says of the register's fields is filled in from their description, no mark left behind.
TEST(Ajuda, TheRegistersFieldsAreNamedAsTheRegisterHasThem) {
    const struct {
        const char* comando;
        std::string trecho;
    } casos[] = {
        {"importar", "\n  " + kCabecalhoDoRegistro},
        {"listar", "com os 13\ncampos na ordem da tabela"},
        {"exportar", "na linha 1 os nomes\ndos 13 campos"},
        {"gravar",
         "Uso: morvane-cli [--pasta PASTA] gravar [--banda BANDA [--valor V] [--deposito AAAA-MM-DD] "
         "[--emitente TEXTO]]\n"},
        {"gravar", "\n  banda,valor,deposito,emitente\n"},
        {"gravar", "(mais de 36 caracteres,"},
        {"gravar", "  --emitente TEXTO       emitente, até 60 caracteres\n"},
    };
    for (const auto& c : casos) {
        std::ostringstream out;
        EscreveAjuda(out, *AchaComando(c.comando));
        EXPECT_NE(out.str().find(c.trecho), std::string::npos) << out.str();
    }
    for (const Comando& c : Comandos()) {
        std::ostringstream out;
        EscreveAjuda(out, c);
        EXPECT_EQ(out.str().find('{'), std::string::npos) << out.str();
    }
}

} // namespace
