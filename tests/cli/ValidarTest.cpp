#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cmc7/CMC7Lib.h"
#include "lib/Errors.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace morvane::cli;

namespace {

const std::string kCabecalho = "banda,valida,compe,banco,agencia,c1,conta,c2,cheque,c3,nome_banco\n";
const std::string kBanda = "<00123451<0180001235>500000123455:";
const std::string kCampos = ",sim,018,001,2345,8,0000012345,5,000123,6,BCO DO BRASIL S.A.\n";

struct Resultado {
    int codigo;
    std::string out, err;
};

Resultado Executa(std::vector<std::string> args, const std::string& entrada = "") {
    std::istringstream in(entrada);
    std::ostringstream out, err;
    const int codigo = runCli(args, in, out, err);
    return {codigo, out.str(), err.str()};
}

} // namespace

TEST(Validar, BandsAsArguments) {
    const auto r = Executa({"validar", kBanda, "001234510180001235500000123455"});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.out, kCabecalho + kBanda + kCampos + "001234510180001235500000123455" + kCampos);
    EXPECT_EQ(r.err, "");
}

TEST(Validar, AnInvalidBandGivesEmptyFieldsAndExitCode1) {
    const auto r = Executa({"validar", kBanda, "00123451018000123550000012345"});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.out, kCabecalho + kBanda + kCampos + "00123451018000123550000012345,nao,,,,,,,,,\n");
}

TEST(Validar, QuotesBandsThatNeedIt) {
    const auto r = Executa({"validar", "0012345,10180001235500000123455", "\"x\""});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.out,
              kCabecalho + "\"0012345,10180001235500000123455\"" + kCampos + "\"\"\"x\"\"\",nao,,,,,,,,,\n");
}

// A bank the list of Compe codes lacks has no name, and the band is valid all the same.
TEST(Validar, ABankCodeWithoutANameLeavesTheNameEmpty) {
    std::string banda = kBanda;
    banda.replace(1, 3, "998");
    for (char d = '0'; d <= '9' && !morvane::ValidaCMC7(banda); ++d)
        banda[21] = d; // the check digit of bank and branch
    ASSERT_TRUE(morvane::ValidaCMC7(banda));
    const auto r = Executa({"validar", banda});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_TRUE(r.out.ends_with(",998,2345,7,0000012345,5,000123,6,\n")) << r.out;
}

TEST(Validar, OutputReadsBackAsCsv) {
    const auto r = Executa({"validar", "a,\"b\"\nc", kBanda});
    std::istringstream in(r.out);
    LeitorCsv leitor(in);
    std::vector<std::string> campos;
    ASSERT_TRUE(leitor.proximo(campos));
    ASSERT_TRUE(leitor.proximo(campos));
    EXPECT_EQ(campos.front(), "a,\"b\"\nc");
    EXPECT_EQ(campos.size(), 11u);
    ASSERT_TRUE(leitor.proximo(campos));
    EXPECT_EQ(campos, (std::vector<std::string>{kBanda, "sim", "018", "001", "2345", "8", "0000012345", "5",
                                                "000123", "6", "BCO DO BRASIL S.A."}));
    EXPECT_FALSE(leitor.proximo(campos));
}

TEST(Validar, OneBandPerLineFromStandardInput) {
    // CRLF, blank lines skipped, last line without newline.
    const auto r = Executa({"validar"}, kBanda + "\r\n\r\n\n12\n" + kBanda);
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.out, kCabecalho + kBanda + kCampos + "12,nao,,,,,,,,,\n" + kBanda + kCampos);
    EXPECT_EQ(Executa({"validar"}, kBanda + "\n").codigo, SaidaOk);
}

TEST(Validar, EmptyInputGivesTheHeaderAlone) {
    const auto r = Executa({"validar"}, "");
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.out, kCabecalho);
}

TEST(Validar, UnicodeLookAlikesAreNoDigits) {
    // Fullwidth and Arabic-Indic digits in place of the first "0"; superscript one in place of a "1".
    const std::string fullwidth = "<０0123451<0180001235>500000123455:";
    const std::string arabe = "<٠0123451<0180001235>500000123455:";
    const std::string sobrescrito = "<00¹23451<0180001235>500000123455:";
    const auto r = Executa({"validar", fullwidth, arabe, sobrescrito});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.out, kCabecalho + fullwidth + ",nao,,,,,,,,,\n" + arabe + ",nao,,,,,,,,,\n" + sobrescrito +
                         ",nao,,,,,,,,,\n");
}

TEST(Validar, AccentedSeparatorsDoNotMatter) {
    const std::string banda = "ã00123451é0180001235ç500000123455€";
    const auto r = Executa({"validar", banda});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.out, kCabecalho + banda + kCampos);
}

TEST(Validar, JudgesTheFirst255Characters) {
    // 2-byte characters: byte count and character count differ; a 31st digit at character 256.
    std::string banda = kBanda;
    while (banda.size() < 34 + 2 * (255 - 34))
        banda += "é";
    const auto r = Executa({"validar", banda + "9", std::string(223, ' ') + kBanda});
    EXPECT_EQ(r.out.substr(kCabecalho.size(), banda.size() + 5), banda + "9,sim");
    EXPECT_EQ(r.codigo, SaidaInvalida); // the second band loses its last digits beyond 255
}

