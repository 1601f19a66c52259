#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/Captura.h"
#include "app/ajuda/Ajuda.h"
#include "app/ajuda/JanelaAjuda.h"
#include "cadastro/BandaJulgada.h"
#include "cmc7/CMC7Lib.h"
#include "controls/DataEdit.h"
#include "controls/ValorEdit.h"
#include "data/Dataset.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"
#include "tests/support/TextosDaJanela.h"
#include "tests/support/UrlRecorder.h"

namespace {

// A window whose bank-rules lookup fails, as a table in use by another program would.
class CapturaComTabelaEmUso : public TfCaptura {
public:
    // falha_ is set after the base constructor has run, and a lookup made during that constructor
    // would still reach the version of TfCaptura. The failure can therefore strike only once the
    // window is built.
    CapturaComTabelaEmUso(const QString& pasta, std::function<void()> falha)
        : TfCaptura(pasta), falha_(std::move(falha)) {}

protected:
    // The function given is expected to throw, so the empty result is reached only when it returns
    // normally. It runs on each lookup, which lets a test meet the same failure twice.
    std::optional<morvane::RegraBanco> RegraDoBanco(const std::string&) override {
        falha_();
        return std::nullopt;
    }

private:
    std::function<void()> falha_;
};

// A window that counts how often a band is judged and looked up in the register.
class CapturaQueConta : public TfCaptura {
public:
    using TfCaptura::TfCaptura;
    int julgadas = 0;
    int procuradas = 0;

protected:
    morvane::cadastro::BandaJulgada JulgarBanda(const std::string& banda) override {
        ++julgadas;
        return TfCaptura::JulgarBanda(banda);
    }
    morvane::cadastro::ChequeNoRegistro
    ProcurarNoRegistro(const morvane::cadastro::BandaJulgada& banda) override {
        ++procuradas;
        return TfCaptura::ProcurarNoRegistro(banda);
    }
};

} // namespace

// The window on a fresh data folder, shown and active, with message boxes recorded.
class CapturaTest : public JanelaNaTela {
protected:
    void SetUp() override { ASSERT_TRUE(pasta_.isValid()); }

    // The window class can be chosen, and further arguments follow the folder into its
    // constructor: Abrir<CapturaComTabelaEmUso>(falha) builds it from the folder and falha. A
    // second call within a test opens another window on the same folder.
    template <class Janela = TfCaptura, class... Args> TfCaptura& Abrir(Args&&... args) {
        return AbrirEm<Janela>(pasta_.path(), std::forward<Args>(args)...);
    }

    // Types a band into the band field and leaves it with Enter.
    void DeixarBanda(const QString& banda) {
        // Entering the field empties it, so the band replaces what was there. If the focus is
        // already in the field this line does nothing, and the typing adds to the text it holds.
        W("eCMC7")->setFocus();
        Digitar(banda);
        Enter();
    }

    static void AtualizarVencto(TfCaptura& j) { j.AtualizarVencto(); }
    // A band completed by the serial reader.
    static void LerDoLeitor(TfCaptura& j, const QString& banda) { j.BandaLida(banda); }

    QTemporaryDir pasta_;
    MensageiroFalso caixas_;
};

