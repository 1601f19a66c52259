#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/QtGTest.h"

#include "controls/Calculadora.h"
#include "controls/DataEdit.h"
#include "controls/ValorEdit.h"

namespace {

TEST(ValorEdit, ShowsBrazilianThousandsAndTwoDecimals) {
    const struct {
        double valor;
        const char* texto;
    } casos[] = {{0, "0,00"}, {1234.5, "1.234,50"}, {1234567.891, "1.234.567,89"}, {-12.3, "-12,30"}};
    for (const auto& c : casos) {
        morvane::ValorEdit edit;
        edit.setValue(c.valor);
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.texto)) << c.valor;
    }
}

TEST(ValorEdit, TypedValueIsReadAsADouble) {
    morvane::ValorEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("1234,56"));
    edit.interpretText();
    EXPECT_DOUBLE_EQ(edit.value(), 1234.56);
}

// The decimal key of the numeric keypad, as the layouts deliver it: "." on a US layout, "," on a
// Brazilian one, Delete carrying the character with Num Lock in some setups. Each types the comma.
TEST(ValorEdit, KeypadDecimalKeyTypesTheDecimalComma) {
    const struct {
        const char* caso;
        Qt::Key tecla;
        const char* texto;
    } casos[] = {
        {"period", Qt::Key_Period, "."},
        {"comma", Qt::Key_Comma, ","},
        {"delete with a period", Qt::Key_Delete, "."},
        {"delete with a comma", Qt::Key_Delete, ","},
    };
    for (const auto& c : casos) {
        morvane::ValorEdit edit;
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.selectAll();
        QTest::keyClicks(&edit, QStringLiteral("1234"));
        QTest::sendKeyEvent(QTest::Click, &edit, c.tecla, QString::fromLatin1(c.texto), Qt::KeypadModifier);
        QTest::keyClicks(&edit, QStringLiteral("56"));
        EXPECT_EQ(edit.text(), QStringLiteral("1234,56")) << c.caso;
        edit.interpretText();
        EXPECT_DOUBLE_EQ(edit.value(), 1234.56) << c.caso;
        EXPECT_EQ(edit.text(), QStringLiteral("1.234,56")) << c.caso;
    }
}

// Delete without the keypad still deletes; the keypad's other keys type as they always did.
TEST(ValorEdit, OtherKeysAreLeftAlone) {
    morvane::ValorEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("12,5"));
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("2,5"));
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_1, QStringLiteral("1"), Qt::KeypadModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("2,51"));
}

// "." from the main keyboard: a thousands separator where it stands as one, the decimal comma where
// it cannot be one (no comma typed), never dropped to make the value a hundred times larger.
TEST(ValorEdit, PeriodIsAThousandsSeparatorOnlyWhereItCanBeOne) {
    const struct {
        const char* digitado;
        double valor;
    } casos[] = {
        {"1234.56", 1234.56},  {"12.5", 12.5},
        {"1.23", 1.23},        {".5", 0.5},
        {"-1234.5", -1234.5},  {"1.234.5", 1234.5},
        {"1.234", 1234},       {"1.234.567", 1234567},
        {"1.234,56", 1234.56}, {"12.345.678,9", 12345678.9},
        {"1234,56", 1234.56},
    };
    for (const auto& c : casos) {
        morvane::ValorEdit edit;
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromLatin1(c.digitado));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.digitado)) << "typed as it was typed";
        edit.interpretText();
        EXPECT_DOUBLE_EQ(edit.value(), c.valor) << c.digitado;
    }
}

TEST(ValorEdit, ArrowKeysDoNotChangeTheValue) {
    morvane::ValorEdit edit;
    edit.setValue(10);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(edit.value(), 10);
}

TEST(Calculadora, WorksLeftToRightLikeADeskCalculator) {
    const struct {
        const char* teclas;
        double resultado;
        const char* visor;
    } casos[] = {
        {"12+3*2=", 30, "30,00"}, {"10-2,5=", 7.5, "7,50"}, {"7/2=", 3.5, "3,50"},
        {"1,2,3=", 1.23, "1,23"}, {"5+=", 5, "5,00"},       {"9C4=", 4, "4,00"},
        {"5/0=", 0, "Erro"},      {"5/0=3+", 0, "Erro"},    {"5/0=C2=", 2, "2,00"},
    };
    for (const auto& c : casos) {
        morvane::Calculadora calc;
        for (const char* t = c.teclas; *t; ++t)
            calc.Tecla(QLatin1Char(*t));
        EXPECT_DOUBLE_EQ(calc.Resultado(), c.resultado) << c.teclas;
        EXPECT_EQ(calc.Visor(), QString::fromLatin1(c.visor)) << c.teclas;
    }
}

TEST(Calculadora, StartsFromTheFieldValueAndHandsTheResultBack) {
    morvane::ValorEdit edit;
    edit.setValue(100);
    morvane::Calculadora calc;
    QObject::connect(&calc, &morvane::Calculadora::aceito, &edit, &morvane::ValorEdit::setValue);
    calc.Iniciar(edit.value());
    for (QChar t : QStringLiteral("+5,5"))
        calc.Tecla(t);
    QTest::keyClick(&calc, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(edit.value(), 105.5);
}

TEST(DataEdit, ShowsTodayAsDayMonthYear) {
    morvane::DataEdit data;
    EXPECT_EQ(data.date(), QDate::currentDate());
    EXPECT_TRUE(data.calendarPopup());
    data.setDate(QDate(2024, 3, 5));
    EXPECT_EQ(data.text(), QStringLiteral("05/03/2024"));
}

} // namespace
