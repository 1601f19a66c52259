// The clerk's road of one cheque through the real window and the real tables: value, date
// and issuer, the band, its upper line with the bank rules of Bancos.dbf, and the row the
// Next button writes into Cheques.dbf, read back by a table of its own.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <vector>

#include "app/Captura.h"
#include "cadastro/Tables.h"
#include "cmc7/CMC7Lib.h"
#include "controls/DataEdit.h"
#include "controls/ValorEdit.h"
#include "data/Dataset.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"
#include "tests/support/TextosDaJanela.h"
#include "tests/support/TravaDeOutraCopia.h"

namespace {

using morvane::data::Dataset;

// A valid band of another cheque: the cheque number's last three digits are `i`, the check digits
// searched for.
QString OutroCheque(int i) {
    QString b = BandaValida;
    const QString numero = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    for (int k = 0; k < 3; ++k)
        b[16 + k] = numero[k];
    for (int n = 0; n < 1000; ++n) {
        b[8] = QChar(u'0' + n / 100);
        b[19] = QChar(u'0' + n / 10 % 10);
        b[32] = QChar(u'0' + n % 10);
        if (morvane::ValidaCMC7(b.toStdString())) return b;
    }
    return QString();
}

// The band's digits alone, as typed under the manual mask.
const QString DigitosDaBanda = QStringLiteral("001234510180001235500000123455");

std::string Hoje() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

// A bank-rules row as the banks page would write it.
struct Regra {
    const char* banco;
    const char* razao;
    const char* dv;
};

} // namespace

// The window on a fresh data folder, shown and active, with message boxes recorded.
class GravacaoTest : public JanelaNaTela {
protected:
    void SetUp() override { NovaPasta(); }
    void TearDown() override {
        janela_.reset();
        if (montada_) ::umount2(QFile::encodeName(pasta_->path()).constData(), MNT_DETACH);
    }

    // Puts a small file system of its own over the data folder; false where mounting is not
    // permitted.
    bool PastaPequena() {
        montada_ =
            ::mount("tmpfs", QFile::encodeName(pasta_->path()).constData(), "tmpfs", 0, "size=64k") == 0;
        return montada_;
    }

    // Cases of a table each start in a folder of their own, without the window of the last.
    void NovaPasta() {
        janela_.reset();
        pasta_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(pasta_->isValid());
    }

    TfCaptura& Abrir() { return AbrirEm(pasta_->path()); }

    std::string Pasta() const { return QFile::encodeName(pasta_->path()).toStdString() + '/'; }
    QString Arquivo(const char* nome) const { return pasta_->filePath(QLatin1String(nome)); }

    // Writes rows into Bancos.dbf (created when missing) before the window starts.
    void GravarRegras(std::initializer_list<Regra> regras) {
        auto tb = morvane::cadastro::makeBancosTable();
        tb->setFilePath(Pasta());
        tb->open();
        for (const Regra& r : regras) {
            tb->insert();
            tb->fieldByName(morvane::cadastro::bancos::BANCO).setAsString(r.banco);
            tb->fieldByName(morvane::cadastro::bancos::RAZAO).setAsString(r.razao);
            tb->fieldByName(morvane::cadastro::bancos::DV).setAsString(r.dv);
            tb->post();
        }
        tb->close();
    }

    // Every live row of Cheques.dbf, field name -> text, read by a table of its own with one
    // field object per field of the file, in the file's order.
    std::vector<std::map<std::string, std::string>> Registro(std::vector<std::string>* campos = nullptr) {
        std::vector<std::map<std::string, std::string>> linhas;
        if (!QFile::exists(Arquivo("Cheques.dbf"))) return linhas;
        Dataset tb("leitura");
        tb.setOpenMode(morvane::data::OpenMode::ReadWriteIfAllowed); // the folder may be read-only
        tb.setFilePath(Pasta());
        tb.setTableName(morvane::cadastro::cheques::kTableName);
        tb.open();
        if (campos) {
            campos->clear();
            for (int i = 0; i < tb.fieldCount(); ++i)
                campos->push_back(tb.field(i).fieldName());
        }
        for (tb.first(); !tb.eof(); tb.next()) {
            std::map<std::string, std::string> linha;
            for (int i = 0; i < tb.fieldCount(); ++i)
                linha[tb.field(i).fieldName()] = tb.field(i).asString();
            linhas.push_back(std::move(linha));
        }
        return linhas;
    }

    QString Status() { return W<QLabel>("lblStatus")->text(); }

    // The clerk's road from the value field: value, deposit date and issuer typed, Enter
    // through them into the band field, the band typed and left with Enter.
    void Percorrer(const QString& valor, const QString& deposito, const QString& emitente,
                   const QString& banda) {
        W("eValor")->setFocus();
        W<morvane::ValorEdit>("eValor")->selectAll();
        Digitar(valor);
        Enter();
        EXPECT_EQ(Foco(), QStringLiteral("eDeposito"));
        Digitar(deposito);
        Enter();
        EXPECT_EQ(Foco(), QStringLiteral("edEmitente"));
        W<QLineEdit>("edEmitente")->selectAll();
        Digitar(emitente);
        Enter();
        EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
        Digitar(banda);
        Enter();
    }

    std::unique_ptr<QTemporaryDir> pasta_;
    bool montada_ = false;
    MensageiroFalso caixas_;
};