namespace {

TEST_F(CapturaTest, FirstStartShowsTheValidationPageReadyForTheValue) {
    TfCaptura& j = Abrir();
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Morvane - validação de cheques"));
    EXPECT_EQ(j.PastaDados(), pasta_.path());
    EXPECT_EQ(W<QTabWidget>("PageControl1")->currentWidget(), W("tbsCapturar"));
    EXPECT_TRUE(W("grpValor")->isVisible());
    EXPECT_EQ(W<QPushButton>("btProximo")->text(), QStringLiteral("Gravar"));
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    EXPECT_EQ(j.TextoPainel(0), QStringLiteral("Leitor de Cheques"));
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Ligado ao Teclado"));
    EXPECT_TRUE(W<QLineEdit>("eCMC7")->inputMask().isEmpty());
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusInicial);
    EXPECT_EQ(W<morvane::DataEdit>("eDeposito")->date(), QDate::currentDate());
    EXPECT_TRUE(W("eDeposito")->isEnabled());
    // This fits the eight upper-line fields joined by single spaces: five are empty, and the check
    // digits eC1, eC2 and eC3 hold 0. Eight empty fields would give seven spaces, as expected
    // after an invalid band.
    EXPECT_EQ(Linha(), QStringLiteral("   0  0  0"));
    EXPECT_TRUE(j.KeyPreview());
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(CapturaTest, PagesAndOptionListsStartAsBuilt) {
    Abrir();
    QTabWidget* paginas = W<QTabWidget>("PageControl1");
    const QStringList titulos{QStringLiteral("&Validação"), QStringLiteral("C&heques"),
                              QStringLiteral("&Bancos"), QStringLiteral("&Configurar")};
    ASSERT_EQ(paginas->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(paginas->tabText(i), titulos[i]);
    const struct {
        const char* lista;
        int itens, indice;
        const char* escolhido;
    } listas[] = {
        {"cbLeitor", 2, 0, "SIM"},     {"cbGravar", 2, 0, "SIM"},     {"cbGravarDireto", 2, 0, "SIM"},
        {"cbVencto", 2, 0, "SIM"},     {"cbPorta", 10, 0, "Teclado"}, {"cbVelocidade", 11, 4, "2400"},
        {"cbParidade", 5, 3, "Ímpar"}, {"cbDataBits", 4, 2, "7"},     {"cbStopBits", 3, 0, "1"},
    };
    // Indexes count from zero, so cbVelocidade at 4 of 11 stands on its fifth entry, 2400. The
    // text is compared as well, so a reordered list fails even when its count and index still
    // agree.
    for (const auto& l : listas) {
        QComboBox* cb = W<QComboBox>(l.lista);
        EXPECT_EQ(cb->count(), l.itens) << l.lista;
        EXPECT_EQ(cb->currentIndex(), l.indice) << l.lista;
        EXPECT_EQ(cb->currentText(), QString::fromUtf8(l.escolhido)) << l.lista;
    }
    EXPECT_EQ(
        W<QPlainTextEdit>("Memo1")->toPlainText().split(u'\n'),
        (QStringList{QStringLiteral("A primeira verificação de segurança de um cheque é a leitura da banda"),
                     QStringLiteral("magnética através de um Leitor,  então recomendo a utilização de um"),
                     QStringLiteral("leitor de cheques junto com este programa. Fazendo isto você fará 2"),
                     QStringLiteral("verificações importantes no cheque:"),
                     QStringLiteral("1)Banda é realmente magnética ( Leitor de cheques )"),
                     QStringLiteral("2)Banda é válida ( Este programa )"), QString(),
                     QStringLiteral("COMPRE O LEITOR NA LOJA VIRTUAL ABAIXO:")}));
    // The upper line is reached by clicking only; the help button and the links never take
    // the focus.
    for (const char* nome : {"eCompe", "eBanco", "eAgencia", "eC1", "eConta", "eC2", "eCheque", "eC3"})
        EXPECT_EQ(W(nome)->focusPolicy(), Qt::ClickFocus) << nome;
    for (const char* nome : {"btAjuda", "DrovLinkLabel1", "DrovLinkLabel2", "lblStatus"})
        EXPECT_EQ(W(nome)->focusPolicy(), Qt::NoFocus) << nome;
}

TEST_F(CapturaTest, AltWithTheUnderlinedLetterSelectsThePage) {
    Abrir();
    QTabWidget* paginas = W<QTabWidget>("PageControl1");
    const struct {
        Qt::Key letra;
        const char* pagina;
    } casos[] = {{Qt::Key_C, "tbsLeitor"},
                 {Qt::Key_H, "tbsCheques"},
                 {Qt::Key_B, "tbsBancos"},
                 {Qt::Key_V, "tbsCapturar"}};
    // The letters are the ones marked in the page titles, such as h in "C&heques". The validation
    // page is in front at the start and comes last here, so each key has to change the page. The
    // focus is asked for anew each time because it moves with the page.
    for (const auto& c : casos) {
        QTest::keyClick(QApplication::focusWidget(), c.letra, Qt::AltModifier);
        EXPECT_EQ(paginas->currentWidget()->objectName(), QLatin1String(c.pagina));
    }
}

TEST_F(CapturaTest, ReaderNaoGivesTheBandFieldTheManualMask) {
    TfCaptura& j = Abrir();
    Escolher("cbLeitor", NAO);
    QLineEdit* banda = W<QLineEdit>("eCMC7");
    EXPECT_FALSE(banda->inputMask().isEmpty());
    // displayText is used because text() leaves out the blanks of a mask. The mask has 8, 10 and
    // 12 digit positions and four separators, which makes the 34 characters checked next.
    EXPECT_EQ(banda->displayText(), QStringLiteral("<        >          <            :"));
    EXPECT_EQ(TfCaptura::TextoBandaVazia.size(), 34);
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Não utiliza Leitor, digitação manual."));
    EXPECT_FALSE(W("pnlComprar")->isHidden());
    EXPECT_TRUE(W("grpLigado")->isHidden());
    EXPECT_TRUE(W("pnlConf")->isHidden());

    // Digits typed under the mask fill the positions between the fixed separators.
    banda->setFocus();
    // Thirty digits, one for each open position; the cursor steps over the separators by itself.
    // They fall into 00123451, 0180001235 and 500000123455.
    Digitar(QStringLiteral("001234510180001235500000123455"));
    EXPECT_EQ(banda->displayText(), QStringLiteral("<00123451>0180001235<500000123455:"));

    Escolher("cbLeitor", SIM);
    EXPECT_TRUE(banda->inputMask().isEmpty());
    EXPECT_TRUE(W("pnlComprar")->isHidden());
    EXPECT_FALSE(W("grpLigado")->isHidden());
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Ligado ao Teclado"));
}

TEST_F(CapturaTest, EnterVisitsTheValidationPageInTabOrderSkippingWhatIsOff) {
    const struct {
        int gravar, vencto;
        const char* inicio;
        QStringList visitas;
    } casos[] = {
        {SIM, SIM, "eValor", {"eDeposito", "edEmitente", "eCMC7", "btProximo"}},
        {SIM, NAO, "eValor", {"edEmitente", "eCMC7", "btProximo"}},
        {NAO, SIM, "eCMC7", {"btProximo"}},
        {NAO, NAO, "eCMC7", {"btProximo"}},
    };
    for (const auto& c : casos) {
        TfCaptura& j = Abrir();
        // Otherwise entering btProximo at the end of the round would record, changing the status
        // and moving the focus on.
        Escolher("cbGravarDireto", NAO);
        Escolher("cbGravar", c.gravar);
        // Set on the list directly and applied by the next line. With NAO the date is disabled, so
        // Enter goes from the value straight to the issuer.
        W<QComboBox>("cbVencto")->setCurrentIndex(c.vencto);
        AtualizarVencto(j);
        W(c.inicio)->setFocus();
        QStringList visitas;
        // Presses Enter as often as there are stops expected. With recording off the value group
        // is hidden, so that round starts at the band and has a single stop.
        for (qsizetype i = 0; i < c.visitas.size(); ++i) {
            Enter();
            visitas << Foco();
        }
        EXPECT_EQ(visitas, c.visitas) << "gravar " << c.gravar << " vencto " << c.vencto;
        EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusInicial) << "nothing was recorded on the way";
    }
}

// Entering the value, date or issuer from the keyboard or by the program selects what it holds,
// so what the clerk types next replaces it; a click places the cursor and keeps the text.
TEST_F(CapturaTest, EnteringAnEditByEnterTabOrTheProgramSelectsItsTextAClickDoesNot) {
    const struct {
        const char* campo;
        const char* vizinho; // where the keyboard comes from
        Qt::Key tecla;
        QString porEnter, porClique; // what the field shows after "7" is typed
    } casos[] = {
        {"eValor", "eDeposito", Qt::Key_Backtab, "7", "712,00"},
        {"eDeposito", "eValor", Qt::Key_Return, "7_/__/____", "75/03/2027"},
        {"edEmitente", "eDeposito", Qt::Key_Return, "7", "7Fulano"},
    };
    enum Como { Teclado, Programa, Clique };
    for (const auto& c : casos) {
        for (Como como : {Teclado, Programa, Clique}) {
            // The letter T, P or C in the trace names the way of entering, picked from the text by
            // the value of the enumeration.
            SCOPED_TRACE(std::string(c.campo) + " " + "TPC"[como]);
            Abrir();
            // All three fields hold something, so replacing and inserting give different results:
            // a 7 typed into 12,00 gives 7 when the text was selected and 712,00 when the cursor
            // stood in front. The masked date overwrites instead, turning 05/03/2027 into
            // 75/03/2027.
            W<morvane::ValorEdit>("eValor")->setValue(12);
            W<morvane::DataEdit>("eDeposito")->setDate(QDate(2027, 3, 5));
            W<QLineEdit>("edEmitente")->setText(QStringLiteral("Fulano"));
            QWidget* campo = W(c.campo);
            // The line edit that shows the text: the value field keeps its own inside.
            QLineEdit* visor = qobject_cast<QLineEdit*>(campo);
            // A field that is not a line edit itself is searched for the one inside it, which also
            // receives the click.
            if (!visor) visor = campo->findChild<QLineEdit*>();
            // The window opens with the focus in eValor, and focusing a control that already has
            // it does nothing. Going to the band first makes each of the three ways a real entry.
            W("eCMC7")->setFocus();
            if (como == Teclado) {
                W(c.vizinho)->setFocus();
                QTest::keyClick(QApplication::focusWidget(), c.tecla);
            } else if (como == Programa) {
                campo->setFocus();
            } else {
                // Three pixels from the left edge puts the cursor before the first character,
                // which the expected texts for a click depend on.
                QTest::mouseClick(visor, Qt::LeftButton, {}, QPoint(3, visor->height() / 2));
            }
            ASSERT_EQ(Foco(), QLatin1String(c.campo));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
            EXPECT_EQ(visor->displayText(), como == Clique ? c.porClique : c.porEnter);
        }
    }
}

// Entering the band field empties it, and under the manual mask typing starts at the first digit
// position, whether Enter or the program moved the focus there.
TEST_F(CapturaTest, TheBandFieldEnteredAnyWayStartsEmptyAtItsFirstPosition) {
    const std::function<void()> entrar[] = {
        [] { Enter(); },                    // from the issuer
        [this] { W("eCMC7")->setFocus(); }, // by the program
    };
    Abrir();
    Escolher("cbGravarDireto", NAO);
    Escolher("cbLeitor", NAO);
    for (const auto& como : entrar) {
        // The second round starts with the digits of the first still in the field, and leaving
        // them there would be judged as an invalid band and pull the focus back.
        W<QLineEdit>("eCMC7")->clear(); // a band left empty is not judged
        W("edEmitente")->setFocus();
        ASSERT_EQ(Foco(), QStringLiteral("edEmitente"));
        // Filled while the focus is elsewhere, so nothing is judged and the entry has something to
        // remove.
        W<QLineEdit>("eCMC7")->setText(QStringLiteral("12345678"));
        como();
        ASSERT_EQ(Foco(), QStringLiteral("eCMC7"));
        EXPECT_EQ(W<QLineEdit>("eCMC7")->displayText(), TfCaptura::TextoBandaVazia);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0012"));
        // The four digits fill the first four positions after the opening separator, so the cursor
        // was at the start and not where the old text ended.
        EXPECT_EQ(W<QLineEdit>("eCMC7")->displayText(), QStringLiteral("<0012    >          <            :"));
    }
}

TEST_F(CapturaTest, EnterOnAFocusedButtonIsItsClick) {
    Abrir();
    Escolher("cbGravarDireto", NAO);
    W("btProximo")->setFocus();
    // The focus alone has recorded nothing, which leaves the change seen after Enter to the
    // button's click.
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusInicial);
    Enter();
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusGravado);
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
}

