// morvane-cli exportar: the register as an .xlsx workbook, read back by an independent reader.
#include "tests/support/ComandoEmTeste.h"
#include "tests/support/LeitorXlsx.h"

#include <filesystem>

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
    EXPECT_EQ(Pasta(),
              (std::vector<std::string>{"Cheques.dbf", "Cheques.mdx", "outro.XLSX", "registro.xlsx"}));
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
        {{"exportar", "--saida", Arquivo("pasta.xlsx")}, "Is a directory"},
        {{"exportar", "--saida", Arquivo("falta/x.xlsx")}, "No such file or directory"},
    };
    for (const auto& caso : casos) {
        const Resultado r = Executa(caso.args);
        EXPECT_EQ(r.codigo, SaidaErro) << caso.erro;
        EXPECT_NE(r.err.find(caso.erro), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Pasta(), (std::vector<std::string>{"Cheques.dbf", "Cheques.mdx", "pasta.xlsx"}));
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
    EXPECT_TRUE(r.out.starts_with("Uso: morvane-cli [--pasta PASTA] exportar --saida ARQUIVO.xlsx")) << r.out;
    EXPECT_NE(r.out.find("--ordem ORDEM"), std::string::npos) << r.out;
    EXPECT_NE(Executa({"ajuda"}).out.find("  exportar "), std::string::npos);
}

} // namespace
