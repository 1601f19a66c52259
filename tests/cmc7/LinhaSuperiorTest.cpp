#include "cmc7/LinhaSuperior.h"
#include "cmc7/CMC7Lib.h"

#include <gtest/gtest.h>

#include <map>

using namespace morvane;

namespace {

const std::string kBanda = "<00123451<0180001235>500000123455:";
// Same band with account 0000000006, whose extra account digit has remainder 10.
const std::string kBandaResto10 = "<00123451<0180001235>500000000067:";
// The same with bank 237 (digit 19 recomputed).
const std::string kBanda237Resto10 = "<23723451<0180001235>500000000067:";

// A bank-rules table in memory that also records which codes were looked up.
struct Regras {
    std::map<std::string, RegraBanco> linhas;
    std::vector<std::string> consultas;
    BuscaRegra busca() {
        return [this](const std::string& banco) -> std::optional<RegraBanco> {
            consultas.push_back(banco);
            auto it = linhas.find(banco);
            if (it == linhas.end()) return std::nullopt;
            return it->second;
        };
    }
};

void ExpectLinha(const LinhaSuperior& l, const std::vector<std::string>& esperado) {
    const std::vector<std::string> real{l.compe, l.banco, l.agencia, l.c1, l.conta, l.c2, l.cheque, l.c3};
    EXPECT_EQ(real, esperado);
}

} // namespace

TEST(LinhaSuperior, FixtureBandsAreValid) {
    ASSERT_TRUE(ValidaCMC7(kBanda));
    ASSERT_TRUE(ValidaCMC7(kBandaResto10));
    ASSERT_TRUE(ValidaCMC7(kBanda237Resto10));
}

TEST(LinhaSuperior, WithoutRules) {
    ExpectLinha(DerivaLinhaSuperior(kBanda, {}),
                {"018", "001", "2345", "8", "0000012345", "5", "000123", "6"});
    Regras semLinha; // a table without a row for 001
    semLinha.linhas["237"] = {"99", "S"};
    ExpectLinha(DerivaLinhaSuperior(kBanda, semLinha.busca()),
                {"018", "001", "2345", "8", "0000012345", "5", "000123", "6"});
    EXPECT_EQ(semLinha.consultas, std::vector<std::string>{"001"});
}

struct RegraCaso {
    const char* nome;
    const char* razao;
    const char* dv;
    const char* contaCorrigida;
    char c2;
};

class RegraTest : public testing::TestWithParam<RegraCaso> {};

TEST_P(RegraTest, CorrectsTheAccount) {
    const auto& c = GetParam();
    Regras regras;
    regras.linhas["001"] = {c.razao, c.dv};
    EXPECT_EQ(ContaCorrigida(kBanda, regras.busca()), c.contaCorrigida);
    EXPECT_EQ(DigitoConta(kBanda, regras.busca()), c.c2);
    const LinhaSuperior l = DerivaLinhaSuperior(kBanda, regras.busca());
    EXPECT_EQ(l.conta, std::string(c.contaCorrigida).substr(0, 10)); // the field shows 10 at most
    EXPECT_EQ(l.c2, std::string(1, c.c2));
    EXPECT_EQ(l.c1, "8");
    EXPECT_EQ(l.c3, "6");
}