TEST_F(CapturaTest, ValidBandFillsTheUpperLineAndClearsTheStatus) {
    const struct {
        int leitor;
        QString digitado;
    } casos[] = {
        {SIM, BandaValida},
        // Under the manual mask the separators stand elsewhere; only the digits count.
        {NAO, QStringLiteral("001234510180001235500000123455")},
    };
    for (const auto& c : casos) {
        Abrir();
        Escolher("cbGravarDireto", NAO);
        Escolher("cbLeitor", c.leitor);
        DeixarBanda(c.digitado);
        EXPECT_EQ(Linha(), LinhaDaBandaValida) << c.digitado.toStdString();
        EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusBandaValida);
        EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
    }
}

TEST_F(CapturaTest, InvalidBandEmptiesTheUpperLineAndTakesTheFocusBack) {
    QString fullwidth;
    // Replaces each digit by its fullwidth form, 3 becoming U+FF13. QChar::isDigit accepts these
    // too, so a band tested by that alone would pass; it must be rejected like any other wrong
    // text.
    for (QChar c : BandaValida)
        fullwidth += c.isDigit() ? QChar(0xFF10 + c.digitValue()) : c;
    QString digitoTrocado = BandaValida;
    digitoTrocado[8] = u'2'; // the first check digit
    const QString casos[] = {digitoTrocado, fullwidth, BandaValida.left(32), QStringLiteral("cheque")};
    for (const QString& banda : casos) {
        Abrir(); // records on entering the Next button: it must not be entered
        // A valid band is recorded first so that the upper line is full. Without it, the empty
        // line expected after the invalid band would prove nothing.
        DeixarBanda(BandaValida);
        ASSERT_EQ(W<QLabel>("lblStatus")->text(), StatusGravado);
        W("eCMC7")->setFocus();
        ASSERT_EQ(Linha(), LinhaDaBandaValida);

        Digitar(banda);
        Enter();
        EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusInvalida) << banda.toStdString();
        // Seven spaces, eight empty fields: the check digits are emptied as well and do not go
        // back to the zeros of the first start.
        EXPECT_EQ(Linha(), QStringLiteral("       "));
        EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
        EXPECT_TRUE(Texto("eCMC7").isEmpty()) << "entering the field again empties it";
    }
}

