// morvane-cli bancos listar / incluir.
#include "tests/support/ComandoEmTeste.h"

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

using Bancos = ComandoEmTeste;

TEST_F(Bancos, IncludesAndListsRules) {
    // A folder without a table lists as the bare header and is no error.
    EXPECT_EQ(Executa({"bancos", "listar"}).out, "banco,nome,razao,tamanho,dv\n");
    EXPECT_FALSE(std::filesystem::exists(Arquivo("Bancos.dbf"))); // listing creates nothing
    // The comma in the name forces the listing to quote that field, and -999 is the lowest TAMANHO
    // accepted.
    EXPECT_EQ(Executa({"bancos", "incluir", "--banco", "001", "--nome", "Banco, do Brasil", "--razao", "77",
                       "--tamanho", "-999", "--dv", "N"})
                  .codigo,
              SaidaOk);
    // 9999 is the highest TAMANHO accepted; the options left out here must list as empty fields,
    // not as zeros.
    EXPECT_EQ(Executa({"bancos", "incluir", "--banco", "237", "--tamanho", "9999"}).codigo, SaidaOk);
    EXPECT_EQ(Executa({"bancos", "incluir", "--banco", "341"}).codigo, SaidaOk);
    const Resultado r = Executa({"bancos", "listar"});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.out, "banco,nome,razao,tamanho,dv\n"
                     "001,\"Banco, do Brasil\",77,-999,N\n"
                     "237,,,9999,\n"
                     "341,,,,\n");
}

TEST_F(Bancos, RefusesRulesThatWouldBeStoredWrongOrNeverFound) {
    // Gives the duplicate case in the table below a rule to clash with.
    ASSERT_EQ(Executa({"bancos", "incluir", "--banco", "001"}).codigo, SaidaOk);
    // 10000 and -1000 are each one past the accepted range. The bank code is compared as typed, so
    // " 01" is refused although it has three characters. The last case has two faults and expects
    // both messages, which shows that checking goes on after the first error.
    const struct {
        std::vector<std::string> opcoes;
        std::string mensagem;
    } casos[] = {
        {{"--banco", "002", "--tamanho", "10000"},
         "TAMANHO deve ser um número inteiro de -999 a 9999: 10000\n"},
        {{"--banco", "002", "--tamanho", "-1000"},
         "TAMANHO deve ser um número inteiro de -999 a 9999: -1000\n"},
        {{"--banco", "002", "--tamanho", "12a"}, "TAMANHO deve ser um número inteiro de -999 a 9999: 12a\n"},
        {{"--banco", "002", "--tamanho", "1.5"}, "TAMANHO deve ser um número inteiro de -999 a 9999: 1.5\n"},
        {{"--banco", "1"}, "o código do banco deve ter três dígitos, como a banda o traz (ex.: 001): 1\n"},
        {{"--banco", " 01"},
         "o código do banco deve ter três dígitos, como a banda o traz (ex.: 001):  01\n"},
        {{"--banco", "002", "--dv", "s"},
         "DV deve ser S (calcula o dígito da conta) ou N: s (--mesmo-assim inclui assim)\n"},
        {{"--banco", "002", "--razao", "7a"}, "RAZAO deve ter só dígitos: 7a\n"},
        {{"--banco", "002", "--razao", "12345678901"}, "RAZAO tem 11 caracteres; cabem 10\n"},
        {{"--banco", "002", "--nome", std::string(21, 'x')}, "NOME tem 21 caracteres; cabem 20\n"},
        {{"--banco", "001"}, "o banco 001 já tem uma regra (--mesmo-assim inclui assim)\n"},
        {{"--banco", "1", "--tamanho", "x"},
         "o código do banco deve ter três dígitos, como a banda o traz (ex.: 001): 1\n"
         "TAMANHO deve ser um número inteiro de -999 a 9999: x\n"},
    };
    for (const auto& c : casos) {
        std::vector<std::string> args{"bancos", "incluir"};
        args.insert(args.end(), c.opcoes.begin(), c.opcoes.end());
        const Resultado r = Executa(args);
        // Refused data has its own exit code, apart from the SaidaErro that wrong usage gives.
        EXPECT_EQ(r.codigo, SaidaInvalida) << c.mensagem;
        EXPECT_EQ(r.err, c.mensagem);
    }
    // Only the rule included at the start is there, so none of the refused ones was stored, not
    // even in part.
    EXPECT_EQ(Executa({"bancos", "listar"}).out, "banco,nome,razao,tamanho,dv\n001,,,,\n");
}

// What the banks page accepts the tool accepts: blanks around RAZAO and DV (the rule ignores them, and
// they are stored without them: a DV " S " kept its leading blank in its one character), and after a
// warning, a second rule for a bank or a DV the rule reads as "no digit".
TEST_F(Bancos, AcceptsWhatThePageAcceptsAndWarnsLikeIt) {
    EXPECT_EQ(
        Executa({"bancos", "incluir", "--banco", "001", "--razao", " 5 ", "--tamanho", " 12 ", "--dv", " S "})
            .codigo,
        SaidaOk);
    // With --mesmo-assim the same two complaints become warnings: each gains the "aviso: " prefix,
    // loses the hint about the option, and the rule is stored.
    const Resultado repetido = Executa({"bancos", "incluir", "--banco", "001", "--dv", "s", "--mesmo-assim"});
    EXPECT_EQ(repetido.codigo, SaidaOk);
    EXPECT_EQ(repetido.err, "aviso: DV deve ser S (calcula o dígito da conta) ou N: s\n"
                            "aviso: o banco 001 já tem uma regra\n");
    const Resultado erro = Executa({"bancos", "incluir", "--banco", "01", "--mesmo-assim"});
    EXPECT_EQ(erro.codigo, SaidaInvalida); // errors are never waved through
    // The blanks are dropped before the length is measured, so " SN " counts as 2 characters and
    // not 4.
    const Resultado largo = Executa({"bancos", "incluir", "--banco", "002", "--dv", " SN ", "--mesmo-assim"});
    EXPECT_EQ(largo.codigo, SaidaInvalida); // one character in the file: "S" would be stored for "SN"
    // As the length error stops the inclusion, the DV complaint comes in its refusing form, hint
    // included, even though the option was given.
    EXPECT_EQ(largo.err, "DV tem 2 caracteres; cabem 1\n"
                         "DV deve ser S (calcula o dígito da conta) ou N: SN (--mesmo-assim inclui assim)\n");
    // The blanks around 5, 12 and S are gone, while the lowercase s accepted after a warning is
    // stored as typed. The refused 01 and 002 do not appear.
    EXPECT_EQ(Executa({"bancos", "listar"}).out, "banco,nome,razao,tamanho,dv\n001,,5,12,S\n001,,,,s\n");
}

TEST_F(Bancos, UsageErrors) {
    // No subcommand, an unknown one, incluir without its options, and listar with an option it
    // does not take. The first element names the type that the nested braces of the others convert
    // to.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"bancos"},
                                                 {"bancos", "apagar"},
                                                 {"bancos", "incluir"},
                                                 {"bancos", "listar", "--banco", "001"}}) {
        const Resultado r = Executa(args);
        EXPECT_EQ(r.codigo, SaidaErro) << args.back();
        EXPECT_NE(r.err, "");
    }
}

} // namespace
