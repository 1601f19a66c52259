// The Qt-free recording core and the bank-rule lookup, straight over the dataset.
#include "cadastro/Registro.h"
#include "cadastro/Agenda.h"
#include "cadastro/Armazenamento.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/RegrasBanco.h"
#include "lib/Errors.h"
#include "tests/support/ChequeDeExemplo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TableFixture.h"

#include <set>

using namespace morvane;
using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

ChequeParaGravar Cheque(std::string cmc7, double valor, std::string emitente = "Ana") {
    return morvane::testing::ChequeDeExemplo(std::move(cmc7), valor, std::move(emitente));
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
              (std::vector<std::string>{"A", "018", "001", "2345", "8", "0000012345", "5", "000123", "6",
                                        "30", "01/03/2024", "05/04/2024", "Bia"}));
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
    for (const char* band : {"A", "N"}) {
        ChequeParaGravar c = Cheque(band, 99);
        c.conta = "\xE2\x82\xAC"; // refused by the field itself, half-way through the row
        EXPECT_THROW(GravaNoRegistro(*cheques, c), morvane::Error);
    }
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

// A band the register could not give back unchanged would add a row at every reading: refused
// before anything is written. Trailing blanks are what a character field never gives back, so
// they are dropped and the row is found again.
TEST_F(Registro, WhatTheRegisterCannotKeepIsRefusedBeforeWriting) {
    cheques->open();
    struct Caso {
        std::string banda, emitente, motivo;
    };
    const std::vector<Caso> casos{
        {std::string(37, '1'), "Ana", "a banda tem 37 caracteres; cabem 36"},
        {std::string(36, '1') + "  ", "Ana", ""},
        {"B", std::string(61, 'x'), "EMITENTE tem 61 caracteres; cabem 60"},
        {"B", std::string(60, 'x'), ""},
        {"B\xE2\x82\xAC", "Ana",
         "o caractere \"\xE2\x82\xAC\" não pode ser gravado em a banda (página de código 850)"},
        {"B", "emoji \xF0\x9F\x98\x80",
         "o caractere \"\xF0\x9F\x98\x80\" não pode ser gravado em EMITENTE (página de código 850)"},
        // Control characters, which the slip would drop: refused where they stand, in characters.
        {"B", "Ana\nSilva", "O emitente não pode ter caracteres de controle (posição 4)"},
        {"B", "Ana Silva\r", "O emitente não pode ter caracteres de controle (posição 10)"},
        {"B", "\tAna", "O emitente não pode ter caracteres de controle (posição 1)"},
        {"B", "João\x01", "O emitente não pode ter caracteres de controle (posição 5)"},
        {"B", "Jo\x7F\u00E3o", "O emitente não pode ter caracteres de controle (posição 3)"},
        {"B", "Ana\x1B[0m", "O emitente não pode ter caracteres de controle (posição 4)"},
        {"B", std::string("A\0B", 3), "O emitente não pode ter caracteres de controle (posição 2)"},
        {"B", "Ana\u0085", "O emitente não pode ter caracteres de controle (posição 4)"}, // C1 next line
        {"B", std::string(59, 'x') + "\x01\x01", // the first reason is the control, not the width
         "O emitente não pode ter caracteres de controle (posição 60)"},
        {"B", "Ana Silva ~ & <>", ""}, // printable punctuation stays
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.banda + " / " + c.emitente);
        const auto antes = cheques->recordCount();
        EXPECT_EQ(MotivoDeRecusa(Cheque(c.banda, 1, c.emitente), cheques->codePage()), c.motivo);
        if (c.motivo.empty()) {
            EXPECT_NO_THROW(GravaNoRegistro(*cheques, Cheque(c.banda, 1, c.emitente)));
        } else {
            try {
                GravaNoRegistro(*cheques, Cheque(c.banda, 1, c.emitente));
                ADD_FAILURE() << "recorded";
            } catch (const ChequeRecusado& e) {
                EXPECT_EQ(e.what(), c.motivo);
            }
            EXPECT_EQ(cheques->recordCount(), antes);
        }
        EXPECT_EQ(cheques->state(), DatasetState::Browse);
    }
    // The band with trailing blanks, read again, updates its one row.
    GravaNoRegistro(*cheques, Cheque(std::string(36, '1') + " ", 7));
    cheques->setIndexName("");
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{std::string(36, '1'), "B"}));
    ASSERT_TRUE(cheques->locate("CMC7", std::string(36, '1')));
    EXPECT_EQ(cheques->fieldByName("VALOR").asFloat(), 7);
}

