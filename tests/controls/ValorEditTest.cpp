#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "QtGTest.h"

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