TEST(Validar, AcceptsTheTablesFolder) {
    morvane::data::testing::TempFolder semRegras; // no Bancos.dbf: no rule applies
    const auto r = Executa({"--pasta", semRegras.path(), "validar", kBanda});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.out, kCabecalho + kBanda + kCampos);
}

TEST(Validar, DoubleDashLetsABandStartWithADash) {
    const auto r = Executa({"validar", "--", "-" + kBanda});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.out, kCabecalho + "-" + kBanda + kCampos);
}

TEST(Validar, AnswersEachLineBeforeWaitingForTheNext) {
    // An input that hands out one line per read and checks that the answer to the previous
    // line was already written: what a clerk typing at a terminal needs.
    struct Digitacao : std::streambuf {
        std::vector<std::string> linhas;
        std::ostringstream* saida = nullptr;
        std::size_t proxima = 0;
        std::string atual;
        std::vector<std::size_t> linhasNaSaida;
        int_type underflow() override {
            if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
            const std::string s = saida->str();
            linhasNaSaida.push_back(static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')));
            if (proxima == linhas.size()) return traits_type::eof();
            atual = linhas[proxima++];
            setg(atual.data(), atual.data(), atual.data() + atual.size());
            return traits_type::to_int_type(*gptr());
        }
    } digitacao;
    std::ostringstream out, err;
    digitacao.linhas = {kBanda + "\n", "123\n", kBanda + "\n"};
    digitacao.saida = &out;
    std::istream in(&digitacao);
    EXPECT_EQ(runCli({"validar"}, in, out, err), SaidaInvalida);
    // Header before the first read, then one more line of answer before each later read.
    EXPECT_EQ(digitacao.linhasNaSaida, (std::vector<std::size_t>{1, 2, 3, 4}));
}

TEST(Validar, ReadErrorGivesExitCode2) {
    struct Quebrada : std::streambuf {
        int_type underflow() override { throw morvane::Error("erro ao ler a entrada: Input/output error"); }
    } quebrada;
    std::istream in(&quebrada);
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"validar"}, in, out, err), SaidaErro);
    EXPECT_EQ(err.str(), "morvane-cli: erro ao ler a entrada: Input/output error\n");
}

TEST(Validar, WriteErrorGivesExitCode2) {
    std::istringstream in;
    std::ostringstream out, err;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(runCli({"validar", kBanda}, in, out, err), SaidaErro);
    EXPECT_EQ(err.str(), "morvane-cli: erro ao gravar a saída\n");
}

TEST(Validar, OverlongLineGivesExitCode2) {
    const auto r = Executa({"validar"}, kBanda + "\n" + std::string((1 << 20) + 1, '0') + "\n");
    EXPECT_EQ(r.codigo, SaidaErro);
    EXPECT_EQ(r.err, "morvane-cli: a linha 2 da entrada passa de 1048576 bytes\n");
}

TEST(Cli, UsageErrorsGiveExitCode2AndOneLine) {
    const std::vector<std::vector<std::string>> ruins = {
        {}, {"validr"}, {"validar", "--x"}, {"--pasta"}, {"ajuda", "nada"}, {"ajuda", "validar", "ajuda"}};
    for (const auto& args : ruins) {
        const auto r = Executa(args);
        EXPECT_EQ(r.codigo, SaidaErro) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.err.starts_with("morvane-cli: ")) << r.err;
    }
    EXPECT_EQ(Executa({"validar", "--x"}).err,
              "morvane-cli: opção desconhecida: --x (veja morvane-cli --help)\n");
    EXPECT_EQ(Executa({"validr"}).err,
              "morvane-cli: comando desconhecido: validr (veja morvane-cli --help)\n");
}

TEST(Cli, HelpInPortuguese) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"ajuda"}}) {
        const auto r = Executa(args);
        EXPECT_EQ(r.codigo, SaidaOk);
        EXPECT_TRUE(r.out.starts_with("Uso: morvane-cli [--pasta PASTA] COMANDO")) << r.out;
        for (const Comando& c : Comandos())
            EXPECT_NE(r.out.find(std::string(c.nome)), std::string::npos) << c.nome;
        EXPECT_NE(r.out.find("--pasta PASTA   pasta das tabelas"), std::string::npos);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"validar", "--help"}, {"ajuda", "validar"}, {"--help", "validar"}}) {
        const auto r = Executa(args);
        EXPECT_EQ(r.codigo, SaidaOk);
        EXPECT_TRUE(r.out.starts_with("Uso: morvane-cli [--pasta PASTA] validar [BANDA...]")) << r.out;
        EXPECT_NE(r.out.find("banda,valida,compe,banco,agencia,c1,conta,c2,cheque,c3,nome_banco"),
                  std::string::npos);
        EXPECT_NE(r.out.find("1 quando alguma é inválida"), std::string::npos);
    }
}
