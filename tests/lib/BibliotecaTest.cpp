#include "lib/Biblioteca.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>

using namespace morvane;

TEST(Replicar, RepeatsTheTextCountTimes) {
    EXPECT_EQ(Replicar("ab", 3), "ababab");
    EXPECT_EQ(Replicar("0", 1), "0");
    EXPECT_EQ(Replicar("xyz", 0), "");
    EXPECT_EQ(Replicar("", 500), "");
    EXPECT_EQ(Replicar("ab", 65535).size(), 131070u);
}

TEST(Replicar, KeepsEmbeddedZeroBytes) {
    const std::string t("a\0b", 3);
    EXPECT_EQ(Replicar(t, 2), std::string("a\0ba\0b", 6));
}

struct PreencheCaso {
    const char* texto;
    char preenchimento;
    std::uint16_t largura;
    const char* esperado;
};

class PreencheEsquerdaTest : public testing::TestWithParam<PreencheCaso> {};

TEST_P(PreencheEsquerdaTest, PadsOnTheLeftAndNeverShortens) {
    const auto& c = GetParam();
    EXPECT_EQ(PreencheEsquerda(c.texto, c.preenchimento, c.largura), c.esperado);
}

INSTANTIATE_TEST_SUITE_P(Casos, PreencheEsquerdaTest,
                         testing::Values(PreencheCaso{"7", '0', 3, "007"},       // one digit to width 3
                                         PreencheCaso{"123", '0', 3, "123"},     // already at width
                                         PreencheCaso{"12345", '0', 3, "12345"}, // longer: unchanged
                                         PreencheCaso{"", '0', 4, "0000"},       // empty: all fill
                                         PreencheCaso{"", '*', 0, ""},           // width 0
                                         PreencheCaso{"ab", ' ', 5, "   ab"},    // other fill character
                                         PreencheCaso{"18", '0', 3, "018"}));    // an upper-line field

TEST(PreencheEsquerda, WidestWidth) {
    const std::string r = PreencheEsquerda("x", '0', 65535);
    ASSERT_EQ(r.size(), 65535u);
    EXPECT_EQ(r.back(), 'x');
    EXPECT_EQ(r.find_first_not_of('0'), 65534u);
}

TEST(TrocaVirgula, ReplacesEveryCommaAndNothingElse) {
    EXPECT_EQ(TrocaVirgula(","), ".");
    EXPECT_EQ(TrocaVirgula("1,234,56"), "1.234.56");
    EXPECT_EQ(TrocaVirgula("1.5 ;x"), "1.5 ;x");
    EXPECT_EQ(TrocaVirgula(""), "");
    EXPECT_EQ(TrocaVirgula(",,\xE1,"), "..\xE1.");
}

TEST(EhNumerico, DigitsOnly) {
    EXPECT_TRUE(EhNumerico(""));
    EXPECT_TRUE(EhNumerico("0123456789"));
    EXPECT_TRUE(EhNumerico(std::string(255, '9')));
    for (const char* t : {"12 3", "-12", "1.5", "1,5", "+1", "12a", "\xB9", "1\xB2"})
        EXPECT_FALSE(EhNumerico(t)) << t;
}

TEST(EhNumerico, LooksAtTheFirst255CharactersOnly) {
    EXPECT_TRUE(EhNumerico(std::string(255, '1') + "x"));
    EXPECT_FALSE(EhNumerico(std::string(254, '1') + "x"));
}

TEST(ComMilhares, APointBetweenThousands) {
    const std::pair<std::int64_t, const char*> casos[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1.000"},
        {125000, "125.000"},
        {1000000, "1.000.000"},
        {-1234, "-1.234"},
        {INT64_MIN, "-9.223.372.036.854.775.808"},
    };
    for (const auto& [numero, texto] : casos)
        EXPECT_EQ(ComMilhares(numero), texto) << numero;
}
