/*
 * Checks the office's settings for the central in three stages, with no server or file: reading
 * the section from INI text, refusing unusable settings, and building the connection text. The
 * same three fields, filial, conexao and servico in that order, pass through all of them. The
 * cases are independent of each other and share no state.
 */
#include "central/ConfiguracaoCentral.h"

#include <gtest/gtest.h>

namespace morvane::central {
namespace {

TEST(ConfiguracaoCentral, LeASecaoComoOPerfilDaJanela) {
    // Section and key names match in any case, and a value runs past its own equals signs: CONEXAO
    // keeps "host=h dbname=d" whole.
    const ConfiguracaoCentral c = LeSecaoCentral("[CONFIG]\r\nLEITOR=0\r\n[central]\r\n; comentário\r\n"
                                                 "filial = \"Centro Sul\" \r\nCONEXAO=host=h dbname=d\r\n"
                                                 "FILIAL=Outra\r\n[CENTRAL]\r\nSERVICO=x\r\n");
    EXPECT_EQ(c.filial, "Centro Sul"); // the first of equal keys, without blanks and quotes
    EXPECT_EQ(c.conexao, "host=h dbname=d");
    EXPECT_EQ(c.servico, ""); // a second section of the same name is not read
    EXPECT_TRUE(c.configurada());
    EXPECT_FALSE(LeSecaoCentral("[CONFIG]\nLEITOR=0\n").configurada());
}

TEST(ConfiguracaoCentral, RecusaOQueNaoServe) {
    const struct {
        ConfiguracaoCentral c;
        const char* trecho; // of the refusal; empty: accepted
    } casos[] = {
        {{"Centro", "host=h dbname=d user=centro sslmode=verify-full", ""}, ""},
        {{"Centro", "", "morvane"}, ""},
        {{"", "host=h", ""}, "falta FILIAL="},
        {{"Centro", "", ""}, "falta CONEXAO= ou SERVICO="},
        {{"Centro", "host=h", "s"}, "não os dois"},
        {{"Centro", "host='h", ""}, "não é uma conexão do PostgreSQL"},
        {{"Centro", "host=h password=segredo", ""}, "~/.pgpass"},
        {{"Centro", "postgresql://centro:segredo@h/morvane", ""}, "PGPASSFILE"},
    };
    for (const auto& caso : casos) {
        const std::string problema = ProblemaDaConfiguracao(caso.c);
        // An empty trecho needs its own branch: find("") returns 0 on any text, so the search
        // below would pass for any refusal.
        if (*caso.trecho == 0)
            EXPECT_EQ(problema, "") << caso.c.conexao;
        else
            EXPECT_NE(problema.find(caso.trecho), std::string::npos) << caso.c.conexao << ": " << problema;
        EXPECT_EQ(problema.find("segredo"), std::string::npos) << "a refusal never repeats the password";
    }
}

TEST(ConfiguracaoCentral, AConexaoSempreTemEsperas) {
    // The wait is given in milliseconds, but connect_timeout counts seconds: 3000 becomes 3, while
    // statement_timeout stays 3000.
    const std::string t =
        TextoDeConexao({"Centro", "postgresql://centro@h:5433/morvane?sslmode=verify-full", ""}, 3000);
    for (const char* trecho : {"host='h'", "port='5433'", "dbname='morvane'", "sslmode='verify-full'",
                               "connect_timeout=3", "statement_timeout=3000"})
        EXPECT_NE(t.find(trecho), std::string::npos) << trecho << " in " << t;
    // What the office set is kept.
    const std::string proprio =
        TextoDeConexao({"C", "host=h connect_timeout=9 options='-c statement_timeout=7'", ""}, 3000);
    EXPECT_NE(proprio.find("connect_timeout='9'"), std::string::npos) << proprio;
    // Settings parsed from the office's text come out quoted and the added wait does not, so this
    // looks for the unquoted form.
    EXPECT_EQ(proprio.find("connect_timeout=3"), std::string::npos) << proprio;
    EXPECT_NE(proprio.find("statement_timeout=7"), std::string::npos) << proprio;
    EXPECT_EQ(proprio.find("statement_timeout=3000"), std::string::npos) << proprio;
    EXPECT_NE(TextoDeConexao({"C", "", "morvane"}, 500).find("service='morvane'"), std::string::npos);
}

} // namespace
} // namespace morvane::central
