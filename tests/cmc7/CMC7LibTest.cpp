#include "cmc7/CMC7Lib.h"
#include "lib/TextoAnsi.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {
const std::string kBanda = "<00123451<0180001235>500000123455:";
const std::string kDigitos = "001234510180001235500000123455";
} // namespace

TEST(CMC7Invalido, IsTheAnsiTextOf15Characters) {
    EXPECT_EQ(CMC7Invalido.size(), 15u);
    EXPECT_EQ(CMC7Invalido[8], '\xE1');
    EXPECT_EQ(DeAnsi(CMC7Invalido), "CMC7 Inválido !");
    EXPECT_EQ(ParaAnsi("CMC7 Inválido !"), CMC7Invalido);
}

TEST(SoNumeros, KeepsDigitsInOrder) {
    EXPECT_EQ(SoNumeros(kBanda), kDigitos);
    EXPECT_EQ(SoNumeros(""), "");
    EXPECT_EQ(SoNumeros("a1 b2-3/\xB9\xB2 4"), "1234"); // superscripts are no digits
    EXPECT_EQ(SoNumeros(std::string(300, '7')).size(), 255u);
}

TEST(ValidaCMC7, TheExampleBandIsValid) {
    EXPECT_TRUE(ValidaCMC7(kBanda));
    EXPECT_TRUE(ValidaCMC7(kDigitos));
}

TEST(ValidaCMC7, SeparatorsBlanksAndLettersDoNotMatter) {
    for (const char* b : {"001234510180001235500000123455", " 00123451 0180001235 500000123455 ",
                          "X0012345Y1Z0180001235ab500000123455\xE1",
                          "0-0-1-2-3-4-5-1-0-1-8-0-0-0-1-2-3-5-5-0-0-0-0-0-1-2-3-4-5-5"})
        EXPECT_TRUE(ValidaCMC7(b)) << b;
}

TEST(ValidaCMC7, EachCheckDigitIsChecked) {
    // Digit 19 guards 1-7, digit 8 guards 9-18, digit 30 guards 20-29.
    for (std::size_t pos : {0u, 6u, 18u, 7u, 8u, 17u, 19u, 28u, 29u}) {
        std::string d = kDigitos;
        d[pos] = d[pos] == '9' ? '0' : static_cast<char>(d[pos] + 1);
        EXPECT_FALSE(ValidaCMC7(d)) << "digit " << pos + 1 << " changed";
    }
}

TEST(ValidaCMC7, NeedsExactly30Digits) {
    EXPECT_FALSE(ValidaCMC7(kDigitos.substr(0, 29)));
    EXPECT_FALSE(ValidaCMC7(kDigitos + "0"));
    EXPECT_FALSE(ValidaCMC7("0" + kDigitos));
    EXPECT_FALSE(ValidaCMC7(""));
}

TEST(ValidaCMC7, JudgesTheFirst255CharactersOnly) {
    // A 31st digit beyond character 255 is not seen: the band stays valid.
    std::string longo = kBanda + std::string(255 - kBanda.size(), ' ') + "9";
    ASSERT_EQ(longo.size(), 256u);
    EXPECT_TRUE(ValidaCMC7(longo));
    // A band whose last digit lies beyond character 255 loses it.
    std::string cortado = std::string(223, ' ') + kBanda;
    ASSERT_EQ(cortado.size(), 257u);
    EXPECT_FALSE(ValidaCMC7(cortado));
    EXPECT_EQ(CMC7Conta(cortado), CMC7Invalido);
}

TEST(CamposDaBanda, ExampleFields) {
    EXPECT_EQ(CMC7Banco(kBanda), "001");
    EXPECT_EQ(CMC7Agencia(kBanda), "2345");
    EXPECT_EQ(CMC7Compe(kBanda), "018");
    EXPECT_EQ(CMC7Cheque(kBanda), "000123");
    EXPECT_EQ(CMC7Conta(kBanda), "0000012345");
}

TEST(CamposDaBanda, DoNotCheckTheCheckDigits) {
    const std::string d = "123456789012345678901234567890";
    ASSERT_FALSE(ValidaCMC7(d));
    EXPECT_EQ(CMC7Banco(d), "123");
    EXPECT_EQ(CMC7Agencia(d), "4567");
    EXPECT_EQ(CMC7Compe(d), "901");
    EXPECT_EQ(CMC7Cheque(d), "234567");
    EXPECT_EQ(CMC7Conta(d), "0123456789");
}

TEST(CamposDaBanda, WrongDigitCountGivesTheInvalidMarker) {
    for (const std::string& b : {kDigitos.substr(1), kDigitos + "1", std::string("abc"), std::string()}) {
        EXPECT_EQ(CMC7Banco(b), CMC7Invalido);
        EXPECT_EQ(CMC7Agencia(b), CMC7Invalido);
        EXPECT_EQ(CMC7Compe(b), CMC7Invalido);
        EXPECT_EQ(CMC7Cheque(b), CMC7Invalido);
        EXPECT_EQ(CMC7Conta(b), CMC7Invalido);
    }
}

struct DigitoCaso {
    const char* digitos;
    char modulo10;
    char modulo11;
};