namespace {

TEST_F(GravacaoTest, StartInAnEmptyFolderCreatesBothTablesAndTheRegisterIndex) {
    TfCaptura& j = Abrir();
    EXPECT_TRUE(caixas_.caixas.empty());
    for (const char* nome : {"Bancos.dbf", "Cheques.dbf", "Cheques.mdx"})
        EXPECT_TRUE(QFile::exists(Arquivo(nome))) << nome;
    EXPECT_TRUE(j.TabelaCheques().active());
    EXPECT_TRUE(j.TabelaBancos().active());
    EXPECT_EQ(j.TabelaCheques().filePath(), Pasta());
    EXPECT_EQ(j.TabelaBancos().filePath(), Pasta());
    EXPECT_EQ(j.TabelaCheques().indexName(), "DEPOSITO");
    EXPECT_TRUE(j.TabelaCheques().isEmpty());
    for (const char* tag : {"INCLUSAO", "BANCO", "VALOR", "DEPOSITO"}) {
        j.TabelaCheques().setIndexName(tag);
        EXPECT_EQ(j.TabelaCheques().indexName(), tag) << "the index holds the tag";
    }

    // The recording choice opens and closes the register; closing the window closes both.
    Escolher("cbGravar", NAO);
    EXPECT_FALSE(j.TabelaCheques().active());
    EXPECT_TRUE(j.TabelaBancos().active());
    Escolher("cbGravar", SIM);
    EXPECT_TRUE(j.TabelaCheques().active());
    j.close();
    EXPECT_FALSE(j.TabelaCheques().active());
    EXPECT_FALSE(j.TabelaBancos().active());
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GravacaoTest, WholeRoadRecordsTheChequeOnceOnReachingTheButton) {
    GravarRegras({{"001", "77", "N"}});
    TfCaptura& j = Abrir();
    QSignalSpy cliques(W<QPushButton>("btProximo"), &QPushButton::clicked);
    std::vector<morvane::data::DatasetEvent> avisos;
    const int inscricao =
        j.TabelaCheques().subscribe([&](morvane::data::DatasetEvent e) { avisos.push_back(e); });

    Percorrer(QStringLiteral("1234,56"), QStringLiteral("15032024"), QStringLiteral("José Conceição"),
              BandaValida);

    // Leaving the band filled the upper line with the rule of bank 001 applied; entering the
    // button recorded at once and prepared the next cheque.
    EXPECT_EQ(Linha(), QStringLiteral("018 001 2345 8 7700012345 3 000123 6"));
    EXPECT_EQ(cliques.count(), 1) << "one recording, without a click of the clerk";
    EXPECT_TRUE(Texto("eCMC7").isEmpty());
    EXPECT_EQ(Status(), StatusGravado);
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    EXPECT_EQ(Texto("edEmitente"), QStringLiteral("José Conceição")) << "the issuer carries over";
    EXPECT_DOUBLE_EQ(W<morvane::ValorEdit>("eValor")->value(), 1234.56) << "the value carries over";
    EXPECT_TRUE(caixas_.caixas.empty());
    // The views bound to the register heard of the new row while the handler ran.
    EXPECT_NE(std::find(avisos.begin(), avisos.end(), morvane::data::DatasetEvent::DataChanged),
              avisos.end());
    j.TabelaCheques().unsubscribe(inscricao);

    std::vector<std::string> campos;
    const auto linhas = Registro(&campos);
    EXPECT_EQ(campos,
              (std::vector<std::string>{"CMC7", "COMP", "BANCO", "AGENCIA", "C1", "CONTA", "C2", "CHEQUE",
                                        "C3", "VALOR", "DEPOSITO", "INCLUSAO", "EMITENTE"}));
    ASSERT_EQ(linhas.size(), 1u);
    const std::map<std::string, std::string> esperada{
        {"CMC7", BandaValida.toStdString()},
        {"COMP", "018"},
        {"BANCO", "001"},
        {"AGENCIA", "2345"},
        {"C1", "8"},
        {"CONTA", "7700012345"},
        {"C2", "3"},
        {"CHEQUE", "000123"},
        {"C3", "6"},
        {"VALOR", "1234.56"},
        {"DEPOSITO", "15/03/2024"},
        {"INCLUSAO", Hoje()},
        {"EMITENTE", "José Conceição"},
    };
    EXPECT_EQ(linhas[0], esperada);
}

// Control characters never reach the register from the issuer field: a paste of several lines or
// cells keeps its words apart with one blank, a stray control is dropped, and what the field shows
// is what is recorded (the slip would otherwise drop them).
TEST_F(GravacaoTest, ControlCharactersPastedIntoTheIssuerAreNotKept) {
    Abrir();
    auto* emitente = W<QLineEdit>("edEmitente");
    const struct {
        QString colado, mostrado;
    } casos[] = {
        {QStringLiteral("Ana\tda\r\nSilva\n"), QStringLiteral("Ana da Silva")},
        {QStringLiteral("\x01Jo\u00E3o \x1B[1mX\x7F"), QStringLiteral("Jo\u00E3o [1mX")},
        {QStringLiteral("Maria\u0085Souza"), QStringLiteral("Maria Souza")}, // a C1 line break
    };
    for (const auto& c : casos) {
        emitente->setFocus();
        emitente->selectAll();
        QApplication::clipboard()->setText(c.colado);
        QTest::keyClick(emitente, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(emitente->text(), c.mostrado) << c.colado.toStdString();
    }
    emitente->selectAll();
    QApplication::clipboard()->setText(casos[0].colado);
    QTest::keyClick(emitente, Qt::Key_V, Qt::ControlModifier);
    Enter();
    ASSERT_EQ(Foco(), QStringLiteral("eCMC7"));
    Digitar(BandaValida);
    Enter();
    EXPECT_EQ(Status(), StatusGravado);
    EXPECT_TRUE(caixas_.caixas.empty());
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("EMITENTE"), "Ana da Silva");
}

// The clerk types only: the value field is entered by the program (at start-up and after each
// recording), the date and the issuer by Enter, and each new entry replaces the last one.
TEST_F(GravacaoTest, EachChequesValueDateAndIssuerAreTypedOverThePreviousOnes) {
    Abrir();
    ASSERT_EQ(Foco(), QStringLiteral("eValor"));
    const struct {
        QString valor, deposito, emitente, banda;
        const char *valorGravado, *depositoGravado;
    } cheques[] = {
        {"12", "05/03/2027", "Fulano de Tal", BandaValida, "12", "05/03/2027"},
        // Other cheques: a row each.
        {"50", "06032027", "Beltrano", OutroCheque(1), "50", "06/03/2027"},
        {"7,5", "1/4/2027", "Sicrano", OutroCheque(2), "7.5", "01/04/2027"},
    };
    for (const auto& c : cheques) {
        ASSERT_EQ(Foco(), QStringLiteral("eValor"));
        QTest::keyClicks(QApplication::focusWidget(), c.valor);
        Enter();
        ASSERT_EQ(Foco(), QStringLiteral("eDeposito"));
        QTest::keyClicks(QApplication::focusWidget(), c.deposito);
        Enter();
        ASSERT_EQ(Foco(), QStringLiteral("edEmitente"));
        QTest::keyClicks(QApplication::focusWidget(), c.emitente);
        Enter();
        ASSERT_EQ(Foco(), QStringLiteral("eCMC7"));
        QTest::keyClicks(QApplication::focusWidget(), c.banda);
        Enter();
        EXPECT_EQ(Status(), StatusGravado);
    }
    EXPECT_TRUE(caixas_.caixas.empty());
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), std::size(cheques));
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        EXPECT_EQ(linhas[i].at("VALOR"), cheques[i].valorGravado) << i;
        EXPECT_EQ(linhas[i].at("DEPOSITO"), cheques[i].depositoGravado) << i;
        EXPECT_EQ(linhas[i].at("EMITENTE"), cheques[i].emitente.toStdString()) << i;
    }
}

