// Numbers as stored and as read back as text: plain decimals (never an exponent), and a stored value
// that is read back and stored again keeps its text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "data/FieldText.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

std::string stored(double v) {
    std::string s(18, '?');
    putFloat(s.data(), 18, 8, v);
    return s;
}

TEST(NumberText, PlainDecimalsWithoutExponentOrNeedlessZeros) {
    const struct {
        double value;
        const char* text;
        const char* stored;
    } cases[] = {
        {100000, "100000", "   100000.00000000"},
        {0.00000001, "0.00000001", "        0.00000001"},
        {1234.5, "1234.5", "     1234.50000000"},
        {10, "10", "       10.00000000"},
        {-5, "-5", "       -5.00000000"},
        {-0.0, "0", "        0.00000000"},
        {0.1 + 0.2, "0.30000000000000004", "        0.30000000"},
        {1e15, "1000000000000000", "1000000000000000.0"},
        // the double's own digits would be 99999999999.990005...
        {99999999999.99, "99999999999.99", "99999999999.990000"},
        {-99999999999.99, "-99999999999.99", "-99999999999.99000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plainNumberText(c.value), c.text);
        EXPECT_EQ(stored(c.value), c.stored);
    }
}

// Read back, shown as plain text, taken again as a number and stored: the same text every time. With
// the double's exact digits a few values in a hundred of those with ten or more integer digits came
// back one digit off.
TEST(NumberText, AValueReadBackIsStoredAgainUnchanged) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::pow(10.0, double(random() % 12));
        const double value = std::uniform_real_distribution<double>(-magnitude, magnitude)(random);
        const std::string first = stored(value);
        const std::string shown = plainNumberText(parseNumber(first).value());
        double taken = 0; // as importar takes a value back
        std::from_chars(shown.data(), shown.data() + shown.size(), taken);
        const std::string again = stored(taken);
        ASSERT_EQ(plainNumberText(parseNumber(again).value()), shown) << first << " / " << again;
    }
}

TEST_F(TableFixture, FloatFieldsReadAsPlainDecimals) {
    cheques->open();
    for (double v : {100000.0, 0.00000001, 99999999999.99})
        add(*cheques, {"V", v});
    std::vector<std::string> texts = walk(*cheques, "VALOR");
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"0.00000001", "100000", "99999999999.99"}));
    // A number given to a character field is written as plain decimals too.
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsFloat(1e-7);
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(), "0.0000001");
    cheques->cancel();
}

} // namespace

namespace {

// Digits kept as they are: what another tool stored in a wide field, and what comes back from a listing.
TEST(NumberText, PlainDecimalsAreStoredAndReadDigitForDigit) {
    const struct {
        const char* text;
        const char* stored; // nullptr: refused
        const char* read;   // the stored text read back
    } cases[] = {
        {"12.5", "   12.50000000", "12.5"},
        {"99999999999999999", "99999999999999999", "99999999999999999"},
        {"-9999999999999.999", "-9999999999999.999", "-9999999999999.999"},
        {"12345678.123456789", "12345678.123456789", "12345678.123456789"},
        {"1234567890.5", "1234567890.5000000", "1234567890.5"},
        {"007.50", "7.50000000", "7.5"},
        {".5", "0.50000000", "0.5"},
        {"-0", "0.00000000", "0"},
        {"1234567890123456789", nullptr, nullptr},
        {"0.1234567890123456789", nullptr, nullptr},
        {"1e5", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"-", nullptr, nullptr},
        {"1.2.3", nullptr, nullptr},
        {" 5", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string field(18, '?');
        ASSERT_EQ(putDecimal(field.data(), 18, 8, c.text), c.stored != nullptr);
        if (!c.stored) {
            EXPECT_EQ(field, std::string(18, '?')); // untouched
            continue;
        }
        EXPECT_EQ(field, std::string(18 - std::strlen(c.stored), ' ') + c.stored);
        EXPECT_EQ(storedDecimalText(field), c.read);
    }
    EXPECT_FALSE(storedDecimalText("     1e5").has_value());
    EXPECT_FALSE(storedDecimalText("        ").has_value());
}

} // namespace
