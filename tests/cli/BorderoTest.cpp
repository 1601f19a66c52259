// morvane-cli bordero: the day's slip as a PDF, read back as text.
#include "tests/support/ComandoEmTeste.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/CodePage.h"

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

// The text of a PDF as a reader extracts it, or empty with the reason when it cannot.
std::string TextoDoPdf(const std::string& arquivo) {
    // A nonzero exit status comes back as text starting with "pdftotext falhou", which the caller
    // looks for; since the command also sends stderr into the pipe, the tool's own message follows
    // that mark.
    std::string texto;
    FILE* p = popen(("pdftotext -layout '" + arquivo + "' - 2>&1").c_str(), "r");
    if (!p) return {};
    char bloco[4096];
    for (size_t n; (n = fread(bloco, 1, sizeof bloco, p)) > 0;)
        texto.append(bloco, n);
    return pclose(p) == 0 ? texto : "pdftotext falhou: " + texto;
}

// The search resumes one byte after the last match's start, not after its end, so overlapping
// matches count too: "aa" occurs twice in "aaa".
size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
    size_t n = 0;
    for (size_t i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1))
        ++n;
    return n;
}

// The line of the text holding `trecho`, without the blanks at its end.
std::string LinhaCom(const std::string& texto, const std::string& trecho) {
    const size_t p = texto.find(trecho);
    if (p == std::string::npos) return "(nenhuma linha com \"" + trecho + "\")";
    // On the first line rfind gives npos, and adding 1 wraps it to 0, the start of the text.
    const size_t inicio = texto.rfind('\n', p) + 1;
    // With no newline after the match, find gives npos; the length is then larger than what
    // remains and substr cuts it at the end of the text.
    std::string linha = texto.substr(inicio, texto.find('\n', p) - inicio);
    // A line of blanks only gives npos + 1 = 0, hence an empty string.
    return linha.substr(0, linha.find_last_not_of(' ') + 1);
}

// The sizes are compared first because the unsigned subtraction would wrap for a text shorter than
// its ending.
bool TerminaCom(const std::string& texto, const std::string& fim) {
    return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

using Bordero = ComandoEmTeste;

// The expected sums are worked out again from the formula that made the CSV, so the row format and
// the loop over `centavos` must change together.
TEST_F(Bordero, EveryChequeOfTheDaySubtotalsCountAndTotalInThePdf) {
    std::string csv = "CMC7,BANCO,AGENCIA,CONTA,CHEQUE,VALOR,DEPOSITO,EMITENTE\n";
    // 150 cheques over three banks: several pages, a bank going on to the next.
    for (int i = 0; i < 150; ++i) {
        char linha[160];
        // For i = 4 the row is b4,237,0004,0000500004,100004,1004.04,2024-03-15 and issuer nº 4.
        // The remainder by 3 chooses the bank, which gives each of the three 50 cheques.
        std::snprintf(linha, sizeof linha,
                      "b%d,%s,%04d,%010d,%06d,%d.%02d,2024-03-15,Emitente nº %d (São Paulo)\n", i,
                      i % 3 == 0   ? "001"
                      : i % 3 == 1 ? "237"
                                   : "341",
                      i % 7, 500000 + i, 100000 + i, 1000 + i, i % 100, i);
        csv += linha;
    }
    // A cheque of the following day, with a number outside 100000 to 100149, so that finding
    // 999999 in the slip would show that the day was not respected.
    csv += "outro,001,0001,0000000001,999999,5,2024-03-16,Outro dia\n";
    ASSERT_EQ(Executa({"importar"}, csv).codigo, SaidaOk);

    const std::string pdf = Arquivo("bordero.pdf");
    const Resultado r = Executa({"bordero", "--dia", "2024-03-15", "--saida", pdf});
    ASSERT_EQ(r.codigo, SaidaOk) << r.err;
    const std::string texto = TextoDoPdf(pdf);
    ASSERT_EQ(texto.find("pdftotext falhou"), std::string::npos) << texto;

    // Sums are kept in whole cents to avoid rounding: i = 4 adds 1004 * 100 + 4 = 100404 to the
    // second bank.
    int64_t centavos[3] = {0, 0, 0};
    for (int i = 0; i < 150; ++i) {
        char cheque[8];
        std::snprintf(cheque, sizeof cheque, "%06d", 100000 + i);
        // A plain substring count is enough here, as the account numbers 0000500000 to 0000500149
        // contain none of the cheque numbers.
        EXPECT_EQ(Ocorrencias(texto, cheque), 1u) << cheque;
        centavos[i % 3] += (1000 + i) * 100 + i % 100;
    }
    EXPECT_EQ(Ocorrencias(texto, "999999"), 0u);
    EXPECT_NE(texto.find("Emitente nº 7 (São Paulo)"), std::string::npos);
    // Writes cents the Brazilian way, putting points in from the right: bank 001 adds up to
    // 5369575, whose whole part "53695" gets a point at index 2, giving "R$ 53.695,75". The loop
    // stops before index 0, so three digits get no leading point.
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
    // The folder's name is expected once per page, which makes its count the number of pages
    // against which the page numbers and the date headings are checked.
    const size_t paginas = Ocorrencias(texto, "Pasta: " + nomeDaPasta);
    EXPECT_GE(paginas, 3u);
    for (size_t p = 1; p <= paginas; ++p)
        EXPECT_EQ(Ocorrencias(texto, "Página " + std::to_string(p) + " de " + std::to_string(paginas)), 1u);
    EXPECT_EQ(Ocorrencias(texto, "Depósito em 15/03/2024"), paginas);
}

TEST_F(Bordero, ADayWithoutChequesWritesNothing) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO\na,1,2024-03-15\n").codigo, SaidaOk);
    const std::string pdf = Arquivo("vazio.pdf");
    const Resultado r = Executa({"bordero", "--dia", "2024-03-14", "--saida", pdf});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.err, "nenhum cheque para depositar em 14/03/2024; o borderô não foi gravado\n");
    EXPECT_FALSE(std::filesystem::exists(pdf));
    // Counting the folder's entries also catches a leftover under another name, which looking for
    // the PDF alone would miss.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}),
              3); // .dbf, .mdx and the writers' witness only

    // Usage and writing errors leave nothing either.
    EXPECT_EQ(Executa({"bordero", "--saida", pdf}).codigo, SaidaErro);
    // A month of one digit is a usage error, with a different exit code from a well-formed day
    // that has no cheques.
    EXPECT_EQ(Executa({"bordero", "--dia", "2024-3-15", "--saida", pdf}).codigo, SaidaErro);
    EXPECT_EQ(Executa({"bordero", "--dia", "2024-03-15"}).codigo, SaidaErro);
    // This day does have a cheque, so the command gets past the empty-day refusal and fails on the
    // missing folder "falta", which the message must name.
    const Resultado semPasta = Executa({"bordero", "--dia", "2024-03-15", "--saida", Arquivo("falta/b.pdf")});
    EXPECT_EQ(semPasta.codigo, SaidaErro);
    EXPECT_NE(semPasta.err.find("falta/b.pdf"), std::string::npos) << semPasta.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 3);
}

