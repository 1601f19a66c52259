// The deposit slip of a day: what it holds and how its pages fall.
#include "cadastro/Bordero.h"

#include <map>

#include "tests/support/TableFixture.h"

using namespace morvane;
using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

// Widths for the layout as a font would give them: a wide capital, a narrow letter, a digit, the rest
// (UTF-8 continuation bytes count nothing).
double Largura(Peso peso, std::string_view texto, double corpo) {
    double em = 0;
    // Read as unsigned char, because std::isdigit is defined only for that range and EOF, and a
    // plain char may be negative. "É" is the bytes C3 89: the first counts 0.65 and the second is
    // skipped, so an accented letter has one width.
    for (const unsigned char c : texto) {
        if ((c & 0xC0) == 0x80) continue;
        em += c == 'W' || c == 'M'               ? 0.95
              : c == 'i' || c == 'l' || c == ' ' ? 0.3
              : std::isdigit(c)                  ? 0.6
                                                 : 0.65;
    }
    // Bold runs a tenth wider: "W1" at size 10 measures (0.95 + 0.6) * 10 = 15.5 plain and 17.05
    // bold.
    return em * corpo * (peso == Peso::Negrito ? 1.1 : 1.0);
}

// Starts each test with the register open, so rows can be added at once.
class BorderoTest : public TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        cheques->open();
    }
    // d(15) is 15/03/2024, the date the page heading is checked for below.
    static constexpr auto d = marco;
    // The issuer's name is made from cmc7, so each row can be told apart. A dia of nullopt leaves
    // the cheque without a deposit day, and apagar is handed on to add to make a row the slip must
    // pass over.
    void linha(const std::string& cmc7, double valor, std::optional<year_month_day> dia,
               const std::string& banco, const std::string& agencia, const std::string& cheque,
               bool apagar = false) {
        add(*cheques, {cmc7, valor, dia, "Emitente " + cmc7, banco},
            {{"AGENCIA", agencia}, {"CHEQUE", cheque}}, apagar);
    }
    // Every text of the pages, one line per positioned text, page after page.
    static std::vector<std::string> textos(const PaginaImpressa& p) {
        std::vector<std::string> r;
        for (const auto& t : p.textos)
            r.push_back(t.texto);
        return r;
    }
};

// Seven rows go in and four come out: the one of the 16th, the undated one and the deleted one are
// left out. Banks and branches are entered out of order, so the order checked comes from the slip
// and not from the table.
TEST_F(BorderoTest, DayChequesGroupedByBankWithExactSums) {
    linha("a", 0.10, d(15), "237", "0002", "000010");
    linha("b", 1234.56, d(15), "001", "0009", "000020");
    linha("c", 0.20, d(15), "237", "0001", "000030");
    linha("outro-dia", 999, d(16), "001", "0001", "000040");
    linha("sem-data", 999, std::nullopt, "001", "0001", "000050");
    linha("apagado", 999, d(15), "001", "0001", "000060", true);
    linha("d", -5.05, d(15), "001", "0001", "000070");

    const Bordero b = BorderoDoDia(*cheques, d(15));
    ASSERT_EQ(b.bancos.size(), 2u);
    EXPECT_EQ(b.bancos[0].banco, "001");
    ASSERT_EQ(b.bancos[0].cheques.size(), 2u);
    EXPECT_EQ(b.bancos[0].cheques[0].cheque, "000070"); // by branch within the bank
    EXPECT_EQ(b.bancos[0].cheques[1].cheque, "000020");
    // The negative value lowers its bank's sum: 123456 - 505 = 122951 cents, and with the 30 of
    // bank 237 the day's total is 122981.
    EXPECT_EQ(b.bancos[0].centavos, 123456 - 505);
    EXPECT_EQ(b.bancos[1].banco, "237");
    EXPECT_EQ(b.bancos[1].cheques[0].cheque, "000030");
    EXPECT_EQ(b.bancos[1].centavos, 30); // 0.1 + 0.2 in cents, not in binary fractions
    EXPECT_EQ(b.cheques, 4);
    EXPECT_EQ(b.centavos, 123456 - 505 + 30);

    // A day without cheques gives an empty slip, not an error.
    EXPECT_EQ(BorderoDoDia(*cheques, d(14)).cheques, 0);
}

