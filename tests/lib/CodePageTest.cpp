#include "lib/CodePage.h"
#include "lib/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace morvane;

TEST(CodePage, KnowsTheTableCodePages) {
    for (int cp : {437, 850, 860, 1252})
        EXPECT_TRUE(isSupported(cp)) << cp;
    // Not single-byte, not ASCII-based, or not a code page at all.
    for (int cp : {0, -1, 65001, 932, 37, 1258, 99999})
        EXPECT_FALSE(isSupported(cp)) << cp;
}

TEST(CodePage, UnsupportedCodePageThrows) {
    std::string out;
    EXPECT_THROW(toCodePage(65001, "a", out), Error);
    EXPECT_THROW(fromCodePage(12345, "a", out), Error);
}

struct Ida {
    int codePage;
    const char* utf8;
    const char* bytes;
};

class CodePageRoundTrip : public testing::TestWithParam<Ida> {};

TEST_P(CodePageRoundTrip, ConvertsBothWays) {
    const auto& c = GetParam();
    std::string bytes, back;
    ASSERT_TRUE(toCodePage(c.codePage, c.utf8, bytes));
    EXPECT_EQ(bytes, c.bytes);
    ASSERT_TRUE(fromCodePage(c.codePage, bytes, back));
    EXPECT_EQ(back, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Casos, CodePageRoundTrip,
                         testing::Values(Ida{850, "ã", "\xC6"}, Ida{850, "ç", "\x87"},
                                         Ida{850, "João Açaí",
                                             "Jo\xC6o A\x87"
                                             "a\xA1"},
                                         Ida{437, "ç", "\x87"}, Ida{860, "ã", "\x84"}, Ida{860, "Õ", "\x99"},
                                         Ida{1252, "á", "\xE1"}, Ida{1252, "€", "\x80"},
                                         Ida{1252, "¹", "\xB9"},
                                         Ida{850, "plain ASCII, 123", "plain ASCII, 123"}, Ida{850, "", ""}));

TEST(CodePage, ReportsTheFirstCharacterTheTargetCannotHold) {
    std::string out, bad;
    EXPECT_FALSE(toCodePage(850, "preço 10 € e ¥", out, &bad));
    EXPECT_EQ(bad, "€");
    EXPECT_FALSE(toCodePage(1252, "a\xE2\x82", out, &bad)); // truncated sequence at the end
    EXPECT_EQ(bad, "\xE2");
    EXPECT_FALSE(toCodePage(1252, "x\xFFy", out, &bad)); // not UTF-8 at all
    EXPECT_EQ(bad, "\xFF");
    EXPECT_FALSE(toCodePage(1252, "\xED\xA0\x80", out, &bad)); // encoded surrogate
    EXPECT_FALSE(toCodePage(1252, "\xC0\xB1", out, &bad));     // overlong "1"
    EXPECT_FALSE(toCodePage(1252, "日本", out, nullptr));      // no place to report: still false
}

// A letter followed by its combining accent, as some keyboards and pastes give it, is the letter the
// code page holds; a mark with no composed letter is still refused.
TEST(CodePage, TakesALetterAndItsCombiningAccentAsTheComposedLetter) {
    std::string out, bad;
    ASSERT_TRUE(morvane::toCodePage(850, "Sa\u0301 Joa\u0303o", out, &bad));
    EXPECT_EQ(out, "S\xA0 Jo\xC6o");
    EXPECT_EQ(morvane::toCodePageOr(850, "c\u0327x\u0301", '?'), "\x87x?");
    EXPECT_FALSE(morvane::toCodePage(850, "x\u0301", out, &bad));
    EXPECT_EQ(bad, "\u0301");
}

TEST(CodePage, NeverTransliterates) {
    std::string out, bad;
    // A strict converter must not turn these into look-alikes such as "1", "\"" or "-".
    EXPECT_FALSE(toCodePage(850, "\xEF\xBC\x91", out, &bad)); // fullwidth one
    EXPECT_EQ(bad, "\xEF\xBC\x91");
    EXPECT_FALSE(toCodePage(437, "“x”", out, &bad));
    EXPECT_EQ(bad, "“");
}

TEST(CodePage, ReportsBytesTheCodePageLeavesUndefined) {
    std::string out, bad;
    EXPECT_FALSE(fromCodePage(1252, "ab\x81", out, &bad));
    EXPECT_EQ(bad, "\x81");
}

TEST(CodePage, ReusesTheOutputAndRepeatsCleanly) {
    std::string out = "leftover text that must go";
    ASSERT_TRUE(toCodePage(850, "ã", out));
    EXPECT_EQ(out, "\xC6");
    // A failed conversion must not leave state behind for the next one on the same handle.
    std::string bad;
    EXPECT_FALSE(toCodePage(850, "€ã", out, &bad));
    ASSERT_TRUE(toCodePage(850, "ãé", out));
    EXPECT_EQ(out, "\xC6\x82");
}

TEST(CodePage, LongTextsConvertCompletely) {
    std::string utf8;
    for (int i = 0; i < 20000; ++i)
        utf8 += "ação;";
    std::string bytes, back;
    ASSERT_TRUE(toCodePage(850, utf8, bytes));
    EXPECT_EQ(bytes.size(), 20000u * 5);
    ASSERT_TRUE(fromCodePage(850, bytes, back));
    EXPECT_EQ(back, utf8);
}

TEST(CodePage, EveryByteOf850RoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::string utf8, back;
    ASSERT_TRUE(fromCodePage(850, all, utf8));
    ASSERT_TRUE(toCodePage(850, utf8, back));
    EXPECT_EQ(back, all);
}

TEST(CodePage, LenientFormsReplaceWhatCannotBeConverted) {
    EXPECT_EQ(toCodePageOr(850,
                           "a€b\xFF"
                           "c",
                           '?'),
              "a?b?c");
    EXPECT_EQ(toCodePageOr(850, "ã日", '_'), "\xC6_");
    EXPECT_EQ(fromCodePageOr(1252, "\x81\xE1", '?'), "?á");
}

TEST(CodePage, EachThreadConvertsOnItsOwn) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&failures] {
            std::string out;
            for (int i = 0; i < 2000; ++i)
                if (!toCodePage(850, "ação", out) || out != "a\x87\xC6o") ++failures;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(CodePage, IsAscii) {
    EXPECT_TRUE(isAscii(""));
    EXPECT_TRUE(isAscii("0123456789abcdefghij\x7F"));
    EXPECT_FALSE(isAscii("0123456789abcdef\x80"));
    EXPECT_FALSE(isAscii("\xC3\xA3"));
}
