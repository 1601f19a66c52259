// A band judged once: the value every later step of a recording takes.
#include "cadastro/BandaJulgada.h"
#include "cadastro/Registro.h"
#include "tests/support/ChequeDeExemplo.h"
#include "tests/support/TableFixture.h"

using namespace morvane;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

const std::string kBandaBoa = "<00123451<0180001235>500000123455:";
const std::string kDigitosBons = "001234510180001235500000123455";

TEST(BandaJulgada, DigitsValidityPrintedFormAndUpperLineOfEachKindOfText) {
    std::string trocada = kBandaBoa;
    trocada[5] = '9';
    const std::string longa =
        kBandaBoa + std::string(221, ' ') + "7"; // a 31st digit past the 255th character
    const struct {
        std::string texto, digitos;
        bool valida;
        std::string impressa, conta;
    } casos[] = {
        {kBandaBoa, kDigitosBons, true, kBandaBoa, "0000012345"},
        {"<00123451>0180001235<500000123455:", kDigitosBons, true, kBandaBoa,
         "0000012345"}, // the manual mask
        {kDigitosBons, kDigitosBons, true, kBandaBoa, "0000012345"},
        {trocada, "001294510180001235500000123455", false, "<00129451<0180001235>500000123455:", ""},
        {longa, "", true, longa, "0000012345"}, // judged on 255 characters, stored as it is
        {"cheque  ", "", false, "cheque", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        const BandaJulgada b = JulgaBanda(c.texto, nullptr);
        EXPECT_EQ(b.texto, c.texto);
        EXPECT_EQ(b.digitos, c.digitos);
        EXPECT_EQ(b.valida, c.valida);
        EXPECT_EQ(b.impressa, c.impressa);
        EXPECT_EQ(b.linha.conta, c.conta);
        EXPECT_TRUE(b.mesmoCheque(c.texto));
    }
}

TEST(BandaJulgada, UpperLineWithTheBankRuleInUtf8AndOnlyForAValidBand) {
    int consultas = 0;
    const BuscaRegra regras = [&](const std::string& banco) -> std::optional<RegraBanco> {
        ++consultas;
        if (banco == "001") return RegraBanco{"77", "S"};
        return std::nullopt;
    };
    const BandaJulgada b = JulgaBanda(kBandaBoa, regras);
    EXPECT_EQ(consultas, 1);
    EXPECT_EQ(b.linha.banco, "001");
    EXPECT_EQ(b.linha.conta.substr(0, 2), "77");
    std::string trocada = kBandaBoa;
    trocada[5] = '9';
    BandaJulgada invalida = JulgaSemLinha(trocada);
    DerivaLinha(invalida, regras);
    EXPECT_EQ(consultas, 1) << "an invalid band is no cheque: no rule is looked for";
    EXPECT_EQ(invalida.linha.conta, "");
    EXPECT_TRUE(b.mesmoCheque(kDigitosBons));
    EXPECT_FALSE(b.mesmoCheque(trocada));
    EXPECT_FALSE(JulgaSemLinha("cheque").mesmoCheque("cheque "));
}

ChequeParaGravar ChequeDe(std::string cmc7, double valor) {
    return morvane::testing::ChequeDeExemplo(std::move(cmc7), valor, "Ana");
}

using ProcuraDoCheque = TableFixture;

// The row the notice named is the one recorded into, also when another program has since stored the
// same cheque under the printed form (which a new search would find first); once that row no longer
// holds the band, the recording searches again.
TEST_F(ProcuraDoCheque, TheRowFoundForTheNoticeIsTheOneRecorded) {
    cheques->open();
    GravaNoRegistro(*cheques, ChequeDe("outra", 1));
    cheques->insert();
    cheques->fieldByName("CMC7").setAsString(kDigitosBons); // a form stored by an earlier version
    cheques->fieldByName("VALOR").setAsFloat(5);
    cheques->post();
    const uint32_t antiga = cheques->recNo();

    const BandaJulgada banda = JulgaBanda(kBandaBoa, nullptr);
    const ChequeNoRegistro achado = ProcuraNoRegistro(*cheques, banda);
    EXPECT_EQ(achado.linha, antiga);
    EXPECT_EQ(achado.aviso, "Cheque já registrado: depósito sem data, valor R$ 5,00");

    cheques->insert();
    cheques->fieldByName("CMC7").setAsString(kBandaBoa);
    cheques->fieldByName("VALOR").setAsFloat(7);
    cheques->post();
    const uint32_t impressa = cheques->recNo();
    GravaNoRegistro(*cheques, ChequeDe(banda.texto, 9), achado.linha);
    EXPECT_EQ(cheques->recNo(), antiga);
    EXPECT_EQ(cheques->rowTexts(antiga).at(0), kBandaBoa);
    EXPECT_EQ(cheques->rowTexts(antiga).at(9), "9");
    EXPECT_EQ(cheques->rowTexts(impressa).at(9), "7");

    // A row taken away is no row, and row 1 holds another cheque: the search finds the live one.
    ASSERT_TRUE(cheques->moveToRecNo(antiga));
    cheques->deleteRecord();
    for (const uint32_t linha : {antiga, 1u}) {
        GravaNoRegistro(*cheques, ChequeDe(banda.texto, 11 + linha), linha);
        EXPECT_EQ(cheques->rowTexts(1).at(0), "outra");
        EXPECT_EQ(cheques->rowTexts(impressa).at(9), std::to_string(11 + linha));
    }
    EXPECT_EQ(cheques->recordCount(), 3u) << "nothing appended";
}

TEST_F(ProcuraDoCheque, NothingIsFoundOnAClosedRegisterOrForAnInvalidBand) {
    EXPECT_EQ(ProcuraNoRegistro(*cheques, JulgaBanda(kBandaBoa, nullptr)).linha, 0u);
    cheques->open();
    GravaNoRegistro(*cheques, ChequeDe("cheque", 1));
    const ChequeNoRegistro achado = ProcuraNoRegistro(*cheques, JulgaBanda("cheque", nullptr));
    EXPECT_EQ(achado.linha, 0u);
    EXPECT_EQ(achado.aviso, "");
}

} // namespace