// Copies of the program recording the same bands at the same moment: each band must end as one
// row, whoever looked first.
TEST_F(Registro, SameBandsRecordedByFourProgramsAtOnceLeaveOneRowEach) {
    cheques->open(); // the files exist before the race, as in a running branch
    constexpr int kProgramas = 4, kBandas = 25;
    std::vector<std::unique_ptr<ChildProcess>> filhos;
    for (int p = 0; p < kProgramas; ++p)
        filhos.push_back(std::make_unique<ChildProcess>([&](ChildProcess& eu) {
            auto t = makeChequesTable();
            t->setFilePath(dir.path() + "/");
            t->open();
            eu.signal();
            eu.waitForParent(); // all start together
            for (int b = 0; b < kBandas; ++b)
                GravaNoRegistro(*t, Cheque("banda " + std::to_string(b), p));
        }));
    for (auto& f : filhos)
        ASSERT_TRUE(f->waitForChild());
    for (auto& f : filhos)
        f->release();
    for (auto& f : filhos)
        EXPECT_EQ(f->finish(), 0);

    cheques->setIndexName("");
    const std::vector<std::string> linhas = walk(*cheques);
    EXPECT_EQ(linhas.size(), std::size_t(kBandas));
    EXPECT_EQ(std::set<std::string>(linhas.begin(), linhas.end()).size(), std::size_t(kBandas));
}

// The ways one cheque's band reaches the register: the reader, the manual mask, a reader cut at
// the 30th digit, the previous band's ":" in front, digits alone.
const std::string kImpressa = "<34120212<0184444455>200000444455:";
const std::vector<std::string> kFormas{kImpressa,
                                       "<34120212>0184444455<200000444455:",
                                       "<34120212<0184444455>200000444455",
                                       ":<34120212<0184444455>200000444455",
                                       ":<34120212<0184444455>200000444455:",
                                       "341202120184444455200000444455"};

TEST(BandaImpressa, EveryFormOfTheDigitsIsStoredAsPrinted) {
    for (const std::string& forma : kFormas)
        EXPECT_EQ(BandaImpressa(forma), kImpressa) << forma;
    EXPECT_EQ(BandaImpressa(" 3412-0212 0184444455 200000444455  "), kImpressa);
    // Not a band of 30 digits: kept as the register keeps any text.
    EXPECT_EQ(BandaImpressa("<3412021<0184444455>200000444455:  "), "<3412021<0184444455>200000444455:");
    EXPECT_EQ(BandaImpressa("A "), "A");
    EXPECT_EQ(FormasDaBanda("A "), std::vector<std::string>{"A"});
}

// Whatever form a row was stored in before, recording the cheque again in any form finds that row,
// updates it and leaves it in the printed form; the notice of a cheque recorded before finds it too.
TEST_F(Registro, OneChequeIsOneRowWhateverFormItsBandCameIn) {
    cheques->open();
    for (const std::string& antiga : kFormas)
        for (const std::string& nova : kFormas) {
            SCOPED_TRACE(antiga + " then " + nova);
            cheques->insert();
            cheques->fieldByName("CMC7").setAsString(antiga);
            cheques->fieldByName("VALOR").setAsFloat(1);
            cheques->post();
            EXPECT_EQ(AvisoDeChequeRegistrado(*cheques, nova).substr(0, 21), "Cheque já registrado");
            GravaNoRegistro(*cheques, Cheque(nova, 2));
            cheques->setIndexName("");
            EXPECT_EQ(walk(*cheques), std::vector<std::string>{kImpressa});
            ASSERT_TRUE(cheques->locate("CMC7", kImpressa));
            EXPECT_EQ(cheques->fieldByName("VALOR").asFloat(), 2);
            cheques->deleteRecord();
        }
    GravaNoRegistro(*cheques, Cheque(kFormas[1], 3));
    GravaNoRegistro(*cheques, Cheque(kFormas[3], 4));
    GravaNoRegistro(*cheques, Cheque("<34120212<0184444455>200000444456:", 5)); // another cheque
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{kImpressa, "<34120212<0184444455>200000444456:"}));
}

TEST(Armazenamento, BandTextWithoutTrailingBlanksAndValidityOnTheFirst255Characters) {
    EXPECT_EQ(BandaParaGuardar("  a b  "), "  a b");
    EXPECT_EQ(BandaParaGuardar("   "), "");
    const std::string valida = "<00123451<0180001235>500000123455:";
    EXPECT_TRUE(BandaValida(valida));
    EXPECT_FALSE(BandaValida(valida.substr(1, 20)));
    EXPECT_TRUE(BandaValida(valida + std::string(221, ' ') + "7")); // the 256th is not read
    EXPECT_FALSE(BandaValida(valida + "7"));
}

TEST_F(Registro, RuleLookupComparesTheBankCodeExactly) {
    bancos->open();
    for (auto [banco, razao, dv] :
         {std::tuple{"1", "11", "S"}, {" 002", "22", "S"}, {"003 ", " 33", "S"}, {"004", "Á4", "s"}}) {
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
    EXPECT_EQ(r4->razao, "\xC1"
                         "4"); // band-side text: code page 1252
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
