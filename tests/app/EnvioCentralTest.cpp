// The window's sending to the central, against a real PostgreSQL server: in the background after
// each recording and each change by another program, the status it shows, and the question of the
// same cheque at another office.
#include "app/EnvioCentral.h"
#include "app/ProcuraEmTodasAsFiliais.h"
#include "cadastro/Registro.h"
#include "cadastro/Tables.h"
#include "central/Busca.h"
#include "tests/support/ComandoEmTeste.h"
#include "tests/support/EscritaDeOutroPrograma.h"
#include "tests/support/QtGTest.h"
#include "tests/support/ServidorPostgres.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane {
namespace {

using central::teste::ServidorPostgres;
using cli::teste::BandaDoCheque;

// Each test gets a new database on one shared server and two folders standing for two offices:
// `pasta` is the office Centro and `outra` is Norte. Both MORVANE.INI files name the same
// database, so what one office sends can be looked up from the other.
class EnvioCentralNaJanela : public ::testing::Test {
protected:
    // The server is held by reference and outlives the test, so a test that stops it has to start
    // it again before it ends.
    ServidorPostgres& servidor = ServidorPostgres::Unico();
    std::string banco;
    data::testing::TempFolder pasta, outra;
    std::unique_ptr<data::Dataset> tbCheques = cadastro::makeChequesTable();

    void SetUp() override {
        ASSERT_TRUE(servidor.ok()) << servidor.falha();
        banco = servidor.novoBanco();
        Configura(pasta, "Centro");
        Configura(outra, "Norte");
        // Preparing from one folder is enough: the tests below send from `outra` without preparing
        // again, because both folders share the database.
        ASSERT_EQ(Cli(pasta, {"central", "preparar"}).codigo, 0);
        ::setenv("MORVANE_ESPERA_CENTRAL_MS", "1000", 1);
    }
    // The environment belongs to the whole process, so the shortened wait is removed here and does
    // not carry over to later tests.
    void TearDown() override { ::unsetenv("MORVANE_ESPERA_CENTRAL_MS"); }

