#include "cli/LeitorDeLinhas.h"
#include "lib/Errors.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace morvane::cli;

namespace {

std::vector<std::string> Linhas(const std::string& texto, std::size_t limite = LeitorDeLinhas::LimitePadrao) {
    std::istringstream in(texto);
    LeitorDeLinhas leitor(in, {}, limite);
    std::vector<std::string> r;
    std::string_view l;
    while (leitor.proxima(l))
        r.emplace_back(l);
    return r;
}

using V = std::vector<std::string>;

} // namespace

TEST(LeitorDeLinhas, LineEnds) {
    EXPECT_EQ(Linhas(""), V{});
    EXPECT_EQ(Linhas("\n"), V{""});
    EXPECT_EQ(Linhas("a\nb\n"), (V{"a", "b"}));
    EXPECT_EQ(Linhas("a\r\nb"), (V{"a", "b"})); // CRLF; last line without newline
    EXPECT_EQ(Linhas("a\n\r\n\nb"), (V{"a", "", "", "b"}));
    EXPECT_EQ(Linhas("a\rb\n"), (V{"a\rb"}));                                     // a CR inside a line stays
    EXPECT_EQ(Linhas("\xEF\xBB\xBFx\n\xEF\xBB\xBFy"), (V{"x", "\xEF\xBB\xBFy"})); // BOM only at the start
}

TEST(LeitorDeLinhas, LinesAcrossBlocks) {
    // Lines of growing length so that line ends, and CR/LF pairs, fall on every block edge.
    std::string texto;
    V esperado;
    for (int i = 0; i < 3000; ++i) {
        esperado.push_back(std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)));
        texto += esperado.back() + (i % 2 ? "\r\n" : "\n");
    }
    ASSERT_GT(texto.size(), 2u * 65536);
    EXPECT_EQ(Linhas(texto), esperado);
}

TEST(LeitorDeLinhas, LineLongerThanTheBlock) {
    const std::string longa(200000, 'x');
    EXPECT_EQ(Linhas("a\n" + longa + "\r\nb"), (V{"a", longa, "b"}));
}

TEST(LeitorDeLinhas, RefusesALineOverTheLimit) {
    EXPECT_EQ(Linhas(std::string(100, 'x') + "\r\n", 100).size(), 1u);
    EXPECT_THROW(Linhas("ok\n" + std::string(101, 'x') + "\n", 100), morvane::Error);
    EXPECT_THROW(Linhas(std::string(100000, 'x'), 1000), morvane::Error);
}

TEST(LeitorDeLinhas, NumbersTheLines) {
    std::istringstream in("a\n\nb");
    LeitorDeLinhas leitor(in);
    std::string_view l;
    std::vector<std::size_t> numeros;
    while (leitor.proxima(l))
        numeros.push_back(leitor.numeroDaLinha());
    EXPECT_EQ(numeros, (std::vector<std::size_t>{1, 2, 3}));
}
