// One judgement of a bank rule for the banks page and the command line.
#include "cadastro/RegraDeBanco.h"

#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

// Checks the problems reported for a bank rule before it is recorded. Each rule goes to
// ProblemasDaRegra with the bank table, and resumo reduces the answer to severity and field, so
// the order of problems is compared as well. The table supplies what the rule's text alone cannot:
// existing rules for the same bank, and limits that are not checked while it is closed. regra adds
// rows holding just a bank code and needs the table open.
class RegraDeBancoTest : public TableFixture {
protected:
    uint32_t regra(const std::string& banco) {
        bancos->insert();
        bancos->fieldByName("BANCO").setAsString(banco);
        bancos->post();
        return bancos->recNo();
    }
    // "GRAVIDADE CAMPO" of each problem, in order.
    static std::vector<std::string> resumo(const std::vector<ProblemaDaRegra>& problemas) {
        std::vector<std::string> out;
        for (const auto& p : problemas)
            out.push_back(std::string(p.gravidade == Gravidade::Erro ? "erro " : "aviso ") + p.campo);
        return out;
    }
};

using Resumo = std::vector<std::string>;

TEST_F(RegraDeBancoTest, JudgesEachFieldAsTheRuleReadsIt) {
    bancos->open();
    // TAMANHO shows its limits in pairs: 9999 and -999 pass, 10000 and -1000 do not, so the sign
    // takes one of four places. RAZAO passes with ten digits and fails with eleven.
    const struct {
        RegraParaGravar regra;
        Resumo esperado;
    } casos[] = {
        {{"002", "Banco", "77", "10", "S"}, {}},
        {{"002", "", "", "", ""}, {}},
        {{"002 ", "", " 5 ", " -999 ", " N "}, {}}, // blanks the rule ignores
        {{"002", "", "0123456789", "9999", "N"}, {}},
        {{"2", "", "", "", ""}, {"erro BANCO"}},
        {{" 002", "", "", "", ""}, {"erro BANCO"}}, // a leading blank is never found
        {{"0a2", "", "", "", ""}, {"erro BANCO"}},
        {{"0002", "", "", "", ""}, {"erro BANCO"}},
        {{"002", std::string(21, 'x'), "", "", ""}, {"erro NOME"}},
        {{"002", "", "12345678901", "", ""}, {"erro RAZAO"}},
        {{"002", "", "7a", "", ""}, {"erro RAZAO"}},
        {{"002", "", "1 2", "", ""}, {"erro RAZAO"}},
        {{"002", "", "", "10000", ""}, {"erro TAMANHO"}},
        {{"002", "", "", "-1000", ""}, {"erro TAMANHO"}},
        {{"002", "", "", "1.5", ""}, {"erro TAMANHO"}},
        {{"002", "", "", "40000", ""}, {"erro TAMANHO"}},
        {{"002", "", "", "", "s"}, {"aviso DV"}}, // read as "no extra digit"
        {{"002", "", "", "", "X"}, {"aviso DV"}},
        {{"1", "", "", "", "s"}, {"erro BANCO", "aviso DV"}},
        {{"002", "", "", "abc", "x"}, {"erro TAMANHO", "aviso DV"}}, // errors first
    };
    for (const auto& c : casos) {
        const auto problemas = ProblemasDaRegra(c.regra, *bancos);
        EXPECT_EQ(resumo(problemas), c.esperado)
            << c.regra.banco << "|" << c.regra.razao << "|" << c.regra.tamanho;
        // Looking at the first entry is enough because errors come before warnings; the empty
        // check guards the index.
        EXPECT_EQ(TemErro(problemas), !c.esperado.empty() && c.esperado[0].starts_with("erro"));
        for (const auto& p : problemas)
            EXPECT_FALSE(p.mensagem.empty());
    }
}

TEST_F(RegraDeBancoTest, ASecondRuleForABankIsAWarningButARowIsNoDuplicateOfItself) {
    bancos->open();
    const uint32_t b001 = regra("001");
    regra("237");
    ASSERT_TRUE(bancos->moveToRecNo(b001));
    bancos->edit();
    // An edit is left pending so that the checks at the end can show that the search for
    // duplicates neither posts it nor moves the cursor.
    bancos->fieldByName("NOME").setAsString("em edição");

    const auto novo = ProblemasDaRegra({"001 ", "", "", "", ""}, *bancos);
    ASSERT_EQ(resumo(novo), Resumo{"aviso BANCO"});
    EXPECT_EQ(novo[0].mensagem, "o banco 001 já tem uma regra");
    // Passing the row's own number leaves it out of the search, so a rule being edited does not
    // clash with itself.
    EXPECT_TRUE(ProblemasDaRegra({"001", "", "", "", ""}, *bancos, b001).empty());
    EXPECT_TRUE(ProblemasDaRegra({"341", "", "", "", ""}, *bancos).empty());
    // The row being edited stays so, unposted.
    EXPECT_EQ(bancos->state(), DatasetState::Edit);
    EXPECT_EQ(bancos->recNo(), b001);
    EXPECT_TRUE(bancos->modified());
}

TEST_F(RegraDeBancoTest, AClosedTableChecksWhatNeedsNoTable) {
    // Thirty characters pass here, though 21 are refused with the table open.
    EXPECT_TRUE(ProblemasDaRegra({"001", std::string(30, 'x'), "", "", ""}, *bancos).empty());
    EXPECT_EQ(resumo(ProblemasDaRegra({"01", "", "", "", ""}, *bancos)), Resumo{"erro BANCO"});
}

TEST_F(RegraDeBancoTest, ACharacterTheCodePageLacksIsAnError) {
    bancos->open();
    EXPECT_EQ(resumo(ProblemasDaRegra({"001", "Banco ☃", "", "", ""}, *bancos)), Resumo{"erro NOME"});
}

} // namespace