    // The stream is a temporary that dies at the end of the statement, so the file is written out
    // and closed before anything reads it.
    void Configura(const data::testing::TempFolder& dir, const std::string& filial) {
        std::ofstream(dir.file("MORVANE.INI"))
            << "[CENTRAL]\nFILIAL=" << filial << "\nCONEXAO=" << servidor.conexao(banco) << "\n";
    }
    // Runs the command line inside this process and gives back its exit code, output and error
    // text. It stands in for another program working on the same folder.
    cli::teste::Resultado Cli(const data::testing::TempFolder& dir, std::vector<std::string> args,
                              const std::string& entrada = "") {
        args.insert(args.begin(), {"--pasta", dir.path()});
        std::istringstream in(entrada);
        std::ostringstream out, err;
        const int codigo = cli::runCli(args, in, out, err);
        return {codigo, out.str(), err.str()};
    }
    // `onde` goes into the SQL as it is, and the default "true" counts every row. An answer that
    // does not begin with a number counts as 0, so callers can poll this until the expected count
    // appears.
    long long Conta(const std::string& onde = "true") {
        return std::atoll(servidor.sql(banco, "SELECT count(*) FROM morvane.cheques WHERE " + onde).c_str());
    }
    // Writes through `tbCheques`, which the caller must have opened. The number makes both the
    // band and the issuer, so Grava(5) can be found later as 'EMITENTE 5'. The sender is not told:
    // a test that means a recording calls RegistroGravado afterwards.
    void Grava(int numero) {
        cadastro::ChequeParaGravar c;
        c.cmc7 = BandaDoCheque(numero);
        c.valor = 1234.56;
        c.deposito =
            std::chrono::year_month_day{std::chrono::year{2027}, std::chrono::month{1}, std::chrono::day{20}};
        c.inclusao =
            std::chrono::year_month_day{std::chrono::year{2027}, std::chrono::month{1}, std::chrono::day{3}};
        c.emitente = "EMITENTE " + std::to_string(numero);
        cadastro::GravaNoRegistro(*tbCheques, c);
    }
    // Waits, the event loop running, until the status says `texto` (or starts so).
    bool Espera(EnvioCentral& envio, const QString& texto, int ms = 8000) {
        return QTest::qWaitFor([&] { return envio.Texto().startsWith(texto); }, ms);
    }
};

TEST_F(EnvioCentralNaJanela, SemCentralNadaMuda) {
    data::testing::TempFolder vazia;
    std::ofstream(vazia.file("MORVANE.INI")) << "[CONFIG]\nLEITOR=1\n";
    // Without a [CENTRAL] section, or without the file at all, there is no sender object, so
    // callers must be ready for null.
    EXPECT_EQ(EnvioCentral::Criar(QString::fromStdString(vazia.path()), nullptr), nullptr);
    data::testing::TempFolder semArquivo;
    EXPECT_EQ(EnvioCentral::Criar(QString::fromStdString(semArquivo.path()), nullptr), nullptr);
    // A section that cannot be used says why where the status goes, and sends nothing.
    data::testing::TempFolder comSenha;
    // The connection is the one the other tests use plus a password, so the password alone is what
    // gets it refused.
    std::ofstream(comSenha.file("MORVANE.INI"))
        << "[CENTRAL]\nFILIAL=Centro\nCONEXAO=" << servidor.conexao(banco) << " password=segredo\n";
    std::unique_ptr<EnvioCentral> recusado(
        EnvioCentral::Criar(QString::fromStdString(comSenha.path()), nullptr));
    ASSERT_NE(recusado, nullptr);
    EXPECT_TRUE(recusado->Texto().contains("~/.pgpass")) << recusado->Texto().toStdString();
    // A refused sender still accepts the notice of a recording, but its text must not turn into a
    // count of waiting cheques.
    recusado->RegistroGravado(1);
    EXPECT_FALSE(recusado->Texto().contains("por enviar"));
}

TEST_F(EnvioCentralNaJanela, EnviaNoFundoEDizOEstado) {
    // This cheque is in the folder before the sender exists, so no notice of a recording ever
    // announces it.
    ASSERT_EQ(Cli(pasta, {"importar"}, "CMC7,VALOR\n" + BandaDoCheque(1) + ",1\n").codigo, 0);
    tbCheques->setFilePath(pasta.path() + "/");
    tbCheques->open();
    std::unique_ptr<EnvioCentral> envio(EnvioCentral::Criar(QString::fromStdString(pasta.path()), nullptr));
    ASSERT_NE(envio, nullptr);
    QSignalSpy textos(envio.get(), &EnvioCentral::TextoMudou);
    // What waited goes first.
    ASSERT_TRUE(Espera(*envio, "Central: em dia")) << envio->Texto().toStdString();
    EXPECT_EQ(Conta(), 1);

    // A recording returns at once and says what waits; the cheque reaches the central soon after.
    Grava(2);
    envio->RegistroGravado(tbCheques->recNo());
    // The event loop has not run since the call, so this text was set inside RegistroGravado
    // itself and not by a later answer from the central.
    EXPECT_EQ(envio->Texto(), "Central: 1 cheques por enviar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Conta() == 2; }, 5000));
    ASSERT_TRUE(Espera(*envio, "Central: em dia")) << envio->Texto().toStdString();

    // A row changed in place by the window's own grid (not a recording) is seen and sent too.
    tbCheques->edit();
    tbCheques->fieldByName(cadastro::cheques::EMITENTE).setAsString("EDITADO NA GRADE");
    // The table still stands on row 2, recorded above. RegistroGravado is deliberately left out,
    // so the sender has to find the change by itself.
    tbCheques->post();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Conta("linha = 2 AND emitente = 'EDITADO NA GRADE'") == 1; }, 5000));

    // Another program's append and change in place are seen and sent.
    ASSERT_EQ(Cli(pasta, {"importar"}, "CMC7,VALOR\n" + BandaDoCheque(3) + ",3\n").codigo, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Conta() == 3; }, 5000));
    const std::string dbf = pasta.file(cadastro::cheques::kTableName);
    const teste::LugarNoDbf emitente = teste::Lugar(dbf, "EMITENTE");
    std::string novo = "MUDADO NO LUGAR";
    // Blanks fill the field to its full width, so nothing of the old issuer is left behind the
    // shorter text.
    novo.resize(emitente.largura, ' ');
    // Writes straight into row 1 of the file, past the dataset layer. The number of rows stays the
    // same, so the change cannot be noticed by counting them.
    teste::EscreveNoLugar(dbf, emitente.de(1) + emitente.campo, novo);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Conta("linha = 1 AND emitente = 'MUDADO NO LUGAR'") == 1; }, 5000));

    // The central stops: recordings go on, the status says since when, and all goes when it is back.
    servidor.paraDeRepente();
    Grava(4);
    envio->RegistroGravado(tbCheques->recNo());
    ASSERT_TRUE(Espera(*envio, "Central sem resposta desde ")) << envio->Texto().toStdString();
    EXPECT_TRUE(envio->Texto().endsWith(" — os cheques ficam na pasta e seguem depois"))
        << envio->Texto().toStdString();
    // The time of day differs on each run, so the length is compared instead. With the beginning
    // and the end already checked, it leaves exactly five characters between them, as in "14:05".
    EXPECT_EQ(envio->Texto().size(),
              QStringLiteral("Central sem resposta desde 14:05 — os cheques ficam na pasta e seguem depois")
                  .size());
    Grava(5);
    envio->RegistroGravado(tbCheques->recNo());
    servidor.iniciaDeNovo();
    // The longer limit leaves time for the server to come up and for the sender to reach it again.
    ASSERT_TRUE(Espera(*envio, "Central: em dia", 15000)) << envio->Texto().toStdString();
    // One imported at the start, one recorded, one from the other program and two recorded during
    // the stop make 5: none is lost and none is doubled.
    EXPECT_EQ(Conta(), 5);
    EXPECT_EQ(Conta("emitente = 'EMITENTE 5'"), 1);
}

