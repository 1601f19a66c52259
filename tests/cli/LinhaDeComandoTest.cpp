#include "cli/LinhaDeComando.h"

#include <gtest/gtest.h>

using namespace morvane::cli;

namespace {

constexpr OpcaoDeComando kOpcoesDeTeste[] = {
    {"--arquivo", "ARQUIVO", "arquivo a ler"},
    {"--forcar", "", "sem perguntar"},
};

std::optional<std::span<const OpcaoDeComando>> Opcoes(std::string_view comando) {
    if (comando == "importar") return std::span<const OpcaoDeComando>(kOpcoesDeTeste);
    if (comando == "validar") return std::span<const OpcaoDeComando>();
    return std::nullopt;
}

LinhaDeComando Analisa(std::vector<std::string> args) {
    return AnalisaLinhaDeComando(args, &Opcoes);
}

} // namespace

TEST(LinhaDeComando, CommandArgumentsAndFolder) {
    const auto l = Analisa({"--pasta", "/dados", "validar", "b1", "b2"});
    EXPECT_EQ(l.comando, "validar");
    EXPECT_EQ(l.pasta, "/dados");
    EXPECT_FALSE(l.ajuda);
    EXPECT_EQ(l.argumentos, (std::vector<std::string>{"b1", "b2"}));

    const auto depois = Analisa({"validar", "b1", "--pasta=/outra"});
    EXPECT_EQ(depois.pasta, "/outra");
    EXPECT_EQ(depois.argumentos, std::vector<std::string>{"b1"});

    EXPECT_FALSE(Analisa({"validar"}).pasta.has_value());
    EXPECT_TRUE(Analisa({}).comando.empty());
}

TEST(LinhaDeComando, CommandOptions) {
    const auto l = Analisa({"importar", "--arquivo", "a.csv", "--forcar", "x"});
    EXPECT_EQ(l.opcoes.at("--arquivo"), "a.csv");
    EXPECT_EQ(l.opcoes.at("--forcar"), "");
    EXPECT_EQ(l.argumentos, std::vector<std::string>{"x"});
    EXPECT_EQ(Analisa({"importar", "--arquivo=b.csv"}).opcoes.at("--arquivo"), "b.csv");
}

TEST(LinhaDeComando, HelpAnywhere) {
    EXPECT_TRUE(Analisa({"--help"}).ajuda);
    EXPECT_TRUE(Analisa({"-h"}).ajuda);
    const auto l = Analisa({"validar", "--help"});
    EXPECT_TRUE(l.ajuda);
    EXPECT_EQ(l.comando, "validar");
}

TEST(LinhaDeComando, DoubleDashEndsOptions) {
    const auto l = Analisa({"validar", "--", "-123", "--help", "-"});
    EXPECT_FALSE(l.ajuda);
    EXPECT_EQ(l.argumentos, (std::vector<std::string>{"-123", "--help", "-"}));
    EXPECT_EQ(Analisa({"validar", "-"}).argumentos, std::vector<std::string>{"-"});
}

TEST(LinhaDeComando, UsageErrors) {
    const std::vector<std::vector<std::string>> ruins = {
        {"desconhecido"},          {"validar", "--arquivo", "x"}, // another command's option
        {"--forcar", "importar"},                                 // command options only after the command
        {"validar", "-x"},         {"validar", "--pasta"},        {"validar", "--pasta="},
        {"importar", "--arquivo"}, {"importar", "--forcar=sim"},  {"--help=1"},
    };
    for (const auto& args : ruins)
        EXPECT_THROW(Analisa(args), ErroDeUso) << testing::PrintToString(args);
}
