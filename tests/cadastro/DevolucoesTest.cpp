// Returns settled, the list of return codes and the bank names, at the register's level.
#include "cadastro/Devolucoes.h"
#include "cadastro/Bordero.h"
#include "cadastro/ChequeRecusado.h"
#include "cadastro/DevolucoesNaAgenda.h"
#include "cadastro/FichaDaConta.h"
#include "cadastro/MotivosDeDevolucao.h"
#include "cadastro/NomesDosBancos.h"

#include "tests/support/TableFixture.h"

using namespace morvane;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

// Holds a register with one cheque, of R$ 10,00 deposited on 4 March, beside an empty table of
// returns. GoogleTest builds a new fixture for each test, so no return carries over from one test
// to the next.
class DevolucoesTest : public TableFixture {
protected:
    std::unique_ptr<Dataset> devolucoes = makeDevolucoesTable();
    void SetUp() override {
        TableFixture::SetUp();
        // The path is set after the base SetUp and before open, so that the returns are opened in
        // the test's own directory.
        devolucoes->setFilePath(dir.path() + "/");
        cheques->open();
        devolucoes->open();
        // Branch and account are filled in because the account's record is looked up by them.
        add(*cheques, {"<00123451<0180001235>500000123455:", 10, marco(4), "ANA"},
            {{"AGENCIA", "2345"}, {"CONTA", "0000012345"}});
    }
    static constexpr const char* kBanda = "<00123451<0180001235>500000123455:";
    // Every return made here is dated 6 March. The number given back identifies the return and is
    // what ResolveDevolucao takes to settle it.
    uint32_t devolve(const char* motivo) {
        return RegistraDevolucao(*cheques, *devolucoes, {kBanda, motivo, marco(6), ""});
    }
    // Moves the register's cursor to the cheque and reads the day stored now. The expectation
    // doesn't stop the test, so after a failed search the date would be that of whatever row is
    // current.
    std::optional<year_month_day> depositoNoRegistro() {
        EXPECT_TRUE(cheques->locate("CMC7", kBanda));
        return cheques->fieldByName("DEPOSITO").asDate();
    }
};

// Walks one cheque through two returns. Code 12 does not allow a new deposit, code 11 does, and a
// return can be settled only once.
TEST_F(DevolucoesTest, DepositedAgainMovesTheChequeToItsNewDayOnlyWhenItsCodeAllowsIt) {
    const uint32_t doze = devolve("12");
    EXPECT_THROW(ResolveDevolucao(*cheques, *devolucoes, doze, Situacao::Redepositada, marco(20)),
                 ChequeRecusado);
    // The refusal came before any change to the register: the cheque keeps its day, and the return
    // is still open to be settled as paid below.
    EXPECT_EQ(depositoNoRegistro(), marco(4));
    ResolveDevolucao(*cheques, *devolucoes, doze, Situacao::Paga, marco(8));
    EXPECT_THROW(ResolveDevolucao(*cheques, *devolucoes, doze, Situacao::Retirada, marco(8)), ChequeRecusado);

    // Possible because the first return is settled by now.
    const uint32_t onze = devolve("11");
    // Aberta is the state before settling, so it is refused as an outcome even for a code that
    // allows a new deposit.
    EXPECT_THROW(ResolveDevolucao(*cheques, *devolucoes, onze, Situacao::Aberta, marco(20)), ChequeRecusado);
    ResolveDevolucao(*cheques, *devolucoes, onze, Situacao::Redepositada, marco(20));
    EXPECT_EQ(depositoNoRegistro(), marco(20));
    const std::vector<Devolucao> todas = DevolucoesDoCheque(*devolucoes, kBanda);
    ASSERT_EQ(todas.size(), 2u);
    EXPECT_EQ(todas[0].situacao, Situacao::Paga);
    EXPECT_EQ(todas[0].resolvido, marco(8));
    EXPECT_EQ(todas[1].situacao, Situacao::Redepositada);
    EXPECT_EQ(todas[1].deposito, marco(4)); // the day it had when it came back
    EXPECT_EQ(todas[1].centavos, 1000);
    // Settled, it may come back again.
    EXPECT_NO_THROW(devolve("12"));
    // An empty list means the indexes still agree with the rows after all these additions and
    // settlements.
    EXPECT_EQ(devolucoes->verifyIndexes(), std::vector<std::string>{});
}