// A deposit date left half typed, or one the calendar does not have, is neither recorded as
// another date nor replaced by one: the field is not left, a note in Portuguese says why, and
// nothing is recorded until the date is whole.
TEST_F(GravacaoTest, AnImpossibleOrIncompleteDepositDateIsRefusedOnLeavingTheField) {
    Abrir();
    Escolher("cbGravarDireto", NAO);
    auto* deposito = W<morvane::DataEdit>("eDeposito");
    W("eValor")->setFocus();
    Digitar(QStringLiteral("10"));
    Enter();
    ASSERT_EQ(Foco(), QStringLiteral("eDeposito"));
    for (const char* digitado : {"31022027", "05/03/20"}) {
        SCOPED_TRACE(digitado);
        deposito->selectAll();
        Digitar(QString::fromLatin1(digitado));
        Enter();
        EXPECT_EQ(Foco(), QStringLiteral("eDeposito"));
        EXPECT_TRUE(deposito->Recusa().startsWith(QStringLiteral("Data ")));
        EXPECT_TRUE(deposito->Recusa().contains(deposito->displayText()));
    }
    // The button's accelerator records without leaving the field: the date is refused there too.
    W<QLineEdit>("eCMC7")->setText(BandaValida); // as a band left there
    W<QPushButton>("btProximo")->click();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas_.caixas[0].texto, QStringLiteral("'05/03/20__' is not a valid date."));
    EXPECT_TRUE(Registro().empty());
    EXPECT_EQ(Texto("eCMC7"), BandaValida) << "the band stays for another try";

    // The clerk completes the year and goes on.
    deposito->setCursorPosition(8);
    QTest::keyClicks(deposito, QStringLiteral("27"));
    Enter();
    EXPECT_EQ(Foco(), QStringLiteral("edEmitente"));
    W<QPushButton>("btProximo")->click();
    EXPECT_EQ(caixas_.caixas.size(), 1u);
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("DEPOSITO"), "05/03/2027");
    EXPECT_EQ(Status(), StatusGravado);
}

