// The Qt-free recording core and the bank-rule lookup, straight over the dataset.
#include "data/Registro.h"
#include "data/RegrasBanco.h"
#include "lib/Errors.h"
#include "tests/data/TableFixture.h"

using namespace morvane;
using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

ChequeParaGravar Cheque(std::string cmc7, double valor, std::string emitente = "Ana") {
    return {std::move(cmc7), "018", "001", "2345", "8", "0000012345", "5", "000123", "6", valor,
            year(2024) / 3 / 1, year(2024) / 3 / 2, std::move(emitente)};
}

using Registro = TableFixture;

TEST_F(Registro, NewBandInsertsAndTheSameBandUpdatesItsRow) {
    cheques->open();
    GravaNoRegistro(*cheques, Cheque("A", 10));
    GravaNoRegistro(*cheques, Cheque("B", 20));
    ChequeParaGravar de_novo = Cheque("A", 30, "Bia");
    de_novo.inclusao = year(2024) / 4 / 5;
    GravaNoRegistro(*cheques, de_novo);

    cheques->setIndexName("");
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(cheques->locate("CMC7", "A"));
    EXPECT_EQ(cheques->rowTexts(cheques->recNo()),
              (std::vector<std::string>{"A", "018", "001", "2345", "8", "0000012345", "5", "000123", "6", "30",
                                        "01/03/2024", "05/04/2024", "Bia"}));
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
}

TEST_F(Registro, ClosedRegisterRaisesAndWritesNothing) {
    EXPECT_THROW(GravaNoRegistro(*cheques, Cheque("A", 1)), morvane::Error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Cheques.dbf")));
}

// A text the table's code page cannot hold fails the assignment: the half-filled row must be
// dropped, not posted by the next move, and no row lock may stay behind.
TEST_F(Registro, FailedAssignmentLeavesNoHalfRowBehind) {
    cheques->open();
    GravaNoRegistro(*cheques, Cheque("A", 10));
    EXPECT_THROW(GravaNoRegistro(*cheques, Cheque("A", 99, "emoji \xF0\x9F\x98\x80")), morvane::Error);
    EXPECT_THROW(GravaNoRegistro(*cheques, Cheque("N", 99, "\xE2\x82\xAC")), morvane::Error);
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
    cheques->first();
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"A"}));
    ASSERT_TRUE(cheques->locate("CMC7", "A"));
    EXPECT_EQ(cheques->fieldByName("VALOR").asFloat(), 10);
    auto other = makeChequesTable();
    other->setFilePath(dir.path() + "/");
    other->open();
    ASSERT_TRUE(other->locate("CMC7", "A"));
    EXPECT_NO_THROW(other->edit()); // not "Record locked."
}

TEST_F(Registro, RuleLookupComparesTheBankCodeExactly) {
    bancos->open();
    for (auto [banco, razao, dv] : {std::tuple{"1", "11", "S"}, {" 002", "22", "S"}, {"003 ", " 33", "S"},
                                    {"004", "Á4", "s"}}) {
        bancos->insert();
        bancos->fieldByName("BANCO").setAsString(banco);
        bancos->fieldByName("RAZAO").setAsString(razao);
        bancos->fieldByName("DV").setAsString(dv);
        bancos->post();
    }
    const BuscaRegra regras = RegrasDe(*bancos);
    EXPECT_FALSE(regras("001"));
    EXPECT_FALSE(regras("002"));
    const auto r3 = regras("003"); // stored text reads back without trailing blanks
    ASSERT_TRUE(r3);
    EXPECT_EQ(r3->razao, " 33"); // blanks around RAZAO are the derivation's to ignore
    EXPECT_EQ(r3->dv, "S");
    const auto r4 = regras("004");
    ASSERT_TRUE(r4);
    EXPECT_EQ(r4->razao, "\xC1" "4"); // band-side text: code page 1252
    EXPECT_EQ(r4->dv, "s");
}

TEST_F(Registro, ClosedRuleTableMeansNoRules) {
    const BuscaRegra regras = RegrasDe(*bancos);
    EXPECT_FALSE(regras("001"));
    bancos->open();
    bancos->insert();
    bancos->fieldByName("BANCO").setAsString("001");
    bancos->post();
    EXPECT_TRUE(regras("001"));
    bancos->close();
    EXPECT_FALSE(regras("001"));
}

} // namespace