// The road of the issue: a cheque back with 11 leaves its day's slip and schedule (told apart there as
// come back), and deposited again shows on its new day.
TEST_F(DevolucoesTest, TheScheduleAndTheSlipLeaveOpenReturnsOutAndFollowARedeposit) {
    // A second cheque of the same day that never comes back: it shows that only the returned one
    // leaves the 4th.
    add(*cheques, {"<00123450<0180001245>500000123455:", 5, marco(4), "BIA"},
        {{"AGENCIA", "2345"}, {"CONTA", "0000012345"}});
    // Built anew at each call, because the agenda is a copy of the moment. The deposits come from
    // the register alone, and AplicaDevolucoes then changes that agenda in place according to the
    // returns.
    const auto agendaDeMarco = [&] {
        Agenda a = AgendaDeDepositos(*cheques, marco(1), marco(31));
        AplicaDevolucoes(a, TodasAsDevolucoes(*devolucoes));
        return a;
    };
    const auto chequesNoBordero = [&](int dia) {
        // A named set, since BorderoDoDia takes its address and it must live until the call ends.
        const std::set<std::string> fora = ChequesEmAberto(*devolucoes);
        return BorderoDoDia(*cheques, marco(dia), &fora).cheques;
    };
    EXPECT_EQ(chequesNoBordero(4), 2);
    const uint32_t onze = devolve("11");
    Agenda a = agendaDeMarco();
    // The 4th keeps only the R$ 5,00 cheque, in the day and in the agenda's total, while the R$
    // 10,00 one is counted apart among the day's returns.
    ASSERT_EQ(a.dias.size(), 1u);
    EXPECT_EQ(a.dias[0].cheques, 1);
    EXPECT_EQ(a.dias[0].centavos, 500);
    EXPECT_EQ(a.cheques, 1);
    EXPECT_EQ(DevolvidosDoDia(a, marco(4)).cheques, 1);
    EXPECT_EQ(DevolvidosDoDia(a, marco(4)).centavos, 1000);
    EXPECT_EQ(chequesNoBordero(4), 1);

    ResolveDevolucao(*cheques, *devolucoes, onze, Situacao::Redepositada, marco(20));
    a = agendaDeMarco();
    ASSERT_EQ(a.dias.size(), 2u);
    EXPECT_EQ(a.dias[0].cheques, 1) << "only the other cheque left on the 4th";
    EXPECT_EQ(a.dias[1].dia, marco(20));
    EXPECT_EQ(a.dias[1].centavos, 1000);
    EXPECT_EQ(DevolvidosDoDia(a, marco(4)).cheques, 1) << "it came back of the 4th all the same";
    // The return is no longer open, so it is the new deposit day that keeps the cheque off this
    // slip and puts it on that of the 20th.
    EXPECT_EQ(chequesNoBordero(4), 1);
    EXPECT_EQ(chequesNoBordero(20), 1);
}

TEST_F(DevolucoesTest, TheAccountsRecordWarnsOnceACheckCameBack) {
    FichaDaConta ficha = FichaDaContaDe(*cheques, *devolucoes, "001", "2345", "0000012345");
    EXPECT_EQ(ficha.cheques.size(), 1u);
    EXPECT_EQ(ficha.ultimoEmitente, "ANA");
    EXPECT_EQ(AvisoDaConta(ficha), "");
    devolve("11");
    // The record is read again, because the one taken before the return knows nothing of it.
    ficha = FichaDaContaDe(*cheques, *devolucoes, "001", "2345", "0000012345");
    EXPECT_EQ(AvisoDaConta(ficha), "Atenção: 1 cheque desta conta voltou (motivo 11 em 06/03/2024)");
    // Another account of the same bank and branch is another issuer.
    EXPECT_EQ(FichaDaContaDe(*cheques, *devolucoes, "001", "2345", "0000012346").cheques.size(), 0u);
    EXPECT_EQ(AvisoDaConta(FichaDaContaDe(*cheques, *devolucoes, "001", "2345", "0000012346")), "");
}

