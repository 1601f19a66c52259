// Text form of values in a row and the index keys computed from it.
#include <gtest/gtest.h>

#include "data/FieldText.h"
#include "data/IndexKey.h"

using namespace morvane::data;
using namespace std::chrono;

namespace {

std::string floatText(double v, int length = 18, int decimals = 8) {
    std::string s(static_cast<size_t>(length), '?');
    putFloat(s.data(), length, decimals, v);
    return s;
}

TEST(ValueText, NumbersWithDecimals) {
    EXPECT_EQ(floatText(1234.5), "     1234.50000000");
    EXPECT_EQ(floatText(-5), "       -5.00000000");
    EXPECT_EQ(floatText(0), "        0.00000000");
    // A text longer than the field keeps its first characters.
    EXPECT_EQ(floatText(123456789012.5), "123456789012.50000");
}

TEST(ValueText, Integers) {
    std::string s(4, '?');
    ASSERT_TRUE(putInteger(s.data(), 4, 12));
    EXPECT_EQ(s, "  12");
    ASSERT_TRUE(putInteger(s.data(), 4, -999));
    EXPECT_EQ(s, "-999");
    EXPECT_FALSE(putInteger(s.data(), 4, 10000));
    EXPECT_EQ(s, "-999") << "a number that does not fit leaves the field";
}

TEST(ValueText, DatesAndTexts) {
    std::string d(8, '?');
    putDate(d.data(), year(2024) / March / 5);
    EXPECT_EQ(d, "20240305");
    EXPECT_EQ(parseDate("20240305"), year_month_day(year(2024) / March / 5));
    EXPECT_FALSE(parseDate("        "));
    EXPECT_FALSE(parseDate("20241332")) << "not a date";

    std::string c(5, '?');
    putText(c.data(), 5, "ab");
    EXPECT_EQ(c, "ab   ");
    putText(c.data(), 5, "abcdefg");
    EXPECT_EQ(c, "abcde");
    EXPECT_EQ(trimStored("  ab   "), "  ab");
    EXPECT_EQ(trimStored("     "), "");
}

TEST(ValueText, NumbersReadBack) {
    EXPECT_EQ(parseNumber("     1234.50000000"), 1234.5);
    EXPECT_EQ(parseNumber("       -5.00000000"), -5.0);
    EXPECT_FALSE(parseNumber("                  ").has_value());
    EXPECT_EQ(parseNumber("   12abc"), 0.0) << "text that is no number reads as 0";
    EXPECT_EQ(parseNumber("  12"), 12.0);
}

class RegisterKeys : public ::testing::Test {
protected:
    std::vector<DbfFieldDef> fields{{"BANCO", 'C', 3, 0, 1},
                                    {"AGENCIA", 'C', 4, 0, 4},
                                    {"CONTA", 'C', 10, 0, 8},
                                    {"VALOR", 'N', 18, 8, 18},
                                    {"DEPOSITO", 'D', 8, 0, 36}};
    std::string row = std::string(44, ' ');
    std::string key(const char* expr, int length) {
        auto k = IndexKey::compile(expr, fields, length);
        EXPECT_TRUE(k.has_value()) << expr;
        return k ? k->of(row.data()) : std::string();
    }
};

TEST_F(RegisterKeys, KeysFromStoredBytes) {
    row.replace(1, 3, "001");
    row.replace(4, 4, "12  ");
    row.replace(8, 10, "00123");
    row.replace(18, 18, "     1234.50000000");
    row.replace(36, 8, "20240305");
    EXPECT_EQ(key("BANCO+AGENCIA+CONTA", 17), "00112  00123     ");
    EXPECT_EQ(key("STR(VALOR,15,2)", 15), "        1234.50");
    EXPECT_EQ(key("dtos( deposito )", 8), "20240305");

    row.replace(18, 18, "       -5.00000000");
    EXPECT_EQ(key("STR(VALOR,15,2)", 15), "          -5.00");
    row.replace(18, 18, "123456789012345678");
    EXPECT_EQ(key("STR(VALOR,15,2)", 15), "123456789012345") << "longer text keeps its first 15";
}

TEST_F(RegisterKeys, BlankValuesGiveTheirKeys) {
    EXPECT_EQ(key("DTOS(DEPOSITO)", 8), "18991230");
    EXPECT_EQ(key("STR(VALOR,15,2)", 15), "           0.00");
    EXPECT_EQ(key("BANCO+AGENCIA+CONTA", 17), std::string(17, ' '));
}

TEST_F(RegisterKeys, UnknownExpressionsAreRefused) {
    EXPECT_FALSE(IndexKey::compile("UPPER(BANCO)", fields, 3));
    EXPECT_FALSE(IndexKey::compile("NOME", fields, 3));
    EXPECT_FALSE(IndexKey::compile("DTOS(BANCO)", fields, 8));
    EXPECT_FALSE(IndexKey::compile("STR(VALOR,x)", fields, 8));
}

} // namespace