TEST_F(GravacaoTest, WithConfirmationNothingIsRecordedUntilTheButtonIsPressed) {
    const struct {
        const char* como;
        std::function<void(QPushButton*)> apertar;
    } casos[] = {
        {"click", [](QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }},
        {"Enter on the button", [](QPushButton*) { Enter(); }},
        {"space on the button", [](QPushButton* b) { QTest::keyClick(b, Qt::Key_Space); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.como);
        NovaPasta();
        Abrir();
        Escolher("cbGravarDireto", NAO);
        Percorrer(QStringLiteral("50"), QStringLiteral("01022024"), QStringLiteral("Fulano"), BandaValida);
        ASSERT_EQ(Foco(), QStringLiteral("btProximo"));
        EXPECT_EQ(Linha(), QStringLiteral("018 001 2345 8 0000012345 5 000123 6"));
        EXPECT_TRUE(Registro().empty());
        EXPECT_EQ(Texto("eCMC7"), BandaValida) << "the band waits for the button";
        EXPECT_EQ(Status(), StatusBandaValida);

        c.apertar(W<QPushButton>("btProximo"));
        const auto linhas = Registro();
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0].at("VALOR"), "50");
        EXPECT_EQ(linhas[0].at("DEPOSITO"), "01/02/2024");
        EXPECT_EQ(linhas[0].at("CONTA"), "0000012345");
        EXPECT_EQ(Status(), StatusGravado);
        EXPECT_EQ(Foco(), QStringLiteral("eValor"));
        EXPECT_TRUE(caixas_.caixas.empty());
    }
}

TEST_F(GravacaoTest, TheSameBandAgainUpdatesItsRowAnotherTextAddsOne) {
    TfCaptura& j = Abrir();
    Percorrer(QStringLiteral("10"), QStringLiteral("01012024"), QStringLiteral("Primeiro"), BandaValida);
    ASSERT_EQ(Registro().size(), 1u);
    Percorrer(QStringLiteral("20,5"), QStringLiteral("02012024"), QStringLiteral("Segundo"), BandaValida);
    auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u) << "the row of the same band text is written again";
    EXPECT_EQ(linhas[0].at("VALOR"), "20.5");
    EXPECT_EQ(linhas[0].at("DEPOSITO"), "02/01/2024");
    EXPECT_EQ(linhas[0].at("EMITENTE"), "Segundo");
    EXPECT_EQ(j.TabelaCheques().recordCount(), 1u);

    // The same cheque typed under the manual mask, its separators elsewhere, is the same cheque:
    // its row is updated and keeps the printed band.
    Escolher("cbLeitor", NAO);
    Percorrer(QStringLiteral("30"), QStringLiteral("03012024"), QStringLiteral("Terceiro"), DigitosDaBanda);
    EXPECT_EQ(W<QLabel>("lblRegistrado")->text().left(20), QStringLiteral("Cheque já registrado"));
    linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("CMC7"), BandaValida.toStdString());
    EXPECT_EQ(linhas[0].at("VALOR"), "30");
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GravacaoTest, BankRulesOfBancosDbfShapeTheLineAndTheRecordedAccount) {
    const struct {
        Regra regra;
        const char* linha;
    } casos[] = {
        // A blank prefix replaces nothing; the extra digit counts in C2 but is not shown.
        {{"001", "", "S"}, "018 001 2345 8 0000012345 2 000123 6"},
        {{"001", "77", "N"}, "018 001 2345 8 7700012345 3 000123 6"},
        // Blanks around the prefix are ignored; the extra digit "3" makes C2 "1".
        {{"001", "  77 ", "S"}, "018 001 2345 8 7700012345 1 000123 6"},
        {{"001", "77", "s"}, "018 001 2345 8 7700012345 3 000123 6"},
        // Codes that are not exactly the band's never match.
        {{"1", "77", "N"}, "018 001 2345 8 0000012345 5 000123 6"},
        {{" 001", "77", "N"}, "018 001 2345 8 0000012345 5 000123 6"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linha);
        NovaPasta();
        GravarRegras({c.regra});
        Abrir();
        Percorrer(QStringLiteral("1"), QStringLiteral("01012024"), QStringLiteral("x"), BandaValida);
        const QString linha = QString::fromLatin1(c.linha);
        EXPECT_EQ(Linha(), linha);
        const auto linhas = Registro();
        ASSERT_EQ(linhas.size(), 1u);
        const QStringList partes = linha.split(u' ');
        EXPECT_EQ(linhas[0].at("CONTA"), partes[4].toStdString());
        EXPECT_EQ(linhas[0].at("C2"), partes[5].toStdString());
    }
}

TEST_F(GravacaoTest, RecordedFieldsAreWhatTheControlsShowAtThatMoment) {
    Abrir();
    Escolher("cbGravarDireto", NAO);
    Percorrer(QStringLiteral("1,99"), QStringLiteral("31122023"), QStringLiteral("Antes"), BandaValida);
    ASSERT_EQ(Foco(), QStringLiteral("btProximo"));
    // The clerk corrects the branch on the paper's word and changes the issuer before pressing.
    QLineEdit* agencia = W<QLineEdit>("eAgencia");
    agencia->setFocus(Qt::MouseFocusReason);
    agencia->selectAll();
    Digitar(QStringLiteral("12"));
    W<QLineEdit>("edEmitente")->setFocus(Qt::MouseFocusReason);
    W<QLineEdit>("edEmitente")->selectAll();
    Digitar(QStringLiteral("Depois"));
    W<QPushButton>("btProximo")->click();

    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("AGENCIA"), "0012");
    EXPECT_EQ(linhas[0].at("C1"), Texto("eC1").toStdString());
    EXPECT_NE(linhas[0].at("C1"), "8") << "C1 was recomputed for the corrected branch";
    EXPECT_EQ(linhas[0].at("EMITENTE"), "Depois");
    EXPECT_EQ(linhas[0].at("VALOR"), "1.99");
    EXPECT_EQ(linhas[0].at("DEPOSITO"), "31/12/2023");
}