class ModuloTest : public testing::TestWithParam<DigitoCaso> {};

TEST_P(ModuloTest, CheckDigits) {
    const auto& c = GetParam();
    if (c.modulo10) {
        EXPECT_EQ(Modulo10(c.digitos), c.modulo10) << "Modulo10 of " << c.digitos;
    }
    if (c.modulo11) {
        EXPECT_EQ(Modulo11(c.digitos), c.modulo11) << "Modulo11 of " << c.digitos;
    }
}

// A zero expectation means "not part of this case".
INSTANTIATE_TEST_SUITE_P(
    Casos, ModuloTest,
    testing::Values(DigitoCaso{"1234567", '4', 0}, DigitoCaso{"0000000", '0', 0}, DigitoCaso{"", '0', '0'},
                    DigitoCaso{"0012345", '5', 0}, DigitoCaso{"0180001235", '1', 0},
                    DigitoCaso{"0000012345", '5', '5'}, DigitoCaso{"0180012345", 0, '8'},
                    DigitoCaso{"000123", 0, '6'}, DigitoCaso{"7700012345", 0, '3'},
                    DigitoCaso{"00000123455", 0, '2'},
                    // Remainders 1 and 0 both give "0" (r = 10 and r = 11); remainder 10 gives "1".
                    DigitoCaso{"6", 0, '0'}, DigitoCaso{"0", 0, '0'}, DigitoCaso{"5", 0, '1'},
                    // Weights restart at 2 after 9: eight "1" sum 44 (r 0 -> "0"), nine sum 46.
                    DigitoCaso{"11111111", 0, '0'}, DigitoCaso{"111111111", 0, '9'}));

TEST(Modulo11Conta, RemainderTenDependsOnTheBank) {
    EXPECT_EQ(Modulo11Conta("0000000006", "001"), 'X');
    EXPECT_EQ(Modulo11Conta("0000000006", "237"), '0');
    EXPECT_EQ(Modulo11Conta("0000000006", "1"), '0');
    EXPECT_EQ(Modulo11Conta("0000000006", "001 "), '0');
    EXPECT_EQ(Modulo11Conta("0000012345", "001"), '5');
    EXPECT_EQ(Modulo11Conta("", "001"), '0');
    // Weights 9..2 then 9 again: nine "1" sum 44+9 = 53, remainder 9.
    EXPECT_EQ(Modulo11Conta("111111111", "237"), '9');
}

// Non-digits count with their code minus 48, taken as a signed byte; the remainders follow
// truncating division, so a negative sum gives a character outside "0".."9".
TEST(NonDigitArithmetic, HandComputedCases) {
    EXPECT_EQ(DigitoValor('X'), 40);
    EXPECT_EQ(DigitoValor('\xE1'), -79);
    EXPECT_EQ(DigitoValor(' '), -16);
    // "X": 40*2 = 80 -> 8+0 = 8; 10 - 8 = 2.
    EXPECT_EQ(Modulo10("X"), '2');
    // "z": 74*2 = 148 -> tens 14 + units 8 = 22; 10 - 2 = 8.
    EXPECT_EQ(Modulo10("z"), '8');
    // "1A": A = 17*2 = 34 -> 7, then 1*1; sum 8 -> 2.
    EXPECT_EQ(Modulo10("1A"), '2');
    // 0xE1: -158 stays (not above 9); -158 % 10 = -8; 10 + 8 = 18 -> character 66.
    EXPECT_EQ(Modulo10("\xE1"), 'B');
    // "X": 80 % 11 = 3 -> 8.
    EXPECT_EQ(Modulo11("X"), '8');
    // "<1": 1*2 + 12*3 = 38, 38 % 11 = 5 -> 6.
    EXPECT_EQ(Modulo11("<1"), '6');
    // 0xE1: -158 % 11 = -4 -> 15 -> character 63.
    EXPECT_EQ(Modulo11("\xE1"), '?');
    // "X": 360 % 11 = 8.
    EXPECT_EQ(Modulo11Conta("X", "001"), '8');
    // 0xE1: -711 % 11 = -7 -> character 41.
    EXPECT_EQ(Modulo11Conta("\xE1", "001"), ')');
}

TEST(ModuloRoutines, LookAtTheFirst255CharactersOnly) {
    const std::string zeros(255, '0');
    EXPECT_EQ(Modulo10(zeros + "5"), '0'); // the "5" would give 9
    EXPECT_EQ(Modulo11(zeros + "5"), '0');
    EXPECT_EQ(Modulo11Conta(zeros + "1", "237"), '0');
    EXPECT_EQ(Modulo10(std::string(254, '0') + "5"), '9');
}

TEST(DigitoValor, ConvertsBothWays) {
    for (int v = 0; v <= 9; ++v) {
        EXPECT_EQ(ValorDigito(v), static_cast<char>('0' + v));
        EXPECT_EQ(DigitoValor(ValorDigito(v)), v);
    }
    EXPECT_EQ(ValorDigito(10), ':');
    EXPECT_EQ(ValorDigito(-49), '\xFF');
    EXPECT_EQ(DigitoValor('\xFF'), -49);
}
