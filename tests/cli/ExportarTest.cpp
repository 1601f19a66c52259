// morvane-cli exportar: the register as an .xlsx workbook, read back by an independent reader, or as
// CSV with the same cells, read back by importar.
#include "cli/Csv.h"
#include "tests/support/ComandoEmTeste.h"
#include "tests/support/LeitorXlsx.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::testing::LePlanilha;

namespace {

class Exportar : public ComandoEmTeste {
protected:
    void SetUp() override {
        const Resultado r = Executa({"importar"}, "CMC7,BANCO,AGENCIA,VALOR,DEPOSITO,EMITENTE\n"
                                                  "A,341,0001,10,2024-03-02,Ana\n"
                                                  "B,001,0012,-5,2024-03-01,=1+1\n"
                                                  "C,001,0001,1234.5,,007\n");
        ASSERT_EQ(r.codigo, SaidaOk) << r.err;
    }

    std::vector<std::string> Coluna(const morvane::testing::PlanilhaLida& p, char coluna) const {
        std::vector<std::string> r;
        const auto ref = [](char c, int linha) { return std::string(1, c).append(std::to_string(linha)); };
        for (int linha = 2; p.Tem(ref('A', linha)); ++linha)
            r.push_back(p[ref(coluna, linha)].valor);
        return r;
    }

    std::vector<std::string> Pasta() const {
        std::vector<std::string> nomes;
        for (const auto& e : std::filesystem::directory_iterator(pasta.path()))
            nomes.push_back(e.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
};

TEST_F(Exportar, WritesTheRegisterInTheOrderAskedFor) {
    const struct {
        std::vector<std::string> ordem;
        std::vector<std::string> cmc7s;
    } casos[] = {
        {{}, {"C", "B", "A"}}, // DEPOSITO: the blank date first
        {{"--ordem", "valor"}, {"B", "A", "C"}},
        {{"--ordem", "NENHUMA"}, {"A", "B", "C"}},
    };
    for (const auto& caso : casos) {
        std::vector<std::string> args = {"exportar", "--saida", Arquivo("r.xlsx")};
        args.insert(args.end(), caso.ordem.begin(), caso.ordem.end());
        const Resultado r = Executa(args);
        ASSERT_EQ(r.codigo, SaidaOk) << r.err;
        EXPECT_EQ(r.err, "");
        const auto p = LePlanilha(Arquivo("r.xlsx"));
        ASSERT_TRUE(p.lida) << p.saida;
        EXPECT_EQ(Coluna(p, 'A'), caso.cmc7s);
    }
    const auto p = LePlanilha(Arquivo("r.xlsx"));
    EXPECT_EQ(p["M1"].valor, "EMITENTE");
    EXPECT_EQ(p["D2"].valor, "0001");
    EXPECT_EQ(p["D2"].tipo, "s");
    EXPECT_EQ(p["J4"].valor, "1234.5");
    EXPECT_EQ(p["J4"].tipo, "n");
    EXPECT_EQ(p["K2"].valor, "2024-03-02");
    EXPECT_EQ(p["K2"].tipo, "d");
    EXPECT_FALSE(p.Tem("K4"));
    EXPECT_EQ(p["M3"].valor, "=1+1");
    EXPECT_EQ(p["M3"].tipo, "s");
    EXPECT_EQ(p["M4"].valor, "007");
}

TEST_F(Exportar, AddsTheExtensionWhenMissing) {
    ASSERT_EQ(Executa({"exportar", "--saida", Arquivo("registro")}).codigo, SaidaOk);
    ASSERT_EQ(Executa({"exportar", "--saida", Arquivo("outro.XLSX")}).codigo, SaidaOk);
    ASSERT_EQ(Executa({"exportar", "--saida", Arquivo("terceiro.CSV")}).codigo, SaidaOk);
    EXPECT_EQ(Pasta(), (std::vector<std::string>{"Cheques.dbf", "Cheques.lock-witness", "Cheques.mdx",
                                                 "outro.XLSX", "registro.xlsx", "terceiro.CSV"}));
    EXPECT_TRUE(LePlanilha(Arquivo("outro.XLSX")).lida);
    std::ifstream csv(Arquivo("terceiro.CSV"));
    std::string cabecalho;
    std::getline(csv, cabecalho);
    EXPECT_EQ(cabecalho + "\n", kCabecalhoDoRegistro);
}

// The CSV holds the workbook's cells, and importar takes it back: the same rows, field for field.
TEST_F(Exportar, ACsvHasTheWorkbooksCellsAndImportsBackToTheSameRegister) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR,DEPOSITO,INCLUSAO,EMITENTE\n"
                                    "\"<0012,3>\",0.1,1899-12-30,2024-01-31,\"Silva, \"\"Ana\"\"\"\n"
                                    "E,99999999999.99,,,\"duas\nlinhas\"\n")
                  .codigo,
              SaidaOk);
    for (const char* ordem : {"NENHUMA", "VALOR"}) {
        ASSERT_EQ(Executa({"exportar", "--saida", Arquivo("r.xlsx"), "--ordem", ordem}).codigo, SaidaOk);
        const Resultado r = Executa({"exportar", "--saida", Arquivo("r.csv"), "--ordem", ordem});
        ASSERT_EQ(r.codigo, SaidaOk) << r.err;
        EXPECT_EQ(r.err, "");

        const auto p = LePlanilha(Arquivo("r.xlsx"));
        ASSERT_TRUE(p.lida) << p.saida;
        std::ifstream in(Arquivo("r.csv"));
        LeitorCsv leitor(in);
        std::vector<std::string> campos;
        int linha = 0;
        while (leitor.proximo(campos)) {
            ++linha;
            ASSERT_EQ(campos.size(), 13u);
            for (std::size_t c = 0; c < campos.size(); ++c) {
                const std::string ref = std::string(1, char('A' + c)) + std::to_string(linha);
                // A date before March 1900 is the text dd/mm/aaaa in the workbook.
                if (linha > 1 && c == 10 && p[ref].tipo == "s") {
                    EXPECT_EQ(campos[c], "1899-12-30");
                    EXPECT_EQ(p[ref].valor, "30/12/1899");
                    continue;
                }
                std::string comoOLeitorMostra; // control characters and "\\" as \xHH
                for (const char ch : campos[c]) {
                    char codigo[8];
                    std::snprintf(codigo, sizeof codigo, "\\x%02x", static_cast<unsigned char>(ch));
                    comoOLeitorMostra +=
                        static_cast<unsigned char>(ch) < 32 || ch == '\\' ? codigo : std::string(1, ch);
                }
                EXPECT_EQ(comoOLeitorMostra, p[ref].valor) << ref;
            }
        }
        EXPECT_EQ(linha, 6);

        morvane::data::testing::TempFolder vazia;
        std::istringstream nada;
        std::ostringstream out, err;
        ASSERT_EQ(runCli({"--pasta", vazia.path(), "importar", Arquivo("r.csv")}, nada, out, err), SaidaOk)
            << err.str();
        std::ostringstream antes, depois;
        ASSERT_EQ(runCli({"--pasta", pasta.path(), "listar", "--ordem", ordem}, nada, antes, err), SaidaOk);
        ASSERT_EQ(runCli({"--pasta", vazia.path(), "listar", "--ordem", "NENHUMA"}, nada, depois, err),
                  SaidaOk);
        EXPECT_EQ(depois.str(), antes.str()) << ordem;
    }
}

