// morvane-cli bordero: the day's slip as a PDF, read back as text.
#include "tests/support/ComandoEmTeste.h"

#include <cstdio>
#include <filesystem>

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

// The text of a PDF as a reader extracts it, or empty with the reason when it cannot.
std::string TextoDoPdf(const std::string& arquivo) {
    std::string texto;
    // The final "-" sends the text to standard output, and 2>&1 adds the tool's own complaints to
    // it, so a failure carries its reason. -layout keeps a label and its amount on one line, which
    // LinhaCom depends on.
    FILE* p = popen(("pdftotext -layout '" + arquivo + "' - 2>&1").c_str(), "r");
    if (!p) return {};
    char bloco[4096];
    // Reads to the end before pclose, or the tool could be cut off while still writing.
    for (size_t n; (n = fread(bloco, 1, sizeof bloco, p)) > 0;)
        texto.append(bloco, n);
    // The prefix marks a failed run; the test searches for it before trusting the text.
    return pclose(p) == 0 ? texto : "pdftotext falhou: " + texto;
}

size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
    size_t n = 0;
    // Advances by one character after each hit, so overlapping occurrences count too: "aa" is
    // found twice in "aaa".
    for (size_t i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1))
        ++n;
    return n;
}

// The line of the text holding `trecho`, without the blanks at its end.
std::string LinhaCom(const std::string& texto, const std::string& trecho) {
    const size_t p = texto.find(trecho);
    if (p == std::string::npos) return "(nenhuma linha com \"" + trecho + "\")";
    // On the first line rfind gives npos, and npos + 1 wraps to 0, the start of the text.
    const size_t inicio = texto.rfind('\n', p) + 1;
    // Without a newline after the match the length is far too large, and substr cuts it at the end
    // of the text.
    std::string linha = texto.substr(inicio, texto.find('\n', p) - inicio);
    return linha.substr(0, linha.find_last_not_of(' ') + 1);
}

