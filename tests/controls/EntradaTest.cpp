// The edits as the clerk types into them with real keystrokes: what entering them selects, and
// how the date field takes its separators.
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "tests/support/QtGTest.h"

#include "controls/DataEdit.h"
#include "controls/FocusNotice.h"
#include "controls/ValorEdit.h"

namespace {

// A window with a plain field to come from and the field under test after it in the tab order.
class Entrada : public ::testing::Test {
public:
    template <class Campo> Campo* Montar() {
        antes_ = new QLineEdit(&janela_);
        auto* campo = new Campo(&janela_);
        campo->setGeometry(0, 30, 121, 21);
        campo_ = campo;
        janela_.resize(200, 80);
        janela_.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&janela_));
        antes_->setFocus();
        return campo;
    }
    // The line edit that shows the field's text (the spin box keeps its own inside).
    QLineEdit* Visor() const {
        if (auto* e = qobject_cast<QLineEdit*>(campo_)) return e;
        return campo_->findChild<QLineEdit*>();
    }
    static void Digitar(const QString& texto) { QTest::keyClicks(QApplication::focusWidget(), texto); }

protected:
    QWidget janela_;
    QLineEdit* antes_ = nullptr;
    QWidget* campo_ = nullptr;
};

enum class Como { Tab, Programa, Clique, VoltaDeOutraJanela };

struct Caso {
    const char* campo;
    std::function<void(Entrada&)> montar; // builds the field showing its earlier text
    Como como;
    QString depois; // what the field shows after "7" is typed
};

void PrintTo(const Caso& c, std::ostream* saida) {
    *saida << c.campo;
}

class EntradaSeleciona : public Entrada, public ::testing::WithParamInterface<Caso> {};

// Entering from the keyboard or by the program selects the whole text, so "7" replaces it; a click
// leaves the cursor where it fell (the left edge here), and coming back to the window finds the
// field as it was left (the cursor at the start, where the test put it).
TEST_P(EntradaSeleciona, EnteringByKeyboardOrProgramSelectsTheWholeText) {
    const Caso& c = GetParam();
    c.montar(*this);
    switch (c.como) {
    case Como::Tab:
        QTest::keyClick(antes_, Qt::Key_Tab);
        break;
    case Como::Programa:
        campo_->setFocus();
        break;
    case Como::Clique:
        QTest::mouseClick(Visor(), Qt::LeftButton, {}, QPoint(3, Visor()->height() / 2));
        break;
    case Como::VoltaDeOutraJanela: {
        campo_->setFocus(Qt::MouseFocusReason);
        Visor()->home(false);
        QWidget outra;
        outra.show();
        outra.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&outra));
        janela_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela_));
        break;
    }
    }
    ASSERT_EQ(QApplication::focusWidget(), campo_);
    Digitar(QStringLiteral("7"));
    EXPECT_EQ(Visor()->displayText(), c.depois);
}

const auto Valor = [](Entrada& e) { e.Montar<morvane::ValorEdit>()->setValue(12); };
const auto Data = [](Entrada& e) { e.Montar<morvane::DataEdit>()->setDate(QDate(2027, 3, 5)); };
const auto Texto = [](Entrada& e) {
    auto* campo = e.Montar<morvane::FocusLineEdit>();
    campo->SelecionarAoEntrar(true);
    campo->setText(QStringLiteral("Fulano"));
};
const auto TextoSemSelecao = [](Entrada& e) { e.Montar<morvane::FocusLineEdit>()->setText("Fulano"); };

INSTANTIATE_TEST_SUITE_P(
    Campos, EntradaSeleciona,
    ::testing::Values(Caso{"Valor_Tab", Valor, Como::Tab, "7"},
                      Caso{"Valor_Programa", Valor, Como::Programa, "7"},
                      Caso{"Valor_Clique", Valor, Como::Clique, "712,00"},
                      Caso{"Valor_Volta", Valor, Como::VoltaDeOutraJanela, "712,00"},
                      Caso{"Data_Tab", Data, Como::Tab, "7_/__/____"},
                      Caso{"Data_Programa", Data, Como::Programa, "7_/__/____"},
                      Caso{"Data_Clique", Data, Como::Clique, "75/03/2027"},
                      Caso{"Texto_Tab", Texto, Como::Tab, "7"},
                      Caso{"Texto_Programa", Texto, Como::Programa, "7"},
                      Caso{"Texto_Clique", Texto, Como::Clique, "7Fulano"},
                      Caso{"Texto_Volta", Texto, Como::VoltaDeOutraJanela, "7Fulano"},
                      // Selecting is the edit's choice: by default entering by the program does not.
                      Caso{"TextoSemSelecao_Programa", TextoSemSelecao, Como::Programa, "Fulano7"}),
    [](const auto& info) { return std::string(info.param.campo); });

// The date field, entered from the keyboard over an earlier date.
class DataDigitada : public Entrada {
protected:
    void SetUp() override { data_ = Montar<morvane::DataEdit>(); }
    void Entrar() {
        antes_->setFocus();
        data_->setDate(QDate(2026, 12, 5));
        QTest::keyClick(antes_, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), data_);
    }
    morvane::DataEdit* data_ = nullptr;
};