INSTANTIATE_TEST_SUITE_P(Casos, RegraTest,
                         testing::Values(RegraCaso{"prefixo77", "77", "N", "7700012345", '3'},
                                         RegraCaso{"prefixoComBrancos", "  77 ", "", "7700012345", '3'},
                                         RegraCaso{"razaoVaziaComDigito", "", "S", "00000123455", '2'},
                                         RegraCaso{"razaoBrancaComDigito", "          ", "S", "00000123455",
                                                   '2'},
                                         RegraCaso{"dvComBrancos", "", " S ", "00000123455", '2'},
                                         RegraCaso{"dvMinusculo", "", "s", "0000012345", '5'},
                                         RegraCaso{"dvComOutraLetra", "", "SN", "0000012345", '5'},
                                         RegraCaso{"dvBrancosNoMeio", "", "S  ", "00000123455", '2'},
                                         RegraCaso{"prefixoDe10", "9876543210", "N", "9876543210", '3'},
                                         RegraCaso{"prefixoEDigitoExtra", "77", "S", "77000123453", '1'}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(LinhaSuperior, ExtraDigitXOnlyForBank001) {
    Regras regras;
    regras.linhas["001"] = {"", "S"};
    regras.linhas["237"] = {"", "S"};
    EXPECT_EQ(ContaCorrigida(kBandaResto10, regras.busca()), "0000000006X");
    // "X" counts 40: 40*2 + 6*3 = 98, remainder 10 -> 1.
    EXPECT_EQ(DigitoConta(kBandaResto10, regras.busca()), '1');
    EXPECT_EQ(ContaCorrigida(kBanda237Resto10, regras.busca()), "00000000060");
    EXPECT_EQ(DigitoConta(kBanda237Resto10, regras.busca()), '4');
    const LinhaSuperior l = DerivaLinhaSuperior(kBandaResto10, regras.busca());
    EXPECT_EQ(l.conta, "0000000006");
    EXPECT_EQ(l.c2, "1");
}

TEST(LinhaSuperior, CheckDigitsFollowEditedFields) {
    Regras regras;
    regras.linhas["001"] = {"", "S"};
    LinhaSuperior l = DerivaLinhaSuperior(kBanda, regras.busca());
    ASSERT_EQ(l.c2, "2");
    l.compe = "18";
    SaidaDeCampo(l, CampoEditavel::Compe);
    // C2 now comes from the account as shown: no rule, no extra digit.
    ExpectLinha(l, {"018", "001", "2345", "8", "0000012345", "5", "000123", "6"});

    l.compe = "1";
    l.cheque = "456";
    SaidaDeCampo(l, CampoEditavel::Cheque);
    EXPECT_EQ(l.cheque, "000456");
    EXPECT_EQ(l.compe, "1"); // only the field that was left is padded
    EXPECT_EQ(l.c1, std::string(1, Modulo11("10012345")));
    EXPECT_EQ(l.c3, std::string(1, Modulo11("000456")));
}

TEST(LinhaSuperior, LeavingEmptyFieldsFillsThemWithZeros) {
    LinhaSuperior l = DerivaLinhaSuperior(kBanda, {});
    l.conta.clear();
    SaidaDeCampo(l, CampoEditavel::Conta);
    EXPECT_EQ(l.conta, "0000000000");
    EXPECT_EQ(l.c2, "0");
    l.agencia.clear();
    SaidaDeCampo(l, CampoEditavel::Agencia);
    EXPECT_EQ(l.agencia, "0000");
    l.banco = "7";
    SaidaDeCampo(l, CampoEditavel::Banco);
    EXPECT_EQ(l.banco, "007");
    EXPECT_EQ(l.c1, std::string(1, Modulo11("0180070000")));
}

TEST(LinhaSuperior, CompletaCampo) {
    EXPECT_EQ(CompletaCampo("18", LarguraCompe), "018");
    EXPECT_EQ(CompletaCampo("", LarguraConta), "0000000000");
    EXPECT_EQ(CompletaCampo("123456", LarguraCheque), "123456");
    EXPECT_EQ(CompletaCampo("12345", LarguraAgencia), "1234"); // a field never holds more than its width
}

TEST(LinhaSuperior, InvalidBandGivesTheMarkerCutToEachField) {
    const LinhaSuperior l = DerivaLinhaSuperior("123", {});
    EXPECT_EQ(l.compe, "CMC");
    EXPECT_EQ(l.agencia, "CMC7");
    EXPECT_EQ(l.conta, "CMC7 Inv\xE1l");
    EXPECT_EQ(l.cheque, "CMC7 I");
    EXPECT_EQ(l.c1.size(), 1u);
}

TEST(LinhaSuperior, FieldWidths) {
    EXPECT_EQ(LarguraCompe + LarguraBanco + LarguraAgencia + LarguraC1 + LarguraConta + LarguraC2 +
                  LarguraCheque + LarguraC3,
              29);
}
