// Returned cheques in the real window: the warning and the issuer on the validation page, the mark and
// the count on the register page, and the "Devolver" dialog.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/DialogoDevolucao.h"
#include "app/GradeDados.h"
#include "app/ModeloTabela.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/Tables.h"
#include "central/Busca.h"
#include "central/Conexao.h"
#include "central/Esquema.h"
#include "cmc7/CMC7Lib.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/ServidorPostgres.h"
#include "tests/support/TextosDaJanela.h"

namespace {

using namespace std::chrono;

// A valid band of cheque number 000`i` of the account of BandaValida.
QString ChequeDaMesmaConta(int i) {
    // Only characters 16 to 18 take the number, padded to three digits: 7 gives "007" and 101
    // gives "101". Keep `i` between 0 and 999, since just the first three digits are copied and
    // 1012 would give the same band as 101.
    QString b = BandaValida;
    const QString numero = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    for (int k = 0; k < 3; ++k)
        b[16 + k] = numero[k];
    // A changed number no longer fits the digit at position 8, so each of the ten is tried until
    // ValidaCMC7 accepts the whole band. If none fits, the result is a null string.
    for (char d = '0'; d <= '9'; ++d) {
        b[8] = QChar(d);
        if (morvane::ValidaCMC7(b.toStdString())) return b;
    }
    return QString();
}

// Fixture that prepares a folder of tables and then drives the real window over it. Registra and
// Devolve write cheques and returns into `pasta_` and must run before AbrirEm opens the window
// there; Valida then types a cheque through the keyboard as a clerk would. GoogleTest builds a new
// fixture for each test, so no rows carry over from one to the next.
class DevolucoesJanelaTest : public JanelaNaTela {
protected:
    QTemporaryDir pasta_;
    MensageiroFalso caixas_;

    // The closing slash matters: file names such as MORVANE.INI are appended to this directly.
    std::string Pasta() const { return QFile::encodeName(pasta_.path()).toStdString() + '/'; }