TEST_F(DataDigitada, SeparatorsMayBeTypedOrLeftOutAndTheDateIsTheOneShown) {
    const QString Incompleta = QStringLiteral("Data incompleta: %1. Digite dia, mês e ano (dd/mm/aaaa).");
    const QString Inexistente =
        QStringLiteral("Data inválida: %1 não existe. Digite dia, mês e ano (dd/mm/aaaa).");
    const struct {
        QString digitado;
        QString mostrado; // while the field has the focus
        QDate data;       // invalid: no date
        QString aoSair;   // once the field is left
        QString recusa;   // the field was not left: why
    } casos[] = {
        {"05/03/2027", "05/03/2027", QDate(2027, 3, 5), "05/03/2027", ""},
        {"05032027", "05/03/2027", QDate(2027, 3, 5), "05/03/2027", ""},
        {"05//03/2027", "05/03/2027", QDate(2027, 3, 5), "05/03/2027", ""},
        // A slash closes a day or month of one digit.
        {"5/3/2027", "5_/3_/2027", QDate(2027, 3, 5), "05/03/2027", ""},
        {"1/12/2027", "1_/12/2027", QDate(2027, 12, 1), "01/12/2027", ""},
        // No whole date: no date at all; the field is not left, the text stays for the clerk to
        // correct and the note says why.
        {"05/03/20", "05/03/20__", QDate(), "05/03/20__", Incompleta.arg("05/03/20__")},
        {"0503", "05/03/____", QDate(), "05/03/____", Incompleta.arg("05/03/____")},
        {"31022027", "31/02/2027", QDate(), "31/02/2027", Inexistente.arg("31/02/2027")},
        {"05/13/2027", "05/13/2027", QDate(), "05/13/2027", Inexistente.arg("05/13/2027")},
        {"00/03/2027", "00/03/2027", QDate(), "00/03/2027", Inexistente.arg("00/03/2027")},
        {"05/03/0000", "05/03/0000", QDate(), "05/03/0000", Inexistente.arg("05/03/0000")},
        {"", "__/__/____", QDate(), "__/__/____", Incompleta.arg("__/__/____")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitado.toStdString());
        Entrar();
        Digitar(c.digitado);
        if (c.digitado.isEmpty()) QTest::keyClick(data_, Qt::Key_Delete);
        EXPECT_EQ(data_->displayText(), c.mostrado);
        EXPECT_EQ(data_->date(), c.data);
        // What a typed text gives is what other editors of dates take from the same text.
        EXPECT_EQ(morvane::DataEdit::LerDigitada(c.digitado), c.data);
        QTest::keyClick(data_, Qt::Key_Backtab);
        EXPECT_EQ(data_->displayText(), c.aoSair);
        EXPECT_EQ(data_->date(), c.data);
        EXPECT_EQ(data_->Recusa(), c.recusa);
        EXPECT_EQ(QApplication::focusWidget(), c.recusa.isEmpty() ? static_cast<QWidget*>(antes_) : data_);
        data_->setDate(QDate(2026, 12, 5)); // a date again, so the field can be left
    }
}

TEST_F(DataDigitada, TheCalendarHandsTheChosenDayBackAndEscKeepsTheDate) {
    Entrar();
    morvane::DataEdit* data = data_;
    QTest::keyClick(data, Qt::Key_Down, Qt::AltModifier);
    auto* calendario = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
    ASSERT_NE(calendario, nullptr);
    EXPECT_EQ(calendario->selectedDate(), QDate(2026, 12, 5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(data->date(), QDate(2026, 12, 6));
    EXPECT_EQ(QApplication::focusWidget(), data);

    QTest::keyClick(data, Qt::Key_F4);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(data->date(), QDate(2026, 12, 6));
}

// A bound of a search may be left out: emptied, the field stays empty when left and has no value;
// half typed, a date is still refused.
TEST_F(DataDigitada, AnOptionalDateMayBeLeftEmptyButNotHalfTyped) {
    data_->setOpcional(true);
    for (const QString& digitado : {QString(), QStringLiteral("0503")}) {
        SCOPED_TRACE(digitado.toStdString());
        Entrar();
        QTest::keyClick(data_, Qt::Key_Delete);
        Digitar(digitado);
        QTest::keyClick(data_, Qt::Key_Backtab);
        EXPECT_FALSE(data_->date().isValid());
        EXPECT_EQ(data_->vazia(), digitado.isEmpty());
        EXPECT_EQ(data_->Recusa().isEmpty(), digitado.isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), digitado.isEmpty() ? static_cast<QWidget*>(antes_) : data_);
    }
}

TEST_F(Entrada, AnOptionalValueMayBeEmptiedAndStaysEmptyWhileACompulsoryOneBecomesZero) {
    auto* valor = Montar<morvane::ValorEdit>();
    for (const bool opcional : {true, false}) {
        SCOPED_TRACE(opcional);
        valor->setOpcional(opcional);
        EXPECT_EQ(Visor()->text().isEmpty(), opcional) << "an optional field starts empty";
        QTest::keyClick(antes_, Qt::Key_Tab);
        Digitar(QStringLiteral("1.234,5"));
        QTest::keyClick(valor, Qt::Key_Backtab);
        EXPECT_EQ(Visor()->text(), QStringLiteral("1.234,50"));
        EXPECT_DOUBLE_EQ(valor->value(), 1234.5);
        EXPECT_FALSE(valor->vazio());

        QTest::keyClick(antes_, Qt::Key_Tab);
        QTest::keyClick(valor, Qt::Key_Delete);
        QTest::keyClick(valor, Qt::Key_Backtab);
        EXPECT_EQ(valor->vazio(), opcional);
        EXPECT_EQ(Visor()->text(), opcional ? QString() : QStringLiteral("0,00"));
        if (opcional) {
            EXPECT_LT(valor->value(), -1e12) << "below any value that can be typed";
        }
    }
}

} // namespace