// A valid band that fills the upper line clears what the status said before: neither "invalid" nor
// "empty" is true of the band now in the field.
TEST_F(CapturaTest, ValidBandClearsTheStatusUntilRecorded) {
    Abrir();
    Escolher("cbGravarDireto", NAO);
    QString ruim = BandaValida;
    ruim[30] = u'9';
    ASSERT_EQ(W<QLabel>("lblStatus")->text(), StatusInicial);
    DeixarBanda(BandaValida);
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusBandaValida) << "the first band of the run";
    W("eCMC7")->setFocus();
    Digitar(ruim);
    Enter();
    ASSERT_EQ(Foco(), QStringLiteral("eCMC7"));
    ASSERT_EQ(W<QLabel>("lblStatus")->text(), StatusInvalida);
    Digitar(BandaValida);
    Enter();
    EXPECT_EQ(Linha(), LinhaDaBandaValida);
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusBandaValida);
    Enter(); // on the Next button: its click
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusGravado);
}

TEST_F(CapturaTest, ClickingAnUpperLineFieldAfterAnInvalidBandDoesNotRunItsExit) {
    Abrir();
    W("eCMC7")->setFocus();
    Digitar(QStringLiteral("<001234"));
    // The click gives the field the focus; leaving the band takes it back at once, so the
    // field is left without ever having been entered and must not pad itself with zeros.
    W("eCompe")->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusInvalida);
    // Had the exit of eCompe run, the line would begin with 000, as that field is padded to three
    // digits.
    EXPECT_EQ(Linha(), QStringLiteral("       "));
}