TEST_F(GravacaoTest, ADepositDateThatCannotBeTypedIsStillRecorded) {
    QFile ini(Arquivo("MORVANE.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[CONFIG]\r\nDIGITARVENCTO=1\r\nGRAVARDIRETO=0\r\n");
    ini.close();
    Abrir();
    ASSERT_FALSE(W("eDeposito")->isEnabled());
    W("eValor")->setFocus();
    W<morvane::ValorEdit>("eValor")->selectAll();
    Digitar(QStringLiteral("8"));
    Enter();
    ASSERT_EQ(Foco(), QStringLiteral("edEmitente"));
    Enter();
    Digitar(BandaValida);
    Enter();
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("DEPOSITO"), Hoje()) << "the date set at start-up";
    EXPECT_EQ(linhas[0].at("VALOR"), "8");
}

TEST_F(GravacaoTest, TheButtonsAcceleratorRecordsTheValueStillBeingTyped) {
    Abrir();
    Escolher("cbGravarDireto", NAO);
    Percorrer(QStringLiteral("10"), QStringLiteral("01012024"), QStringLiteral("x"), BandaValida);
    auto* valor = W<morvane::ValorEdit>("eValor");
    valor->setFocus(Qt::MouseFocusReason);
    valor->selectAll();
    Digitar(QStringLiteral("77,25"));
    QTest::keyClick(valor, Qt::Key_G, Qt::AltModifier);
    // The accelerator's click comes a moment later, as a pressed-and-released button.
    for (int i = 0; i < 100 && Status() != StatusGravado; ++i)
        QTest::qWait(10);
    ASSERT_EQ(Status(), StatusGravado);
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("VALOR"), "77.25");
}

// A band longer than the register's 36 characters could never be found again, so every reading
// would add a row: the cheque is refused with a box and the band stays for the clerk to see.
TEST_F(GravacaoTest, ALongBandIsJudgedOnItsFirst255CharactersAndRefusedByTheRegister) {
    Abrir();
    Escolher("cbGravarDireto", NAO);
    // A 31st digit past the 255th character does not count.
    const QString longa = BandaValida + QString(221, u' ') + QStringLiteral("7");
    ASSERT_EQ(longa.size(), 256);
    W("eCMC7")->setFocus();
    W<QLineEdit>("eCMC7")->setText(longa);
    Enter();
    ASSERT_EQ(Foco(), QStringLiteral("btProximo"));
    EXPECT_EQ(Linha(), QStringLiteral("018 001 2345 8 0000012345 5 000123 6"));
    W<QPushButton>("btProximo")->click();
    EXPECT_TRUE(Registro().empty());
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas_.caixas[0].texto,
              QStringLiteral("Cheque não gravado: a banda tem 256 caracteres; cabem 36."));
    EXPECT_EQ(Texto("eCMC7"), longa);

    // Trailing blanks are what the register never gives back: dropped, the cheque is recorded.
    caixas_.caixas.clear();
    W("eCMC7")->setFocus();
    W<QLineEdit>("eCMC7")->setText(BandaValida + QStringLiteral("   "));
    Enter();
    W<QPushButton>("btProximo")->click();
    EXPECT_TRUE(caixas_.caixas.empty());
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("CMC7"), BandaValida.toStdString());
    EXPECT_EQ(Status(), StatusGravado);
}