// The register's code page is 850: each of its upper 128 characters that prints (all but the no-break
// space and the soft hyphen, which a reader gives back as blanks or not at all) comes back from the
// slip, also those outside WinAnsi ("ı", "ƒ", "■", the box lines), which the slip once printed as "?".
TEST_F(Bordero, EveryPrintableCharacterOfTheRegistersCodePageComesBackFromThePdf) {
    std::string superiores;
    for (int c = 0x80; c <= 0xFF; ++c) {
        if (c == 0xF0 || c == 0xFF) continue; // soft hyphen, no-break space
        std::string letra;
        ASSERT_TRUE(morvane::fromCodePage(850, std::string(1, char(c)), letra)) << c;
        superiores += letra;
    }
    ASSERT_NE(superiores.find("ı"), std::string::npos);
    ASSERT_NE(superiores.find("■"), std::string::npos);
    // Twenty characters per issuer: every one fits its column.
    std::vector<std::string> emitentes{"Sıla ƒ ■ ─"};
    // Groups are counted in characters, not bytes: 128 codes less the two skipped leave 126, which
    // makes six issuers of twenty and a last one of six.
    std::string atual;
    int n = 0;
    for (size_t i = 0; i < superiores.size();) {
        size_t fim = i + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so `fim` moves past them and no
        // character is split between two issuers; "■" takes three bytes.
        while (fim < superiores.size() && (static_cast<unsigned char>(superiores[fim]) & 0xC0) == 0x80)
            ++fim;
        atual += superiores.substr(i, fim - i);
        i = fim;
        // The second condition stores the last group, which is shorter than twenty.
        if (++n % 20 == 0 || i == superiores.size()) {
            emitentes.push_back(atual);
            atual.clear();
        }
    }
    std::string csv = "CMC7,BANCO,CHEQUE,VALOR,DEPOSITO,EMITENTE\n";
    for (size_t i = 0; i < emitentes.size(); ++i)
        csv += "c" + std::to_string(i) + ",001," + std::to_string(100000 + i) + ",1,2024-03-15,\"" +
               emitentes[i] + "\"\n";
    ASSERT_EQ(Executa({"importar"}, csv).codigo, SaidaOk);
    const std::string pdf = Arquivo("cp850.pdf");
    const Resultado r = Executa({"bordero", "--dia", "2024-03-15", "--saida", pdf});
    ASSERT_EQ(r.codigo, SaidaOk) << r.err;
    // The command must also give no warning about characters it could not print.
    EXPECT_EQ(r.err, "");
    const std::string texto = TextoDoPdf(pdf);
    for (const std::string& emitente : emitentes)
        EXPECT_NE(texto.find(emitente), std::string::npos) << emitente << "\n" << texto;
    // No issuer contains a question mark, so one in the text would mean a replaced character.
    EXPECT_EQ(texto.find('?'), std::string::npos) << texto;
}