TEST_F(CapturaTest, BandLeftEmptyIsNotJudged) {
    const struct {
        int leitor;
        QString digitado;
    } casos[] = {{SIM, BandaValida}, {NAO, QStringLiteral("001234510180001235500000123455")}};
    for (const auto& c : casos) {
        Abrir();
        Escolher("cbGravarDireto", NAO);
        Escolher("cbLeitor", c.leitor);
        DeixarBanda(c.digitado);
        ASSERT_EQ(Linha(), LinhaDaBandaValida);
        W("eCMC7")->setFocus(); // entering empties the field; the upper line stays
        EXPECT_EQ(Linha(), LinhaDaBandaValida);
        Enter();
        EXPECT_EQ(Foco(), QStringLiteral("btProximo")) << "leitor " << c.leitor;
        EXPECT_EQ(Linha(), LinhaDaBandaValida);
        EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusBandaValida);
    }
}

TEST_F(CapturaTest, RecordingWithoutConfirmationActsOnEnteringTheNextButton) {
    Abrir();
    W("edEmitente")->setFocus();
    Digitar(QStringLiteral("Fulano"));
    Enter();
    ASSERT_EQ(Foco(), QStringLiteral("eCMC7"));
    Digitar(BandaValida);
    // This one Enter sets off the whole chain: the band is judged and fills the upper line, the
    // focus enters btProximo, entering it records, the band is emptied and the focus ends in
    // eValor for the next cheque.
    Enter();
    EXPECT_EQ(Linha(), LinhaDaBandaValida);
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusGravado);
    EXPECT_TRUE(Texto("eCMC7").isEmpty());
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    EXPECT_EQ(Texto("edEmitente"), QStringLiteral("Fulano")) << "the issuer carries over";
}