TEST_F(GravacaoTest, RecordingOffWritesNothingAndGoesBackToTheBand) {
    TfCaptura& j = Abrir();
    Escolher("cbGravar", NAO);
    EXPECT_FALSE(j.TabelaCheques().active());
    W("eCMC7")->setFocus();
    Digitar(BandaValida);
    Enter();
    // With recording off, the button still passes the cheque over on entering.
    EXPECT_EQ(Status(), StatusGravado);
    EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
    EXPECT_TRUE(Texto("eCMC7").isEmpty());
    EXPECT_TRUE(Registro().empty());
    EXPECT_FALSE(j.TabelaCheques().active());
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GravacaoTest, FirstStartWithRecordingOffCreatesNoRegister) {
    QFile ini(Arquivo("MORVANE.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[CONFIG]\r\nGRAVAR=1\r\nGRAVARDIRETO=0\r\n");
    ini.close();
    TfCaptura& j = Abrir();
    ASSERT_EQ(W<QComboBox>("cbGravar")->currentIndex(), NAO);
    EXPECT_FALSE(QFile::exists(Arquivo("Cheques.dbf")));
    EXPECT_TRUE(QFile::exists(Arquivo("Bancos.dbf")));
    EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
    W("eCMC7")->setFocus();
    Digitar(BandaValida);
    Enter();
    EXPECT_EQ(Status(), StatusGravado);
    EXPECT_FALSE(QFile::exists(Arquivo("Cheques.dbf"))) << "recording off writes nothing";

    Escolher("cbGravar", SIM);
    EXPECT_TRUE(j.TabelaCheques().active());
    EXPECT_TRUE(QFile::exists(Arquivo("Cheques.dbf")));
    EXPECT_TRUE(QFile::exists(Arquivo("Cheques.mdx")));
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GravacaoTest, InvalidBandIsPassedOverWithoutWriting) {
    QString digitoTrocado = BandaValida;
    digitoTrocado[8] = u'2';
    const QString casos[] = {digitoTrocado, BandaValida.left(32), BandaValida + QStringLiteral("1"),
                             QStringLiteral("cheque")};
    Abrir();
    Escolher("cbGravarDireto", NAO);
    for (const QString& banda : casos) {
        SCOPED_TRACE(banda.toStdString());
        // A band that arrives while another control has the focus is never left, so it
        // reaches the button unjudged (as a serial reader's band does).
        W("edEmitente")->setFocus();
        W<QLineEdit>("eCMC7")->setText(banda);
        W<QPushButton>("btProximo")->click();
        EXPECT_TRUE(Registro().empty());
        EXPECT_TRUE(Texto("eCMC7").isEmpty());
        EXPECT_EQ(Status(), StatusGravado);
        EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    }
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(GravacaoTest, ARegisterThatCannotBeOpenedIsReportedAndEachRecordingSaysSo) {
    const struct {
        const char* caso;
        std::function<void(const QString&)> preparar;
        QString erroNoInicio;
    } casos[] = {
        {"garbage",
         [](const QString& arquivo) {
             QFile f(arquivo);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("isto não é uma tabela\n");
         },
         QStringLiteral("Invalid DBF file.")},
        {"folder", [](const QString& arquivo) { ASSERT_TRUE(QDir().mkdir(arquivo)); },
         QStringLiteral("Cannot open file \"%1\". ")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        NovaPasta();
        caixas_.caixas.clear();
        GravarRegras({{"001", "77", "N"}});
        c.preparar(Arquivo("Cheques.dbf"));
        TfCaptura& j = Abrir();

        // The failed opening did not end the start-up: the bank rules are open and shape the line.
        ASSERT_EQ(caixas_.caixas.size(), 1u);
        EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
        const QString esperado =
            c.erroNoInicio.contains(u'%')
                ? c.erroNoInicio.arg(QDir(pasta_->path()).absoluteFilePath("Cheques.dbf"))
                : c.erroNoInicio;
        EXPECT_TRUE(caixas_.caixas[0].texto.startsWith(esperado)) << caixas_.caixas[0].texto.toStdString();
        EXPECT_FALSE(j.TabelaCheques().active());
        EXPECT_TRUE(j.TabelaBancos().active());

        caixas_.caixas.clear();
        Percorrer(QStringLiteral("5"), QStringLiteral("01012024"), QStringLiteral("x"), BandaValida);
        EXPECT_EQ(Linha(), QStringLiteral("018 001 2345 8 7700012345 3 000123 6"));
        ASSERT_EQ(caixas_.caixas.size(), 1u);
        EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
        EXPECT_EQ(caixas_.caixas[0].texto,
                  QStringLiteral("O cadastro de cheques %1 não está aberto: o cheque não foi gravado.")
                      .arg(QDir(pasta_->path()).absoluteFilePath("Cheques.dbf")));
        EXPECT_EQ(Texto("eCMC7"), BandaValida) << "the band stays for another try";
        EXPECT_EQ(Status(), StatusBandaValida) << "not empty: the band is in the field";
        EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
        j.close();
    }
}

// A register on a medium that may only be read (a write-protected stick, a CD): it opens for
// browsing, the bank rules still correct the line, the clerk is told once at start-up and sees a
// sign in the status bar, and each recording says plainly that nothing was written.
TEST_F(GravacaoTest, ARegisterOnAReadOnlyMediumIsOpenedButNothingIsRecorded) {
    if (!PastaPequena()) GTEST_SKIP() << "cannot mount a tmpfs here";
    GravarRegras({{"001", "77", "N"}});
    Abrir();
    Percorrer(QStringLiteral("10"), QStringLiteral("01012024"), QStringLiteral("x"), BandaValida);
    ASSERT_EQ(Registro().size(), 1u);
    janela_.reset();
    if (::mount(nullptr, QFile::encodeName(pasta_->path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                nullptr) != 0)
        GTEST_SKIP() << "cannot make the file system read-only here";
    caixas_.caixas.clear();

    TfCaptura& j = Abrir();
    const QString cheques = QDir(pasta_->path()).absoluteFilePath("Cheques.dbf");
    const QString aviso =
        QStringLiteral("O cadastro de cheques %1 está somente para leitura: os cheques não serão gravados.")
            .arg(cheques);
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Mensagem);
    EXPECT_EQ(caixas_.caixas[0].texto, aviso);
    EXPECT_TRUE(j.TabelaCheques().active());
    EXPECT_TRUE(j.TabelaCheques().readOnly());
    EXPECT_FALSE(j.TabelaCheques().isEmpty());
    EXPECT_TRUE(j.TabelaBancos().active());
    EXPECT_TRUE(W("pnlStatusCadastro")->isVisible());
    EXPECT_EQ(W<QPushButton>("btProximo")->text(), QStringLiteral("Gravar"));

    caixas_.caixas.clear();
    Percorrer(QStringLiteral("20"), QStringLiteral("02022024"), QStringLiteral("y"), BandaValida);
    EXPECT_EQ(Linha(), QStringLiteral("018 001 2345 8 7700012345 3 000123 6"));
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas_.caixas[0].texto,
              QStringLiteral("O cadastro de cheques %1 está somente para leitura: o cheque não foi gravado.")
                  .arg(cheques));
    EXPECT_EQ(Texto("eCMC7"), BandaValida) << "the band stays";
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("VALOR"), "10");

    // The sign follows the register: gone with recording off, back (and told again) with it on.
    caixas_.caixas.clear();
    Escolher("cbGravar", NAO);
    EXPECT_FALSE(j.TabelaCheques().active());
    EXPECT_FALSE(W("pnlStatusCadastro")->isVisibleTo(W("tbsCapturar")));
    EXPECT_TRUE(caixas_.caixas.empty());
    Escolher("cbGravar", SIM);
    EXPECT_TRUE(W("pnlStatusCadastro")->isVisibleTo(W("tbsCapturar")));
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].texto, aviso);
    j.close();
}