// A return recorded (here by the command line, as by the window's dialog) changes the returns only,
// not the register: it is seen and sent all the same, and so is a second one.
TEST_F(EnvioCentralNaJanela, DevolucoesSeguemNoFundo) {
    ASSERT_EQ(Cli(pasta, {"importar"}, "CMC7,VALOR\n" + BandaDoCheque(1) + ",1\n" + BandaDoCheque(2) + ",2\n")
                  .codigo,
              0);
    std::unique_ptr<EnvioCentral> envio(EnvioCentral::Criar(QString::fromStdString(pasta.path()), nullptr));
    ASSERT_NE(envio, nullptr);
    ASSERT_TRUE(Espera(*envio, "Central: em dia")) << envio->Texto().toStdString();
    // Asks the database again at each call, so it can be polled. Rows come one to a line in
    // register order, which makes two returns read "11\n12".
    const auto devolucoes = [&] {
        return servidor.sql(banco, "SELECT motivo FROM morvane.devolucoes ORDER BY linha");
    };
    ASSERT_EQ(Cli(pasta, {"devolver", "--banda", BandaDoCheque(1), "--motivo", "11"}).codigo, 0);
    // The first return must arrive before the second is recorded; otherwise one sending could
    // carry both and the second would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return devolucoes() == "11"; }, 5000)) << devolucoes();
    ASSERT_EQ(Cli(pasta, {"devolver", "--banda", BandaDoCheque(2), "--motivo", "12"}).codigo, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return devolucoes() == "11\n12"; }, 5000)) << devolucoes();
}