TEST_F(CapturaTest, RecordingNaoHidesTheValueAndRenamesTheButton) {
    Abrir();
    QPushButton* proximo = W<QPushButton>("btProximo");
    Escolher("cbGravar", NAO);
    EXPECT_TRUE(W("grpValor")->isHidden());
    EXPECT_EQ(proximo->text(), QStringLiteral("&Próximo"));
    // Passing a cheque over: the band is emptied and the clerk goes on in the band field.
    Escolher("cbGravarDireto", NAO);
    W("eCMC7")->setFocus();
    Digitar(BandaValida);
    // The first Enter leaves the band and stops on the button, the second is its click. The focus
    // then returns to the band and not to the value, whose group is hidden.
    Enter();
    Enter();
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusGravado);
    EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
    EXPECT_TRUE(Texto("eCMC7").isEmpty());

    Escolher("cbGravar", SIM);
    EXPECT_FALSE(W("grpValor")->isHidden());
    // The caption returns with a mnemonic, whereas the first start shows it plain as "Gravar". The
    // two tests expect different texts for that reason.
    EXPECT_EQ(proximo->text(), QStringLiteral("&Gravar"));
}

TEST_F(CapturaTest, DueDateChoiceTakesEffectOnlyWhenApplied) {
    TfCaptura& j = Abrir();
    morvane::DataEdit* deposito = W<morvane::DataEdit>("eDeposito");
    deposito->setDate(QDate(2024, 2, 29));
    Escolher("cbVencto", NAO);
    // Choosing NAO has changed nothing yet; the date goes off only when the choice is applied
    // below.
    EXPECT_TRUE(deposito->isEnabled());
    AtualizarVencto(j);
    EXPECT_FALSE(deposito->isEnabled());
    EXPECT_EQ(deposito->date(), QDate(2024, 2, 29)) << "a disabled date keeps its value";
    W<QComboBox>("cbVencto")->setCurrentIndex(SIM);
    AtualizarVencto(j);
    EXPECT_TRUE(deposito->isEnabled());
}