TEST_F(Exportar, UsageAndWriteErrorsGiveTwoAndOneLineAndLeaveNothing) {
    std::filesystem::create_directory(Arquivo("pasta.xlsx"));
    const struct {
        std::vector<std::string> args;
        std::string erro; // part of the one line
    } casos[] = {
        {{"exportar"}, "falta a opção --saida"},
        {{"exportar", "--saida", Arquivo("x.xlsx"), "--ordem", "EMITENTE"}, "ordem desconhecida: EMITENTE"},
        {{"exportar", "--saida", Arquivo("x.xlsx"), "sobra"}, "não aceita argumentos"},
        {{"exportar", "--saida", Arquivo("pasta.xlsx")}, "É uma pasta"},
        {{"exportar", "--saida", Arquivo("falta/x.xlsx")}, "Arquivo ou pasta inexistente"},
        // A folder, named as one: no hidden ".xlsx" is written into it.
        {{"exportar", "--saida", pasta.path() + "/"}, "não uma pasta"},
        {{"exportar", "--saida", pasta.path() + "/."}, "não uma pasta"},
        {{"exportar", "--saida", Arquivo("pasta.xlsx") + "/.."}, "não uma pasta"},
        {{"exportar", "--saida", Arquivo("pasta.xlsx")}, "É uma pasta"},
        {{"exportar", "--saida", Arquivo("x.txt")}, "--saida deve terminar em .xlsx ou .csv: "},
        {{"exportar", "--saida", Arquivo("x.ods")}, "--saida deve terminar em .xlsx ou .csv: "},
    };
    for (const auto& caso : casos) {
        const Resultado r = Executa(caso.args);
        EXPECT_EQ(r.codigo, SaidaErro) << caso.erro;
        EXPECT_NE(r.err.find(caso.erro), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Pasta(),
              (std::vector<std::string>{"Cheques.dbf", "Cheques.lock-witness", "Cheques.mdx", "pasta.xlsx"}));
    EXPECT_TRUE(std::filesystem::is_empty(Arquivo("pasta.xlsx")));
}

// What another tool stored in a text field reaches the sheet whole: a NUL used to end the cell's text.
TEST_F(Exportar, ControlCharactersOfTheRegisterReachTheSheet) {
    auto b = morvane::data::testing::readBytes(Arquivo("Cheques.dbf"));
    const std::size_t cabecalho = b[8] | b[9] << 8, linha = b[10] | b[11] << 8;
    const std::string emitentes[] = {std::string("=A1\0B", 5), std::string("\0\x01\x1f\x05", 4)};
    for (std::size_t i = 0; i < 2; ++i)
        std::copy(emitentes[i].begin(), emitentes[i].end(), b.begin() + long(cabecalho + i * linha + 100));
    morvane::data::testing::writeBytes(Arquivo("Cheques.dbf"), b);
    ASSERT_EQ(Executa({"exportar", "--saida", Arquivo("r.xlsx"), "--ordem", "NENHUMA"}).codigo, SaidaOk);
    EXPECT_EQ(Coluna(LePlanilha(Arquivo("r.xlsx")), 'M'),
              (std::vector<std::string>{"=A1\\x00B", "\\x00\\x01\\x1f\\x05", "007"}));
}

// A disk that fills up (a small tmpfs; skipped where mounting is not allowed): one line of ours, none of
// the library's, and no file.
TEST_F(Exportar, AFullDiskGivesOneLineAndNoFile) {
    std::string linhas = "CMC7,EMITENTE\n";
    for (int i = 0; i < 3000; ++i)
        linhas += std::to_string(i * 7919) + ",emitente que não se repete " + std::to_string(i) + "\n";
    ASSERT_EQ(Executa({"importar"}, linhas).codigo, SaidaOk);
    const std::string disco = Arquivo("disco");
    std::filesystem::create_directory(disco);
    if (::mount("tmpfs", disco.c_str(), "tmpfs", 0, "size=32k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Desmonta {
        std::string ponto;
        ~Desmonta() { ::umount2(ponto.c_str(), MNT_DETACH); }
    } desmonta{disco};
    // What the library writes goes to the process's standard error, not to the command's stream.
    fflush(stderr);
    const int salvo = dup(STDERR_FILENO);
    const std::string capturado = Arquivo("stderr.txt");
    const int destino = ::open(capturado.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(destino, STDERR_FILENO);
    for (const char* nome : {"/r.xlsx", "/r.csv"}) {
        const Resultado r = Executa({"exportar", "--saida", disco + nome});
        EXPECT_EQ(r.codigo, SaidaErro);
        EXPECT_EQ(r.err, "morvane-cli: Não foi possível gravar " + disco + nome +
                             ": Não há espaço livre no disco\n");
    }
    fflush(stderr);
    dup2(salvo, STDERR_FILENO);
    close(salvo);
    close(destino);
    std::ifstream lido(capturado);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lido), {}), "");
    EXPECT_TRUE(std::filesystem::is_empty(disco));
}