TEST_F(GravacaoTest, ARowLockedByAnotherProgramKeepsTheBandUntilItIsFree) {
    Abrir();
    Escolher("cbGravarDireto", NAO);
    Percorrer(QStringLiteral("10"), QStringLiteral("01012024"), QStringLiteral("x"), BandaValida);
    W<QPushButton>("btProximo")->click();
    ASSERT_EQ(Registro().size(), 1u);

    // Another program edits the row of that band.
    auto outro = morvane::cadastro::makeChequesTable();
    outro->setFilePath(Pasta());
    outro->open();
    ASSERT_TRUE(outro->locate("CMC7", BandaValida.toStdString()));
    outro->edit();

    // A mistyped band first, so the status shows something a reset would change.
    QString ruim = BandaValida;
    ruim[8] = u'2';
    Percorrer(QStringLiteral("20"), QStringLiteral("01012024"), QStringLiteral("x"), ruim);
    ASSERT_EQ(Status(), StatusInvalida);
    Digitar(BandaValida);
    Enter();
    ASSERT_EQ(Foco(), QStringLiteral("btProximo"));
    W<QPushButton>("btProximo")->click();
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas_.caixas[0].texto, QStringLiteral("Record locked."));
    EXPECT_EQ(Texto("eCMC7"), BandaValida);
    EXPECT_EQ(Status(), StatusBandaValida)
        << "the band stays unrecorded: the status says neither invalid nor empty";
    EXPECT_EQ(Registro().at(0).at("VALOR"), "10");

    // Once the other program lets go, pressing again records.
    outro->cancel();
    W<QPushButton>("btProximo")->setFocus();
    Enter();
    EXPECT_EQ(caixas_.caixas.size(), 1u);
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].at("VALOR"), "20");
    EXPECT_EQ(Status(), StatusGravado);
}

// Another copy holds the look-up file's lock: while the recording waits the window is painted and its
// events handled (a timer fires), the status line says what it waits for, and after the bound (set short
// here) the cheque stays in the fields with an error naming the file; the clerk's status comes back.
TEST_F(GravacaoTest, ALockOfAnotherCopyIsWaitedForWithTheWindowSayingSo) {
    TfCaptura& j = Abrir();
    Escolher("cbGravarDireto", NAO);
    Percorrer(QStringLiteral("10"), QStringLiteral("01012024"), QStringLiteral("x"), BandaValida);
    W<QPushButton>("btProximo")->click();
    ASSERT_EQ(Registro().size(), 1u);
    ASSERT_TRUE(QFile::exists(Arquivo("Cheques.CMC7.lookup")));

    const QString outro = OutroCheque(7);
    Percorrer(QStringLiteral("20"), QStringLiteral("01012024"), QStringLiteral("x"), outro);
    ASSERT_EQ(Foco(), QStringLiteral("btProximo"));
    const QString statusAntes = j.TextoPainel(1);
    const std::string consulta = QFileInfo(Arquivo("Cheques.CMC7.lookup")).canonicalFilePath().toStdString();
    ::setenv("MORVANE_ESPERA_TRAVA_MS", "1500", 1);
    QString duranteAEspera;
    {
        const morvane::data::testing::TravaDeOutraCopia trava(consulta, 0);
        QTimer::singleShot(1300, [&] { duranteAEspera = j.TextoPainel(1); });
        W<QPushButton>("btProximo")->click();
    }
    ::unsetenv("MORVANE_ESPERA_TRAVA_MS");
    EXPECT_EQ(duranteAEspera.toStdString(), "Esperando outra cópia do Morvane liberar " + consulta + "…");
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas_.caixas[0].texto.toStdString(),
              "Outra cópia do Morvane não liberou " + consulta + " em 1,5 s: o cheque não foi gravado.");
    EXPECT_EQ(Texto("eCMC7"), outro);
    EXPECT_EQ(j.TextoPainel(1), statusAntes);
    EXPECT_EQ(Registro().size(), 1u);

    // Let go, the same press records.
    W<QPushButton>("btProximo")->setFocus();
    Enter();
    EXPECT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(Registro().size(), 2u);
}