bool TerminaCom(const std::string& texto, const std::string& fim) {
    // The size is compared first because the subtraction would wrap on a shorter text and make
    // compare throw.
    return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

using Bordero = ComandoEmTeste;

TEST_F(Bordero, EveryChequeOfTheDaySubtotalsCountAndTotalInThePdf) {
    std::string csv = "CMC7,BANCO,AGENCIA,CONTA,CHEQUE,VALOR,DEPOSITO,EMITENTE\n";
    // 150 cheques over three banks: several pages, a bank going on to the next.
    for (int i = 0; i < 150; ++i) {
        char linha[160];
        // Every field derives from i, so the checks below can work it out again. For i = 7 the row
        // is bank 237, agency 0000, account 0000500007, cheque 100007 and value 1007.07.
        std::snprintf(linha, sizeof linha,
                      "b%d,%s,%04d,%010d,%06d,%d.%02d,2024-03-15,Emitente nº %d (São Paulo)\n", i,
                      i % 3 == 0   ? "001"
                      : i % 3 == 1 ? "237"
                                   : "341",
                      i % 7, 500000 + i, 100000 + i, 1000 + i, i % 100, i);
        csv += linha;
    }
    // A cheque of the next day, with a number no other row has, to show that the slip leaves it
    // out.
    csv += "outro,001,0001,0000000001,999999,5,2024-03-16,Outro dia\n";
    ASSERT_EQ(Executa({"importar"}, csv).codigo, SaidaOk);

    const std::string pdf = Arquivo("bordero.pdf");
    const Resultado r = Executa({"bordero", "--dia", "2024-03-15", "--saida", pdf});
    ASSERT_EQ(r.codigo, SaidaOk) << r.err;
    const std::string texto = TextoDoPdf(pdf);
    ASSERT_EQ(texto.find("pdftotext falhou"), std::string::npos) << texto;

    // Sums are kept in whole cents so that no rounding enters the expected totals.
    int64_t centavos[3] = {0, 0, 0};
    for (int i = 0; i < 150; ++i) {
        char cheque[8];
        std::snprintf(cheque, sizeof cheque, "%06d", 100000 + i);
        // Exactly one hit means the cheque is neither lost nor repeated at a page break. The
        // zero-padded accounts start their digits at 500000, so they do not contain any of these
        // numbers.
        EXPECT_EQ(Ocorrencias(texto, cheque), 1u) << cheque;
        // For i = 7 this adds 1007 * 100 + 7 = 100707 cents to the second bank.
        centavos[i % 3] += (1000 + i) * 100 + i % 100;
    }
    EXPECT_EQ(Ocorrencias(texto, "999999"), 0u);
    // Covers accented letters, and parentheses, which delimit strings inside a PDF and need
    // escaping there.
    EXPECT_NE(texto.find("Emitente nº 7 (São Paulo)"), std::string::npos);
    // Formats the amount independently of the program under test, for values that are not
    // negative. 5369575 cents, the first bank's sum, splits into 53695 and 75; a point goes in
    // three digits from the right, giving "R$ 53.695,75". The index is a signed int so that it can
    // pass below zero and end the loop.
    const auto reais = [](int64_t c) {
        std::string inteiro = std::to_string(c / 100);
        for (int i = int(inteiro.size()) - 3; i > 0; i -= 3)
            inteiro.insert(size_t(i), 1, '.');
        char dec[4];
        std::snprintf(dec, sizeof dec, "%02d", int(c % 100));
        return "R$ " + inteiro + "," + dec;
    };
    const char* bancos[3] = {"001", "237", "341"};
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(
            TerminaCom(LinhaCom(texto, std::string("Subtotal do banco ") + bancos[b] + ": 50 cheques "),
                       " " + reais(centavos[b])))
            << LinhaCom(texto, std::string("Subtotal do banco ") + bancos[b]) << " / " << reais(centavos[b]);
    const std::string total = LinhaCom(texto, "Total do dia 15/03/2024: 150 cheques em 3 bancos ");
    EXPECT_TRUE(TerminaCom(total, " " + reais(centavos[0] + centavos[1] + centavos[2]))) << total;
    const std::string nomeDaPasta = std::filesystem::path(pasta.path()).filename().string();
    // The folder's name is expected once on each page, so counting it gives the number of pages.
    const size_t paginas = Ocorrencias(texto, "Pasta: " + nomeDaPasta);
    EXPECT_GE(paginas, 3u);
    for (size_t p = 1; p <= paginas; ++p)
        EXPECT_EQ(Ocorrencias(texto, "Página " + std::to_string(p) + " de " + std::to_string(paginas)), 1u);
    // The heading with the date has to be repeated on every page.
    EXPECT_EQ(Ocorrencias(texto, "Depósito em 15/03/2024"), paginas);
}

TEST_F(Bordero, ADayWithoutChequesWritesNothing) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\na,1,2024-03-15\n").codigo, SaidaOk);
    const std::string pdf = Arquivo("vazio.pdf");
    const Resultado r = Executa({"bordero", "--dia", "2024-03-14", "--saida", pdf});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.err, "nenhum cheque para depositar em 14/03/2024; o borderô não foi gravado\n");
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 2); // .dbf and .mdx only

    // Usage and writing errors leave nothing either.
    EXPECT_EQ(Executa({"bordero", "--saida", pdf}).codigo, SaidaErro);
    EXPECT_EQ(Executa({"bordero", "--dia", "2024-3-15", "--saida", pdf}).codigo, SaidaErro);
    EXPECT_EQ(Executa({"bordero", "--dia", "2024-03-15"}).codigo, SaidaErro);
    // This day does have a cheque, so the failure comes from the folder "falta", which does not
    // exist, and not from an empty slip.
    const Resultado semPasta = Executa({"bordero", "--dia", "2024-03-15", "--saida", Arquivo("falta/b.pdf")});
    EXPECT_EQ(semPasta.codigo, SaidaErro);
    EXPECT_NE(semPasta.err.find("falta/b.pdf"), std::string::npos) << semPasta.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 2);
}

} // namespace