    // Rows of the register and returns of them, written before the window starts.
    void Registra(const QString& banda, const char* emitente, year_month_day inclusao) {
        // Bank, branch, account and value are the same for every row, so all cheques registered
        // here belong to one account and differ only in band, issuer and inclusion date.
        auto tb = morvane::cadastro::makeChequesTable();
        tb->setFilePath(Pasta());
        tb->open();
        tb->insert();
        for (auto [campo, texto] :
             {std::pair{"CMC7", banda.toStdString()}, std::pair{"BANCO", std::string("001")},
              std::pair{"AGENCIA", std::string("2345")}, std::pair{"CONTA", std::string("0000012345")},
              std::pair{"EMITENTE", std::string(emitente)}, std::pair{"VALOR", std::string("10")}})
            tb->fieldByName(campo).setAsString(texto);
        tb->fieldByName("DEPOSITO").setAsDate(year(2026) / 5 / 20);
        tb->fieldByName("INCLUSAO").setAsDate(inclusao);
        tb->post();
    }
    void Devolve(const QString& banda, const char* motivo, year_month_day dia) {
        auto tb = morvane::cadastro::makeChequesTable();
        tb->setFilePath(Pasta());
        tb->open();
        auto dev = morvane::cadastro::makeDevolucoesTable();
        dev->setFilePath(Pasta());
        dev->open();
        morvane::cadastro::RegistraDevolucao(*tb, *dev, {banda.toStdString(), motivo, dia, ""});
    }
    void Valida(const QString& emitente, const QString& banda) {
        // The steps follow the focus order of the page: value, Enter twice to reach the issuer,
        // Enter again to reach the band, and a last Enter to submit it.
        W("eValor")->setFocus();
        Digitar(QStringLiteral("5"));
        Enter();
        Enter();
        // The issuer of the previous cheque may still be there. Selecting it lets typing replace
        // it, and an empty issuer needs the Delete key because typing nothing would leave the old
        // name.
        W<QLineEdit>("edEmitente")->selectAll();
        if (emitente.isEmpty())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        else
            Digitar(emitente);
        Enter();
        Digitar(banda);
        Enter();
    }
};

TEST_F(DevolucoesJanelaTest, TheValidationPageWarnsOfTheAccountAndFillsAnEmptyIssuer) {
    Registra(ChequeDaMesmaConta(101), "JOANA SILVA", year(2026) / 4 / 1);
    Registra(ChequeDaMesmaConta(102), "MARIA SOUZA", year(2026) / 4 / 2);
    Devolve(ChequeDaMesmaConta(101), "11", year(2026) / 4 / 10);
    Devolve(ChequeDaMesmaConta(102), "12", year(2026) / 5 / 3);
    AbrirEm(pasta_.path());
    Escolher("cbGravarDireto", NAO); // the cheque waits on the button: the page is looked at first

    Valida(QString(), ChequeDaMesmaConta(103));
    QLabel* aviso = W<QLabel>("lblDevolvidos");
    EXPECT_TRUE(aviso->isVisible());
    // The newest return comes first: reason 12 of 3 May stands before reason 11 of 10 April,
    // although 11 was recorded earlier.
    EXPECT_EQ(aviso->text(),
              QStringLiteral("Atenção: 2 cheques desta conta voltaram (motivo 12 em 03/05/2026, "
                             "motivo 11 em 10/04/2026)"));
    EXPECT_EQ(aviso->palette().color(QPalette::WindowText), QColor(Qt::red).toRgb()) << "in red";
    EXPECT_EQ(Texto("edEmitente"), QStringLiteral("MARIA SOUZA")) << "the last name recorded for the account";
    EXPECT_EQ(W<QLabel>("lblNomeDoBanco")->text(), QStringLiteral("Banco 001: BCO DO BRASIL S.A."));

    // What the clerk typed stays.
    Valida(QStringLiteral("OUTRA PESSOA"), ChequeDaMesmaConta(104));
    EXPECT_EQ(Texto("edEmitente"), QStringLiteral("OUTRA PESSOA"));
    EXPECT_TRUE(aviso->isVisible());
}

// With a central server, the account's returns at the other offices come into the same warning when the
// central answers, each with its office.
TEST_F(DevolucoesJanelaTest, TheWarningTakesInTheOtherOfficesReturnsWhenTheCentralAnswers) {
    // The server is shared, so the test takes a new database of its own.
    auto& servidor = morvane::central::teste::ServidorPostgres::Unico();
    ASSERT_TRUE(servidor.ok()) << servidor.falha();
    const std::string banco = servidor.novoBanco();
    {
        // Prepara has to run before the INSERT below, which writes to morvane.devolucoes.
        morvane::central::Conexao conexao(servidor.conexao(banco), 5000);
        morvane::central::Prepara(conexao);
    }
    // Band 201 is never put in the local register, so a warning that names Norte can only have
    // come from the central.
    const std::string deNorte = ChequeDaMesmaConta(201).toStdString();
    servidor.sql(banco,
                 "INSERT INTO morvane.devolucoes (filial, linha, digitos, cmc7, banco, agencia, conta, "
                 "devolucao, motivo, situacao, obs, hash) VALUES ('Norte', 1, '" +
                     morvane::central::DigitosDaBanda(deNorte) + "', '" + deNorte +
                     "', '001', '2345', '0000012345', '2026-05-03', '12', 'A', '', 1)");
    // The settings of a new window (the date typed too), and the central.
    std::ofstream(Pasta() + "MORVANE.INI")
        << "[CONFIG]\nDIGITARVENCTO=0\nGRAVARDIRETO=0\n[CENTRAL]\nFILIAL=Centro\nCONEXAO="
        << servidor.conexao(banco) << "\n";
    Registra(ChequeDaMesmaConta(101), "JOANA SILVA", year(2026) / 4 / 1);
    Devolve(ChequeDaMesmaConta(101), "11", year(2026) / 4 / 10);
    // The window opens last, with the settings and the local rows already on disk.
    AbrirEm(pasta_.path());
    Escolher("cbGravarDireto", NAO);

    Valida(QString(), ChequeDaMesmaConta(103));
    QLabel* aviso = W<QLabel>("lblDevolvidos");
    // The answer arrives after the cheque is typed, so the event loop runs for up to 5 seconds,
    // reading the label again until the office appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aviso->text().contains(QStringLiteral("Norte")); }, 5000))
        << aviso->text().toStdString();
    // One local return plus one from Norte make 2, merged by date; only the other office's entry
    // names its office.
    EXPECT_EQ(aviso->text(),
              QStringLiteral("Atenção: 2 cheques desta conta voltaram (motivo 12 em 03/05/2026 "
                             "na filial Norte, motivo 11 em 10/04/2026)"));
    EXPECT_TRUE(aviso->isVisible());
}

TEST_F(DevolucoesJanelaTest, DevolverMarksTheRowAndTheCountFollows) {
    Registra(ChequeDaMesmaConta(101), "JOANA SILVA", year(2026) / 4 / 1);
    Registra(ChequeDaMesmaConta(102), "MARIA SOUZA", year(2026) / 4 / 2);
    TfCaptura& j = AbrirEm(pasta_.path());
    W<QTabWidget>("PageControl1")->setCurrentIndex(1);
    // Makes the second cheque the current row, the one the button is expected to act on.
    ASSERT_TRUE(j.TabelaCheques().locate("CMC7", ChequeDaMesmaConta(102).toStdString()));
    // Scheduled before the click because the modal dialog holds click() until it closes; the timer
    // fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* dialogo = qobject_cast<DialogoDevolucao*>(QApplication::activeModalWidget());
        ASSERT_NE(dialogo, nullptr);
        dialogo->cbMotivo->setCurrentIndex(dialogo->cbMotivo->findData(QStringLiteral("12")));
        dialogo->edObs->setText(QStringLiteral("falar com o gerente"));
        dialogo->accept();
    });
    EXPECT_EQ(W<QPushButton>("btDevolver")->text(), QStringLiteral("Devolver"));
    EXPECT_EQ(W<QPushButton>("btDevolver")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Q));
    W<QPushButton>("btDevolver")->click();
    EXPECT_TRUE(caixas_.caixas.empty());
    auto dev = morvane::cadastro::DevolucoesParaLer(j.TabelaCheques());
    const auto todas = morvane::cadastro::TodasAsDevolucoes(*dev);
    ASSERT_EQ(todas.size(), 1u);
    EXPECT_EQ(todas[0].motivo, "12");
    EXPECT_EQ(todas[0].obs, "falar com o gerente");
    // One returned cheque of value 10; the other row, not returned, adds nothing.
    EXPECT_EQ(W<QLabel>("lblDevolvidosEmAberto")->text(), QStringLiteral("1 devolvido em aberto, R$ 10,00"));

    // The returned row carries the sign in its header, the other none; the 13 columns stay.
    ModeloTabela* modelo = W<GradeDados>("DBGrid2")->modelo();
    EXPECT_EQ(modelo->columnCount(), 13);
    QApplication::processEvents();
    int marcadas = 0;
    for (int linha = 0; linha < modelo->rowCount(); ++linha) {
        modelo->data(modelo->index(linha, 0)); // as painting reads it
        // Column 0 shows the band, which identifies the row whatever the order of the grid.
        const bool devolvida = modelo->data(modelo->index(linha, 0)).toString() == ChequeDaMesmaConta(102);
        EXPECT_EQ(modelo->data(modelo->index(linha, 1), Qt::BackgroundRole).isValid(), devolvida) << linha;
        marcadas += devolvida;
    }
    // Without this total the loop would also pass on an empty grid.
    EXPECT_EQ(marcadas, 1);

    // A second return of the same open cheque is refused with the reason.
    QTimer::singleShot(0, [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->accept(); });
    // The current row is still cheque 102. Its dialog is accepted unchanged, and the refusal is
    // the first message box of the test, since the first return raised none.
    W<QPushButton>("btDevolver")->click();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_TRUE(caixas_.caixas[0].texto.contains(QStringLiteral("já está devolvido")))
        << caixas_.caixas[0].texto.toStdString();
}

} // namespace