// A link in place of the band's look-up file: the window says so once, records by reading the rows,
// and leaves the file the link names as it was.
TEST_F(GravacaoTest, ALinkInPlaceOfTheLookUpFileIsSaidOnceAndNeverFollowed) {
    QTemporaryDir fora;
    const QString doUsuario = fora.filePath(QStringLiteral("carta.txt"));
    {
        QFile f(doUsuario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Querida Ana");
    }
    ASSERT_TRUE(QFile::link(doUsuario, Arquivo("Cheques.CMC7.lookup")));
    Abrir();
    Escolher("cbGravarDireto", NAO);
    for (int i = 1; i <= 2; ++i) {
        Percorrer(QStringLiteral("10"), QStringLiteral("01012024"), QStringLiteral("x"), OutroCheque(i));
        W<QPushButton>("btProximo")->click();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(Registro().size(), 2u);
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Informacao);
    EXPECT_EQ(caixas_.caixas[0].texto.toStdString(),
              Pasta() + "Cheques.CMC7.lookup não é um arquivo comum (um atalho?): não é lido nem escrito; as "
                        "gravações leem as linhas.");
    QFile f(doUsuario);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Querida Ana"));
}

TEST_F(GravacaoTest, AFullDiskKeepsTheBandAndLeavesNoHalfRow) {
    if (!PastaPequena()) GTEST_SKIP() << "cannot mount a tmpfs here";
    Abrir();
    Escolher("cbGravarDireto", NAO);
    {
        QFile enchimento(Arquivo("enchimento"));
        ASSERT_TRUE(enchimento.open(QIODevice::WriteOnly));
        const QByteArray bloco(4096, 'x');
        while (enchimento.write(bloco) == bloco.size() && enchimento.flush()) {
        }
    }
    // Each cheque of its own is a new row (its number changed, its check digits searched for),
    // until the disk has no room for one.
    const auto banda = OutroCheque;
    int gravadas = 0;
    while (gravadas < 676 && caixas_.caixas.empty()) {
        W("edEmitente")->setFocus();
        W<QLineEdit>("eCMC7")->setText(banda(gravadas));
        W<QPushButton>("btProximo")->click();
        if (caixas_.caixas.empty()) ++gravadas;
    }
    ASSERT_EQ(caixas_.caixas.size(), 1u) << "the disk never filled";
    const QString& erro = caixas_.caixas[0].texto;
    EXPECT_TRUE(erro == QStringLiteral("Error while writing occurred. (Disk full?)") ||
                erro ==
                    QStringLiteral("Error while writing occurred; indexes probably corrupted. (Disk full?)"))
        << erro.toStdString();
    EXPECT_EQ(Texto("eCMC7"), banda(gravadas)) << "the band stays for another try";
    EXPECT_EQ(Foco(), QStringLiteral("edEmitente")) << "the window was not reset";
    EXPECT_EQ(Registro().size(), static_cast<size_t>(gravadas));

    // Room again: pressing once more records that cheque, once.
    ASSERT_TRUE(QFile::remove(Arquivo("enchimento")));
    W<QPushButton>("btProximo")->click();
    EXPECT_EQ(caixas_.caixas.size(), 1u);
    const auto linhas = Registro();
    ASSERT_EQ(linhas.size(), static_cast<size_t>(gravadas + 1));
    EXPECT_EQ(linhas.back().at("CMC7"), banda(gravadas).toStdString());
    EXPECT_EQ(Status(), StatusGravado);
}

TEST_F(GravacaoTest, TheControlsGoBeforeTheTablesTheyShow) {
    TfCaptura& j = Abrir();
    // The register's listeners go with the table: this one marks when that happens.
    struct Marca {
        explicit Marca(std::shared_ptr<bool> v) : viva(std::move(v)) {}
        ~Marca() { *viva = false; }
        std::shared_ptr<bool> viva;
    };
    auto tabelaViva = std::make_shared<bool>(true);
    auto marca = std::make_shared<Marca>(tabelaViva);
    j.TabelaCheques().subscribe([marca](morvane::data::DatasetEvent) {});
    marca.reset();
    ASSERT_TRUE(*tabelaViva);
    // Stands in for the register grid, which lets go of the table when destroyed.
    struct Grade : QWidget {
        Grade(QWidget* pai, std::shared_ptr<bool> tabela, bool* vista)
            : QWidget(pai), tabela_(tabela), vista_(vista) {}
        ~Grade() override { *vista_ = *tabela_; }
        std::shared_ptr<bool> tabela_;
        bool* vista_;
    };
    bool vistaPelaGrade = false;
    new Grade(W("tbsCheques"), tabelaViva, &vistaPelaGrade);
    janela_.reset();
    EXPECT_FALSE(*tabelaViva);
    EXPECT_TRUE(vistaPelaGrade) << "the table was gone before the grid";
}

TEST_F(GravacaoTest, TheButtonRecordsOnlyWhenEnteredNotWhenItKeepsTheFocus) {
    TfCaptura& j = Abrir();
    Escolher("cbGravarDireto", NAO);
    Percorrer(QStringLiteral("10"), QStringLiteral("01012024"), QStringLiteral("x"), BandaValida);
    ASSERT_EQ(Foco(), QStringLiteral("btProximo"));
    Escolher("cbGravarDireto", SIM);
    // Focus given to the button that already has it, and the window losing and regaining
    // the activation, are no entering.
    W("btProximo")->setFocus();
    QWidget outra;
    outra.show();
    outra.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&outra));
    j.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&j));
    EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
    EXPECT_TRUE(Registro().empty());
    EXPECT_EQ(Texto("eCMC7"), BandaValida);

    // Entering it again records at once.
    W("edEmitente")->setFocus();
    W("btProximo")->setFocus();
    EXPECT_EQ(Registro().size(), 1u);
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
}

} // namespace