TEST_F(CapturaTest, EnterReachesTheControlsOfTheGridPages) {
    TfCaptura& j = Abrir();
    // Stands in for a grid: a control of the register page that uses Enter itself.
    auto* grade = new QLineEdit(W("tbsCheques"));
    grade->setObjectName(QStringLiteral("grade"));
    W("tbsCheques")->layout()->addWidget(grade);
    // Counts the Enter keys that really arrive at the field. An unmoved focus alone would not show
    // that the key got through.
    QSignalSpy enter(grade, &QLineEdit::returnPressed);

    W<QTabWidget>("PageControl1")->setCurrentWidget(W("tbsCheques"));
    grade->setFocus();
    ASSERT_EQ(Foco(), QStringLiteral("grade"));
    // On this page the window does not take keys before its controls, so Enter stays with the one
    // that has the focus. Back on the validation page the preview is on again and Enter moves to
    // the next control.
    EXPECT_FALSE(j.KeyPreview());
    Enter();
    EXPECT_EQ(enter.count(), 1);
    EXPECT_EQ(Foco(), QStringLiteral("grade"));

    W<QTabWidget>("PageControl1")->setCurrentWidget(W("tbsCapturar"));
    W("edEmitente")->setFocus();
    EXPECT_TRUE(j.KeyPreview());
    Enter();
    EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
}

TEST_F(CapturaTest, ErrorInAHandlerIsShownAndTheProgramGoesOn) {
    // A message without closing punctuation gets a full stop in its box, one ending in an
    // exclamation mark is shown unchanged, and SilentAbort ends the handler without a box.
    const struct {
        std::function<void()> falha;
        std::vector<QString> caixas;
    } casos[] = {
        {[] { throw morvane::Error("Tabela Bancos.dbf em uso por outro programa"); },
         {QStringLiteral("Tabela Bancos.dbf em uso por outro programa.")}},
        {[] { throw morvane::Error("Falha de leitura!"); }, {QStringLiteral("Falha de leitura!")}},
        {[] { throw morvane::SilentAbort(); }, {}},
    };
    for (const auto& c : casos) {
        // Emptied for each case, since the recorder lives as long as the test and the counts below
        // are for one window.
        caixas_.caixas.clear();
        Abrir<CapturaComTabelaEmUso>(c.falha);
        Escolher("cbGravarDireto", NAO);
        DeixarBanda(BandaValida);
        std::vector<QString> textos;
        for (const CaixaPedida& cx : caixas_.caixas) {
            EXPECT_EQ(cx.tipo, CaixaPedida::Erro);
            textos.push_back(cx.texto);
        }
        EXPECT_EQ(textos, c.caixas);
        // The failed handler ended; the focus went on and the window keeps working. Recording
        // takes the band's own upper line, so it meets the same failure: no row is written with
        // an upper line that is not the band's, and the band stays.
        EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
        Enter();
        // The click meets the failure again, so the count doubles: two boxes for an error, still
        // none for SilentAbort.
        EXPECT_EQ(caixas_.caixas.size(), 2 * c.caixas.size());
        EXPECT_NE(W<QLabel>("lblStatus")->text(), StatusGravado);
        EXPECT_EQ(W<QLineEdit>("eCMC7")->text(), BandaValida);
    }
}