// 70 cheques of bank 001 and 60 of bank 341 fill three pages, so bank 001 runs over the first page
// break and bank 341 over the second.
TEST_F(BorderoTest, EveryPageNumberedAndABankGoingOnIsNamedAgain) {
    for (int i = 0; i < 130; ++i) {
        char cheque[8];
        std::snprintf(cheque, sizeof cheque, "%06d", i);
        linha("x" + std::to_string(i), 1, d(15), i < 70 ? "001" : "341", "0001", cheque);
    }
    const auto paginas = PaginasDoBordero(BorderoDoDia(*cheques, d(15)), "Escritório", Largura);
    ASSERT_EQ(paginas.size(), 3u);
    size_t linhasDeCheque = 0;
    for (size_t i = 0; i < paginas.size(); ++i) {
        const auto t = textos(paginas[i]);
        // Matches a whole positioned text, not a part of one, so a heading joined to another text
        // would not be found.
        const auto tem = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); };
        EXPECT_TRUE(tem("Página " + std::to_string(i + 1) + " de 3")) << i;
        EXPECT_TRUE(tem("Depósito em 15/03/2024")) << i;
        EXPECT_TRUE(tem("Pasta: Escritório")) << i;
        for (const auto& p : paginas[i].textos) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, kLarguraA4);
            // Keeps the lowest baseline at least 20 units above the foot of the page.
            EXPECT_LE(p.y, kAlturaA4 - 20);
            // Only cheque rows can print this amount here, since the subtotals are R$ 70,00 and R$
            // 60,00 and the total is R$ 130,00. Summed over the pages, it shows whether a page
            // break dropped or repeated a row.
            if (p.texto == "R$ 1,00") ++linhasDeCheque;
        }
    }
    EXPECT_EQ(linhasDeCheque, 130u);
    const auto p2 = textos(paginas[1]);
    EXPECT_NE(std::find(p2.begin(), p2.end(), "Banco 001 BCO DO BRASIL S.A. (continuação)"), p2.end());
    const auto p3 = textos(paginas[2]);
    EXPECT_NE(std::find(p3.begin(), p3.end(), "Subtotal do banco 341: 60 cheques"), p3.end());
    EXPECT_NE(std::find(p3.begin(), p3.end(), "R$ 130,00"), p3.end());
}

// Takes the widest content on purpose: long issuers, a large value and a folder name of 200
// letters. Each text is then measured with the same Largura the layout was given, so the spans
// checked are those the layout reckoned with.
TEST_F(BorderoTest, NoTextRunsIntoAnotherOnItsLine) {
    linha("largo", 999999999.99, d(15), "001", "9999", "999999");
    // Must follow the linha call directly: edit works on the current row, the one just added, and
    // replaces the issuer linha gave it.
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsString(std::string(60, 'W'));
    cheques->post();
    linha("acentos", 123456.78, d(15), "001", "0001", "000001");
    cheques->edit();
    cheques->fieldByName("EMITENTE")
        .setAsString("ÁÉÍÓÚ ÇÃÕ MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    cheques->post();
    const auto paginas = PaginasDoBordero(BorderoDoDia(*cheques, d(15)), std::string(200, 'P'), Largura);
    ASSERT_EQ(paginas.size(), 1u);
    // Keyed by the exact y, so texts are compared with each other only when their baselines are
    // equal to the last bit.
    std::map<double, std::vector<std::pair<double, double>>> porLinha; // baseline -> (start, end)
    for (const auto& t : paginas[0].textos) {
        const double largura = Largura(t.peso, t.texto, t.corpo);
        // For right-aligned text x is the right edge: 40 wide at x = 500 covers 460 to 500.
        const double inicio = t.alinhamento == Alinhamento::Direita ? t.x - largura : t.x;
        EXPECT_GE(inicio, 0) << t.texto;
        EXPECT_LE(inicio + largura, kLarguraA4) << t.texto;
        porLinha[t.y].push_back({inicio, inicio + largura});
    }
    for (auto& [y, trechos] : porLinha) {
        // Once sorted by start, checking neighbours is enough: if each span ends before the next
        // one starts, no two spans of the line can meet.
        std::sort(trechos.begin(), trechos.end());
        for (size_t i = 1; i < trechos.size(); ++i)
            EXPECT_LT(trechos[i - 1].second, trechos[i].first) << "linha em " << y;
    }
}

// However many cheques the day has, the last page holds the last cheque with its bank's subtotal and
// the day's total: never the total alone, nor a subtotal without its cheques.
TEST_F(BorderoTest, TheLastPageNeverHoldsTheTotalsAlone) {
    // Built by hand, without the register, so the sums must be kept in step with the rows here, as
    // the layout receives them ready made.
    Bordero b;
    b.dia = d(15);
    b.bancos.resize(2);
    b.bancos[0].banco = "001";
    b.bancos[1].banco = "341";
    // Lays the slip out again after each added cheque, so the list ends at every possible height
    // of a page, also where only the subtotal or the total would spill over.
    for (int n = 1; n <= 200; ++n) {
        // Odd counts go to bank 341 and even ones to 001, so both banks grow together and the last
        // bank gains a cheque at every other step.
        auto& banco = b.bancos[n % 2];
        banco.cheques.push_back({banco.banco, "0001", "0000000001", std::to_string(n), "Emitente", 100});
        banco.centavos += 100;
        b.cheques = n;
        b.centavos += 100;
        const auto paginas = PaginasDoBordero(b, "Loja", Largura);
        const auto ultima = textos(paginas.back());
        const auto cheques = std::count(ultima.begin(), ultima.end(), "R$ 1,00");
        EXPECT_GE(cheques, 1) << n << " cheques, " << paginas.size() << " páginas";
    }
}

} // namespace
