// morvane-cli importar and listar: rows in from CSV, rows out as CSV, in the tags' orders.
#include "tests/support/ComandoEmTeste.h"

#include <fstream>

using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::data::testing::readBytes;

namespace {

using Importar = ComandoEmTeste;

const std::string kCsv = "cmc7,BANCO,agencia,conta,VALOR,DEPOSITO,inclusao,EMITENTE\n"
                         "A,341,0001,0000000009,10,2024-03-02,2024-04-01,Ana\n"
                         "B,001,0002,0000000001,-5,2024-03-01,2024-04-01,\"Bia, \"\"B\"\"\"\n"
                         "C,001,0001,0000000005,1234.5,,2024-04-02,Çà\n"
                         "D,237,0001,0000000001,0,2024-03-01,,\n"
                         "E,001,0001,0000000002,,2024-02-28,2024-04-01,Eva\n";

std::string Cmc7s(const std::string& csv) {
    std::string out;
    std::istringstream in(csv);
    std::string linha;
    std::getline(in, linha);
    while (std::getline(in, linha))
        out += linha.substr(0, linha.find(','));
    return out;
}

TEST_F(Importar, ListsInEveryOrder) {
    const Resultado r = Executa({"importar"}, kCsv);
    ASSERT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_EQ(r.out, "importadas: 5 linhas\n");
    const struct {
        const char* ordem;
        const char* cmc7s;
    } casos[] = {
        {"DEPOSITO", "CEBDA"}, // blank first; equal dates in the order written
        {"deposito", "CEBDA"},
        {"INCLUSAO", "DABEC"},
        {"BANCO", "ECB"
                  "DA"},
        {"VALOR", "DEBAC"}, // blank is 0.00; -5.00 sorts by its text: after 0.00, before 10.00
        {"NENHUMA", "ABCDE"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Cmc7s(Lista(c.ordem)), c.cmc7s) << c.ordem;
    EXPECT_EQ(Lista("NENHUMA"), kCabecalhoDoRegistro +
                                    "A,,341,0001,,0000000009,,,,10,2024-03-02,2024-04-01,Ana\n"
                                    "B,,001,0002,,0000000001,,,,-5,2024-03-01,2024-04-01,\"Bia, \"\"B\"\"\"\n"
                                    "C,,001,0001,,0000000005,,,,1234.5,,2024-04-02,Çà\n"
                                    "D,,237,0001,,0000000001,,,,0,2024-03-01,,\n"
                                    "E,,001,0001,,0000000002,,,,,2024-02-28,2024-04-01,Eva\n");
    EXPECT_EQ(Lista(), Executa({"listar"}).out);
    EXPECT_EQ(Executa({"listar", "--ordem", "CMC7"}).codigo, SaidaErro);
}

TEST_F(Importar, WhatListarWritesImportsBackUnchanged) {
    ASSERT_EQ(Executa({"importar"}, kCsv).codigo, SaidaOk);
    const std::string lista = Lista("NENHUMA");
    {
        std::ofstream f(Arquivo("lista.csv"), std::ios::binary);
        f << lista;
    }
    morvane::data::testing::TempFolder outra;
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(runCli({"--pasta", outra.path(), "importar", Arquivo("lista.csv")}, in, out, err), SaidaOk)
        << err.str();
    std::ostringstream lida;
    runCli({"--pasta", outra.path(), "listar", "--ordem", "NENHUMA"}, in, lida, err);
    EXPECT_EQ(lida.str(), lista);
}

TEST_F(Importar, ABadFileWritesNothingAndNamesItsLines) {
    ASSERT_EQ(Executa({"importar"}, kCsv).codigo, SaidaOk);
    const auto dbf = readBytes(Arquivo("Cheques.dbf"));
    const auto mdx = readBytes(Arquivo("Cheques.mdx"));
    const std::string ruim = "CMC7,VALOR,DEPOSITO,BANCO\n"
                             "F,1,2024-01-01,001\n"
                             "G,1.5.0,2024-01-01,001\n"
                             "H,1,2024-02-30,001\n"
                             "I,1,2024-01-01,0001\n"
                             "J,1,2024-01-01\n"
                             "K,1e3,2024-01-01,001\n"
                             "L,-1234567890123456789,2024-01-01,001\n"
                             "\xE2\x82\xAC,1,2024-01-01,001\n"
                             "M,1,2024-01-01,001\n";
    const Resultado r = Executa({"importar"}, ruim);
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.err, "linha 3: VALOR inválido: 1.5.0 (use ponto decimal, ex.: 1234.5)\n"
                     "linha 4: DEPOSITO inválida: 2024-02-30 (use AAAA-MM-DD)\n"
                     "linha 5: BANCO tem 4 caracteres; cabem 3\n"
                     "linha 6: 3 campos; o cabeçalho tem 4\n"
                     "linha 7: VALOR inválido: 1e3 (use ponto decimal, ex.: 1234.5)\n"
                     "linha 8: VALOR não cabe nas 18 posições do campo: -1234567890123456789\n"
                     "linha 9: o caractere \"€\" não pode ser gravado em CMC7 (página de código 850)\n"
                     "nada foi importado\n");
    EXPECT_EQ(readBytes(Arquivo("Cheques.dbf")), dbf);
    EXPECT_EQ(readBytes(Arquivo("Cheques.mdx")), mdx);

    for (const std::string cabecalho : {"CMC7,CONTA2\n", "CMC7,cmc7\n"}) {
        const Resultado c = Executa({"importar"}, cabecalho + "A,1\n");
        EXPECT_EQ(c.codigo, SaidaInvalida);
        EXPECT_EQ(c.err.substr(0, 15), "linha 1: coluna") << c.err;
    }
    const Resultado aspas = Executa({"importar"}, "CMC7\n\"aberta\nB\n");
    EXPECT_EQ(aspas.codigo, SaidaInvalida);
    EXPECT_NE(aspas.err.find("aspas abertas na linha 2"), std::string::npos) << aspas.err;
    EXPECT_EQ(readBytes(Arquivo("Cheques.dbf")), dbf);
}

TEST_F(Importar, ABadFileDoesNotEvenCreateTheRegister) {
    EXPECT_EQ(Executa({"importar"}, "CMC7,VALOR\nA,x\n").codigo, SaidaInvalida);
    EXPECT_TRUE(std::filesystem::is_empty(pasta.path()));
    EXPECT_EQ(Executa({"importar", Arquivo("nao-existe.csv")}).codigo, SaidaErro);
    EXPECT_EQ(Executa({"importar", "a.csv", "b.csv"}).codigo, SaidaErro);
}

// The bulk path (table to ourselves) and the row-at-a-time path (another program has the
// register open) must write the same bytes and keep the tags whole.
TEST_F(Importar, BulkAndRowByRowWriteTheSameRows) {
    ASSERT_EQ(Executa({"importar"}, kCsv).codigo, SaidaOk); // bulk: nobody else has it open
    morvane::data::testing::TempFolder outra;
    auto aberto = morvane::cadastro::makeChequesTable();
    aberto->setFilePath(outra.path() + "/");
    aberto->open(); // holds the table: no exclusive access for the importer
    std::istringstream in(kCsv);
    std::ostringstream out, err;
    ASSERT_EQ(runCli({"--pasta", outra.path(), "importar"}, in, out, err), SaidaOk) << err.str();
    aberto->refresh();
    EXPECT_EQ(aberto->recordCount(), 5u);
    aberto->close();

    auto linhas = [](const std::string& caminho) {
        auto b = readBytes(caminho);
        return std::vector<unsigned char>(b.begin() + 449, b.end()); // header dates may differ
    };
    EXPECT_EQ(linhas(Arquivo("Cheques.dbf")), linhas(outra.file("Cheques.dbf")));
    std::ostringstream verificacao;
    EXPECT_EQ(runCli({"--pasta", outra.path(), "verificar"}, in, verificacao, err), SaidaOk)
        << verificacao.str();
    EXPECT_EQ(Executa({"verificar"}).codigo, SaidaOk);
}

// A second import onto a table of many rows goes through the dataset (cheaper than rebuilding
// every tag); either way every row ends up in every tag.
TEST_F(Importar, AppendsToRowsAlreadyThere) {
    std::string muitas = "CMC7,VALOR,DEPOSITO\n";
    for (int i = 0; i < 300; ++i) {
        muitas.append("X").append(std::to_string(i)).append(",").append(std::to_string(1 + i % 7));
        muitas.append(",2024-01-").append(std::to_string(10 + i % 9)).append("\n");
    }
    ASSERT_EQ(Executa({"importar"}, muitas).codigo, SaidaOk);
    ASSERT_EQ(Executa({"importar"}, "CMC7,VALOR\nY,3\n").codigo, SaidaOk);
    ASSERT_EQ(Executa({"importar"}, kCsv).codigo, SaidaOk);
    const Resultado v = Executa({"verificar"});
    EXPECT_EQ(v.codigo, SaidaOk) << v.out;
    EXPECT_NE(v.out.find("Cheques.dbf: 306 linhas"), std::string::npos) << v.out;
    EXPECT_EQ(Cmc7s(Lista("VALOR")).substr(0, 3), "DEX"); // 0.00 (D, E) before the 300 rows
}

TEST_F(Importar, ListarWithoutRegisterGivesTheHeaderAlone) {
    EXPECT_EQ(Lista(), kCabecalhoDoRegistro);
    EXPECT_TRUE(std::filesystem::is_empty(pasta.path()));
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"--pasta", pasta.file("nada"), "listar"}, in, out, err), SaidaErro);
}

} // namespace