// Whatever the spelling, an output that is one of the data folder's own files is refused before
// anything is written, and the file stays as it was; a slip must be a .pdf.
TEST_F(Bordero, AnOutputThatIsAFileOfTheDataFolderIsRefusedAndNothingIsWritten) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO,EMITENTE\na,1,2024-03-15,Ana\n").codigo, SaidaOk);
    ASSERT_EQ(Executa({"bancos", "incluir", "--banco", "001"}).codigo, SaidaOk);
    { std::ofstream(Arquivo("MORVANE.INI")) << "[LEITOR]\n"; }
    const auto conteudo = [](const std::string& arquivo) {
        std::ifstream f(arquivo, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // The links have extensions the commands accept, so their refusal has to come from recognising
    // the file behind the name. The hard links have no target path to resolve: comparing paths
    // alone would not reveal them.
    const std::string outra = Arquivo("outra");
    std::filesystem::create_directory(outra);
    // "sub" has to exist, because the system looks it up before following the ".." in
    // "sub/../outra/duro.pdf".
    std::filesystem::create_directory(Arquivo("sub"));
    ASSERT_EQ(::symlink(Arquivo("Cheques.dbf").c_str(), (outra + "/ligado.pdf").c_str()), 0);
    ASSERT_EQ(::symlink(Arquivo("Cheques.mdx").c_str(), (outra + "/ligado.csv").c_str()), 0);
    ASSERT_EQ(::link(Arquivo("Bancos.dbf").c_str(), (outra + "/duro.pdf").c_str()), 0);
    ASSERT_EQ(::link(Arquivo("MORVANE.INI").c_str(), (outra + "/duro.xlsx").c_str()), 0);
    // `protegido` is the data file that the output path, the last argument, really leads to;
    // `mensagem` is the part of the error that tells an extension refusal from a protected-file
    // one.
    struct Caso {
        std::vector<std::string> comando;
        std::string protegido, mensagem;
    } casos[] = {
        {{"bordero", "--dia", "2024-03-15", "--saida", Arquivo("Cheques.dbf")},
         "Cheques.dbf",
         "terminar em .pdf"},
        {{"bordero", "--dia", "2024-03-15", "--saida", Arquivo("MORVANE.INI")},
         "MORVANE.INI",
         "terminar em .pdf"},
        {{"bordero", "--dia", "2024-03-15", "--saida", outra + "/ligado.pdf"},
         "Cheques.dbf",
         "é o arquivo Cheques.dbf da pasta dos dados"},
        {{"bordero", "--dia", "2024-03-15", "--saida", Arquivo("sub/../outra/duro.pdf")},
         "Bancos.dbf",
         "é o arquivo Bancos.dbf da pasta dos dados"},
        {{"exportar", "--saida", outra + "/ligado.csv"},
         "Cheques.mdx",
         "é o arquivo Cheques.mdx da pasta dos dados"},
        {{"exportar", "--saida", outra + "/duro.xlsx"},
         "MORVANE.INI",
         "é o arquivo MORVANE.INI da pasta dos dados"},
        {{"exportar", "--saida", Arquivo("sub/../Cheques.dbf")}, "Cheques.dbf", "terminar em .xlsx ou .csv"},
    };
    const auto arquivos = [](const std::string& p) {
        return std::distance(std::filesystem::directory_iterator(p), {});
    };
    // Counted after the links and folders are made, so that only what the commands add would
    // change it.
    const auto naPasta = arquivos(pasta.path());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.comando.back());
        // Read through the file's own name before the command, so that a write through either kind
        // of link would show in the comparison afterwards.
        const std::string antes = conteudo(Arquivo(c.protegido));
        const Resultado r = Executa(c.comando);
        EXPECT_EQ(r.codigo, SaidaErro);
        EXPECT_NE(r.err.find(c.mensagem), std::string::npos) << r.err;
        EXPECT_EQ(conteudo(Arquivo(c.protegido)), antes);
        EXPECT_EQ(Executa({"verificar"}).codigo, SaidaOk);
    }
    EXPECT_EQ(arquivos(pasta.path()), naPasta); // nothing new
    // The four links made above and nothing else.
    EXPECT_EQ(arquivos(outra), 4);
}

} // namespace