// Read-only, the index is not mended: as listar does, the order asked for is computed from the rows,
// with a warning.
TEST_F(Exportar, AnOrderTheIndexCannotGiveIsComputedFromTheRows) {
    std::filesystem::remove(Arquivo("Cheques.mdx"));
    const Resultado r = Executa({"exportar", "--saida", Arquivo("r.xlsx")});
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_NE(r.err.find("etiqueta DEPOSITO em condições de uso; a ordem foi calculada a partir das linhas"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Coluna(LePlanilha(Arquivo("r.xlsx")), 'A'), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_FALSE(std::filesystem::exists(Arquivo("Cheques.mdx"))); // a reader creates nothing
    const Resultado nenhuma = Executa({"exportar", "--saida", Arquivo("r.xlsx"), "--ordem", "NENHUMA"});
    EXPECT_EQ(nenhuma.codigo, SaidaOk) << nenhuma.err;
    EXPECT_EQ(Coluna(LePlanilha(Arquivo("r.xlsx")), 'A'), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Exportar, AFolderWithoutARegisterIsAnError) {
    morvane::data::testing::TempFolder vazia;
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"--pasta", vazia.path(), "exportar", "--saida", Arquivo("x.xlsx")}, in, out, err),
              SaidaErro);
    EXPECT_NE(err.str().find("não há registro"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(Arquivo("x.xlsx")));
}

TEST_F(Exportar, HelpExplainsIt) {
    const Resultado r = Executa({"ajuda", "exportar"});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_TRUE(
        r.out.starts_with("Uso: morvane-cli [--pasta PASTA] exportar --saida ARQUIVO.xlsx|ARQUIVO.csv"))
        << r.out;
    EXPECT_NE(r.out.find("\"importar\" lê de volta"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--ordem ORDEM"), std::string::npos) << r.out;
    EXPECT_NE(Executa({"ajuda"}).out.find("  exportar "), std::string::npos);
}

} // namespace
