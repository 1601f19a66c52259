#include "app/config/StrToInt.h"
#include "lib/Errors.h"

#include <gtest/gtest.h>

namespace {

struct Valido {
    const char* texto;
    int valor;
};

class StrToIntValid : public ::testing::TestWithParam<Valido> {};

TEST_P(StrToIntValid, Converts) {
    EXPECT_EQ(morvane::StrToInt(QString::fromUtf8(GetParam().texto)), GetParam().valor);
}

INSTANTIATE_TEST_SUITE_P(Texts, StrToIntValid,
                         ::testing::Values(Valido{"0", 0}, Valido{"7", 7}, Valido{"+3", 3}, Valido{"-1", -1},
                                           Valido{"0010", 10}, Valido{"2147483647", 2147483647},
                                           Valido{"-2147483648", -2147483647 - 1}));

class StrToIntInvalid : public ::testing::TestWithParam<const char*> {};

TEST_P(StrToIntInvalid, FailsNamingTheText) {
    const QString texto = QString::fromUtf8(GetParam());
    try {
        morvane::StrToInt(texto);
        FAIL() << "accepted " << GetParam();
    } catch (const morvane::Error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "'" + texto + "' is not a valid integer value");
    }
}

TEST(StrToInt, ALongTextIsQuotedByItsFirst80Characters) {
    const QString texto = QString(79, u'1') + QStringLiteral("\U0001F600") + QString(100000, u'2');
    try {
        morvane::StrToInt(texto);
        FAIL() << "accepted";
    } catch (const morvane::Error& e) {
        // The character that would be cut in two is left out whole.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "'" + QString(79, u'1') + QChar(0x2026) + "' is not a valid integer value");
    }
}

// "1.5" is the stop-bits item; "" the text of a list with no item chosen.
INSTANTIATE_TEST_SUITE_P(Texts, StrToIntInvalid,
                         ::testing::Values("", "+", "-", "1.5", " 1", "1 ", "1 2", "0x1F", "$1F", "abc",
                                           "2147483648", "-2147483649", "99999999999999999999",
                                           "\xd9\xa3" /* an Arabic-Indic three */));

} // namespace
