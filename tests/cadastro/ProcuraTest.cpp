// Which rows answer the clerk's search, over a small register built here.
#include "cadastro/Procura.h"

#include "tests/support/TableFixture.h"

using namespace morvane;
using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

class ProcuraTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        cheques->open();
        linha("<00123451<0180001235>500000123455:", "0000012345", "000123", 1234.56, d(10), "JOÃO DA SILVA");
        linha("<23700014<0180007770>900000999995:", "0000099999", "000777", 0.10, d(12), "Maria Conceição");
        linha("outra", "0000088888", "000778", 100, d(15), "joão pé-de-feijão");
        linha("sem-data", "0000077777", "004567", 50.05, std::nullopt, "ÁLVARO ÇARAMURU");
        linha("apagada", "0000012345", "000123", 10, d(10), "JOAO APAGADO", true);
        linha("loja", "0000011111", "000999", 500, d(20), "Casa 12 34: Centro");
    }

    static constexpr auto d = marco;
    void linha(const std::string& cmc7, const std::string& conta, const std::string& cheque, double valor,
               std::optional<year_month_day> deposito, const std::string& emitente, bool apagada = false) {
        add(*cheques, {cmc7, valor, deposito, emitente}, {{"CONTA", conta}, {"CHEQUE", cheque}}, apagada);
    }

    // The CMC7 texts of the rows that answer, in row order.
    std::vector<std::string> achadas(const CriterioDeProcura& criterio) {
        const Procura procura(*cheques, criterio);
        std::vector<std::string> r;
        cheques->walkRows("", [&](const RowView& l) {
            if (procura.casa(l)) r.push_back(cheques->fieldByName("CMC7").asString(l));
            return true;
        });
        return r;
    }
};

using Lista = std::vector<std::string>;
const std::string kBanda1 = "<00123451<0180001235>500000123455:";
const std::string kBanda2 = "<23700014<0180007770>900000999995:";

TEST_F(ProcuraTest, TextFoundInBandDigitsAccountChequeOrIssuer) {
    const struct {
        std::string texto;
        Lista esperadas;
    } casos[] = {
        {"joao", {kBanda1, "outra"}},      // accents and case ignored in the issuer
        {"JOÃO", {kBanda1, "outra"}},      // ... also in what is typed
        {"  conceicao ", {kBanda2}},       // blanks around the text do not count
        {"feijao", {"outra"}},             // inside a word
        {"alvaro caramuru", {"sem-data"}}, // Á and Ç folded
        {"pé-de", {"outra"}},              // punctuation as typed
        {"0180001235", {kBanda1}},         // band digits, across a separator
        {"99999", {kBanda2}},              // account (and band digits)
        {"4567", {"sem-data"}},            // cheque number
        {"0000088888", {"outra"}},         // the whole account
        {"000123", {kBanda1}},             // cheque number; the deleted row stays out
        {"silvas", {}},                    // nothing
        {"€", {}},                         // a character the table cannot hold finds nothing
        {"", {kBanda1, kBanda2, "outra", "sem-data", "loja"}}, // empty: every live row
    };
    for (const auto& c : casos)
        EXPECT_EQ(achadas(CriterioDeProcura(c.texto)), c.esperadas) << "texto \"" << c.texto << "\"";
}

// Ways of typing the same text: accents as a letter and a combining mark (decomposed, as some
// keyboards and pasted text give them), a band with its separators or its digits in groups.
TEST_F(ProcuraTest, AccentsTypedAsCombiningMarksAndBandsTypedWithSeparatorsFindTheSameRows) {
    const struct {
        std::string texto;
        Lista esperadas;
    } casos[] = {
        {"joa\u0303o", {kBanda1, "outra"}},                // a + combining tilde is ã
        {"JOA\u0303O DA", {kBanda1}},                      // ... in upper case too
        {"CONCEIC\u0327A\u0303O", {kBanda2}},              // cedilla and tilde
        {"A\u0301lvaro", {"sem-data"}},                    // acute on a capital
        {"pe\u0301-de-feija\u0303o", {"outra"}},           // two in one text
        {"\u00E1lvaro", {"sem-data"}},                     // composed, as before
        {"x\u0301", {}},                                   // no such letter in the code page
        {"joa\u0302\u0303o", {}},                          // a second mark on one letter
        {"<00123451<", {kBanda1}},                         // the band's first group, as printed
        {"<00123451<0180001235>500000123455:", {kBanda1}}, // the whole band, as printed
        {"<00123451>0180001235<500000123455:", {kBanda1}}, // ... as the manual mask types it
        {"51<01", {kBanda1}},                              // digits across a separator
        {"2370 0014", {kBanda2}},                          // digits in groups
        {"12 34", {kBanda1, "loja"}},                      // band digits 1234, and the issuer as typed
        {"12 34:", {kBanda1, "loja"}},                     // ... and the issuer's own colon
        {"<", {}},                                         // separators alone are no digits
        {"0000011111", {"loja"}},                          // the account, as before
    };
    for (const auto& c : casos)
        EXPECT_EQ(achadas(CriterioDeProcura(c.texto)), c.esperadas) << "texto \"" << c.texto << "\"";
}

TEST_F(ProcuraTest, ValueAndDepositRangesIncludeBothEnds) {
    CriterioDeProcura c;
    c.depositoDe = d(12);
    c.depositoAte = d(15);
    EXPECT_EQ(achadas(c), (Lista{kBanda2, "outra"}));
    c.texto = "joao";
    EXPECT_EQ(achadas(c), (Lista{"outra"}));

    CriterioDeProcura v;
    v.valorDe = 10;     // cents, read from the stored digits: 0.10 is exactly ten
    v.valorAte = 10000; // 100.00 included
    EXPECT_EQ(achadas(v), (Lista{kBanda2, "outra", "sem-data"}));
    v.depositoAte = d(31); // a row without a deposit date is in no date range
    EXPECT_EQ(achadas(v), (Lista{kBanda2, "outra"}));

    EXPECT_TRUE(Procura(*cheques, {}).todas());
    EXPECT_FALSE(Procura(*cheques, v).todas());
}

TEST(LetraSemAcento, FoldsPortugueseLettersOnly) {
    EXPECT_EQ(LetraSemAcento(U'Ã'), 'a');
    EXPECT_EQ(LetraSemAcento(U'ç'), 'c');
    EXPECT_EQ(LetraSemAcento(U'Ô'), 'o');
    EXPECT_EQ(LetraSemAcento(U'ü'), 'u');
    EXPECT_EQ(LetraSemAcento(U'Q'), 'q');
    EXPECT_EQ(LetraSemAcento(U'×'), 0);
    EXPECT_EQ(LetraSemAcento(U'1'), 0);
    EXPECT_EQ(LetraSemAcento(U'€'), 0);
}

} // namespace