TEST_F(EnvioCentralNaJanela, OMesmoChequeEmOutraFilialEDito) {
    ASSERT_EQ(
        Cli(outra, {"importar"}, "CMC7,VALOR,INCLUSAO\n" + BandaDoCheque(7) + ",1234.56,2027-01-03\n").codigo,
        0);
    ASSERT_EQ(Cli(outra, {"central", "enviar"}).codigo, 0);
    tbCheques->setFilePath(pasta.path() + "/");
    std::unique_ptr<EnvioCentral> envio(EnvioCentral::Criar(QString::fromStdString(pasta.path()), nullptr));
    ASSERT_NE(envio, nullptr);
    QSignalSpy respostas(envio.get(), &EnvioCentral::PerguntaRespondida);
    envio->PerguntaOutraFilial(QString::fromStdString(BandaDoCheque(8))); // held by no office
    // Both questions leave before the event loop runs. The single answer is for cheque 7, so a
    // cheque held by no office brings no signal.
    envio->PerguntaOutraFilial(QString::fromStdString(BandaDoCheque(7)));
    ASSERT_TRUE(respostas.wait(5000));
    ASSERT_EQ(respostas.count(), 1);
    EXPECT_EQ(respostas[0][0].toString(), QString::fromStdString(BandaDoCheque(7)));
    // The value 1234.56 and the date 2027-01-03 are shown in Brazilian form, as 1.234,56 and
    // 03/01/2027.
    EXPECT_EQ(respostas[0][1].toString(), "Cheque já registrado na filial Norte em 03/01/2027 (R$ 1.234,56)");
}

TEST_F(EnvioCentralNaJanela, ProcurarEmTodasAsFiliaisListaComOnomeDaFilial) {
    ASSERT_EQ(Cli(pasta, {"importar"}, "CMC7,VALOR,EMITENTE\n" + BandaDoCheque(1) + ",1,JOÃO SILVA\n").codigo,
              0);
    ASSERT_EQ(
        Cli(outra, {"importar"},
            "CMC7,VALOR,EMITENTE\n" + BandaDoCheque(2) + ",2,Joao Souza\n" + BandaDoCheque(3) + ",3,MARIA\n")
            .codigo,
        0);
    ASSERT_EQ(Cli(pasta, {"central", "enviar"}).codigo, 0);
    ASSERT_EQ(Cli(outra, {"central", "enviar"}).codigo, 0);
    // Typed without accent or capitals, "joao" must find both "JOÃO SILVA" and "Joao Souza" and
    // leave out "MARIA".
    ProcuraEmTodasAsFiliais janela(central::LeConfiguracaoCentral(pasta.path()), QStringLiteral("joao"));
    janela.Procurar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.lbResultado->text() == "2 cheques encontrados"; }, 5000))
        << janela.lbResultado->text().toStdString();
    // Stops the test here on a wrong count, because item() gives null for a row that does not
    // exist and the loop below uses it unchecked.
    ASSERT_EQ(janela.tbCheques->rowCount(), 2);
    EXPECT_EQ(janela.tbCheques->horizontalHeaderItem(0)->text(), "FILIAL");
    QStringList filiais;
    for (int i = 0; i < 2; ++i)
        filiais << janela.tbCheques->item(i, 0)->text() + ":" + janela.tbCheques->item(i, 13)->text() + ":" +
                       janela.tbCheques->item(i, 10)->text();
    // Sorted so that the test does not depend on the order in which the offices' rows come.
    filiais.sort();
    EXPECT_EQ(filiais, QStringList({"Centro:JOÃO SILVA:1,00", "Norte:Joao Souza:2,00"}));
    // A central that does not answer says so, in the window, without freezing it.
    servidor.paraDeRepente();
    janela.edTexto->setText(QStringLiteral("maria"));
    janela.Procurar();
    EXPECT_EQ(janela.lbResultado->text(), "Procurando na central...");
    // The result is kept and checked after the restart, so a failure here does not leave the
    // server stopped for the next test.
    const bool disse =
        QTest::qWaitFor([&] { return janela.lbResultado->text().contains("não respondeu"); }, 5000);
    servidor.iniciaDeNovo();
    EXPECT_TRUE(disse) << janela.lbResultado->text().toStdString();
}

} // namespace
} // namespace morvane