// Cheques are counted once by their band, while returns are listed one by one. Three different
// bands give "3 cheques"; the same band returned here and in Norte gives "1 cheque" with two
// reasons.
TEST_F(DevolucoesTest, TheWarningTakesInTheOtherOfficesReturnsTheLastFirst) {
    const auto outra = [](const char* filial, const char* cmc7, const char* motivo, year_month_day dia) {
        DevolucaoDeOutraFilial o;
        o.filial = filial;
        o.devolucao.cmc7 = cmc7;
        o.devolucao.motivo = motivo;
        o.devolucao.devolucao = dia;
        return o;
    };
    FichaDaConta ficha = FichaDaContaDe(*cheques, *devolucoes, "001", "2345", "0000012345");
    // Only another office's: warned of all the same.
    EXPECT_EQ(AvisoDaConta(ficha, {outra("Norte", "<00123451<0180001236>500000123455:", "12", marco(2))}),
              "Atenção: 1 cheque desta conta voltou (motivo 12 em 02/03/2024 na filial Norte)");
    devolve("11");
    ficha = FichaDaContaDe(*cheques, *devolucoes, "001", "2345", "0000012345");
    // Given as 2 and 9 March, with this office's own of 6 March, they come out as 9, 6, 2: sorted
    // by date across the offices. Only the other offices' returns name a branch.
    EXPECT_EQ(AvisoDaConta(ficha, {outra("Norte", "<00123451<0180001236>500000123455:", "12", marco(2)),
                                   outra("Sul", "<00123451<0180001237>500000123455:", "35", marco(9))}),
              "Atenção: 3 cheques desta conta voltaram (motivo 35 em 09/03/2024 na filial Sul, motivo 11 em "
              "06/03/2024, motivo 12 em 02/03/2024 na filial Norte)");
    // The same cheque come back here and there is one cheque.
    EXPECT_EQ(AvisoDaConta(ficha, {outra("Norte", kBanda, "12", marco(2))}),
              "Atenção: 1 cheque desta conta voltou (motivo 11 em 06/03/2024, motivo 12 em 02/03/2024 na "
              "filial Norte)");
    // With no returns from elsewhere the text is the same as without the second argument.
    EXPECT_EQ(AvisoDaConta(ficha, {}), AvisoDaConta(ficha));
}

TEST(MotivosDeDevolucao, TheCentralBanksListAsAmendedIn2011) {
    struct Caso {
        const char* codigo;
        bool reapresentavel;
    };
    // The first element names Caso to give the list its element type; the others can then be bare
    // braces.
    for (const Caso& c : {Caso{"11", true},
                          {"12", false},
                          {"13", false},
                          {"14", false},
                          {"20", false},
                          {"21", true},
                          {"28", false},
                          {"35", false},
                          {"44", false},
                          {"49", false},
                          {"70", true}}) {
        const MotivoDeDevolucao* m = AchaMotivo(c.codigo);
        // Has to stop the test here, as m is dereferenced next.
        ASSERT_NE(m, nullptr) << c.codigo;
        EXPECT_EQ(m->reapresentavel, c.reapresentavel) << c.codigo;
        EXPECT_FALSE(m->descricao.empty());
    }
    // Codes are matched exactly, with no padding or trimming: "011" and "1 " are as unknown as
    // "99".
    for (const char* fora : {"", "1", "7", "011", "15", "99", "1 "})
        EXPECT_EQ(AchaMotivo(fora), nullptr) << fora;
    // An empty text means the code is accepted; otherwise the message names the code.
    EXPECT_EQ(ProblemaDoMotivo("11"), "");
    EXPECT_TRUE(ProblemaDoMotivo("99").starts_with("Motivo de devolução desconhecido: 99"));
}

TEST(NomesDosBancos, ShortNameBesideTheCodeOrTheBareCode) {
    EXPECT_EQ(BancoComNome("001"), "001 BCO DO BRASIL S.A.");
    EXPECT_EQ(NomeCurtoDoBanco("237"), "BCO BRADESCO S.A.");
    for (const char* fora : {"999", "", "01", "0010"}) {
        EXPECT_EQ(NomeCurtoDoBanco(fora), "") << fora;
        // An unknown code comes back as it was given, with no trailing space, so an empty code
        // stays empty.
        EXPECT_EQ(BancoComNome(fora), fora);
    }
}

} // namespace