TEST_F(CapturaTest, LeavingAnEditedUpperLineFieldPadsItAndRecomputesTheDigits) {
    Abrir();
    Escolher("cbGravarDireto", NAO);
    DeixarBanda(BandaValida);
    ASSERT_EQ(Linha(), LinhaDaBandaValida);

    QLineEdit* compe = W<QLineEdit>("eCompe");
    compe->setFocus(Qt::MouseFocusReason);
    compe->selectAll();
    // Replaces the selected text with one digit. The next change of focus leaves the field, which
    // pads it to 007 and works out eC1 from compe, bank and agency: 007, 001 and 2345 make
    // 0070012345.
    Digitar(QStringLiteral("7"));
    QLineEdit* conta = W<QLineEdit>("eConta");
    conta->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(compe->text(), QStringLiteral("007"));
    // The expected digit comes from Modulo11 itself, so this checks which digits are fed into it
    // and in what order, not the formula.
    EXPECT_EQ(Texto("eC1"), QString(QLatin1Char(morvane::Modulo11("0070012345"))));

    conta->selectAll();
    // An emptied account is padded as well, to ten zeros, and eC2 is worked out from those. The
    // cheque number is not edited in this test, so eC3 is compared with a fixed digit.
    QTest::keyClick(conta, Qt::Key_Delete);
    W("edEmitente")->setFocus();
    EXPECT_EQ(conta->text(), QStringLiteral("0000000000"));
    EXPECT_EQ(Texto("eC2"), QString(QLatin1Char(morvane::Modulo11("0000000000"))));
    EXPECT_EQ(Texto("eC3"), QStringLiteral("6"));
}

// Typed or read, a band is judged once and looked up in the register once, for its upper line, its
// notice and its recording alike; the second time it comes, the notice names the row it is recorded in.
TEST_F(CapturaTest, ABandArrivingIsJudgedOnceAndLookedUpOnceUpToItsRecording) {
    auto& j = static_cast<CapturaQueConta&>(Abrir<CapturaQueConta>());
    const struct {
        const char* como;
        std::function<void()> chega;
        uint32_t linhas;
        bool aviso;
    } casos[] = {
        {"typed", [&] { DeixarBanda(BandaValida); }, 1, false},
        {"read", [&] { LerDoLeitor(j, BandaValida); }, 1, true},
        {"read, another cheque",
         [&] { LerDoLeitor(j, QStringLiteral("<23723451<0180001235>500000000067:")); }, 2, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.como);
        j.julgadas = j.procuradas = 0;
        c.chega();
        // Recorded on reaching the Next button, as the options stand on a first start.
        EXPECT_EQ(j.TabelaCheques().recordCount(), c.linhas);
        EXPECT_EQ(W<QLabel>("lblRegistrado")->isVisible(), c.aviso);
        EXPECT_EQ(j.julgadas, 1);
        EXPECT_EQ(j.procuradas, 1);
        EXPECT_EQ(Texto("eCMC7"), QString()) << "recorded: the field waits for the next band";
    }
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(CapturaTest, ExitButtonClosesTheWindow) {
    TfCaptura& j = Abrir();
    W<QPushButton>("btSair")->click();
    // The reference is still used after the click, so closing may hide the window but must not
    // delete it.
    EXPECT_FALSE(j.isVisible());
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(CapturaTest, HelpButtonOpensTheHelpWindowAtItsContentsNotAFile) {
    // Catches an attempt to open the help as a file on the desktop, which the empty list below
    // rules out.
    UrlRecorder desktop({QStringLiteral("file")});
    TfCaptura& j = Abrir();
    W<QToolButton>("btAjuda")->click();
    EXPECT_TRUE(desktop.abertos.isEmpty());
    const morvane::ajuda::JanelaAjuda* ajuda = morvane::ajuda::JanelaDe(&j);
    ASSERT_NE(ajuda, nullptr);
    EXPECT_TRUE(ajuda->isVisible());
    EXPECT_EQ(ajuda->Endereco(), morvane::ajuda::EnderecoDoSumario());
    // Asks the main window and not the application, because the help window may have the active
    // focus by now. Each window remembers the control that last had the focus in it, here still
    // the value field.
    ASSERT_NE(j.focusWidget(), nullptr);
    EXPECT_EQ(j.focusWidget()->objectName(), QStringLiteral("eValor")) << "the help button takes no focus";
}

} // namespace
