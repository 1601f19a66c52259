#include "lib/TextoAnsi.h"
#include "lib/Biblioteca.h"

#include <gtest/gtest.h>

using namespace morvane;

struct ParaAnsiCaso {
    const char* nome;
    const char* utf8;
    const char* ansi;
};

class ParaAnsiTest : public testing::TestWithParam<ParaAnsiCaso> {};

TEST_P(ParaAnsiTest, Converts) {
    EXPECT_EQ(ParaAnsi(GetParam().utf8), GetParam().ansi);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ParaAnsiTest,
    testing::Values(
        ParaAnsiCaso{"ascii", "<00123451<0180001235>500000123455:", "<00123451<0180001235>500000123455:"},
        ParaAnsiCaso{"acentos", "Inválido ação", "Inv\xE1lido a\xE7\xE3o"}, ParaAnsiCaso{"euro", "€", "\x80"},
        ParaAnsiCaso{"fullwidth", "１２３", "???"}, ParaAnsiCaso{"arabicIndic", "١٢", "??"},
        ParaAnsiCaso{"superscript", "¹²³", "\xB9\xB2\xB3"}, ParaAnsiCaso{"cjk", "a日b", "a?b"},
        ParaAnsiCaso{"emoji", "1😀2", "1?2"},
        ParaAnsiCaso{"invalidBytes",
                     "1\xFF\xFE"
                     "2",
                     "1??2"},
        ParaAnsiCaso{"truncated", "9\xE2\x82", "9??"}, ParaAnsiCaso{"c1Control", "\xC2\x81", "?"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ParaAnsi, LookAlikeDigitsAreNeverDigits) {
    for (const char* t : {"１", "١", "¹", "۱", "𝟏"}) {
        const std::string ansi = ParaAnsi(t);
        ASSERT_EQ(ansi.size(), 1u) << t;
        EXPECT_FALSE(EhNumerico(ansi)) << t;
    }
}

TEST(ParaAnsi, BufferFormReusesTheCallersString) {
    std::string buffer = "something long enough to have a heap buffer of its own";
    ParaAnsi("ã", buffer);
    EXPECT_EQ(buffer, "\xE3");
    ParaAnsi("12", buffer);
    EXPECT_EQ(buffer, "12");
}

TEST(DeAnsi, BackToUtf8) {
    EXPECT_EQ(DeAnsi("CMC7 Inv\xE1lido !"), "CMC7 Inválido !");
    EXPECT_EQ(DeAnsi("\x80\xB9"), "€¹");
    EXPECT_EQ(DeAnsi("a\x81"
                     "b"),
              "a?b");
    EXPECT_EQ(DeAnsi(ParaAnsi("Conferência de cheques")), "Conferência de cheques");
}
