// morvane-cli verificar and reindexar: a sound register passes, a damaged one is caught and
// rebuilt.
#include "tests/support/ComandoEmTeste.h"

using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::data::testing::readBytes;
using morvane::data::testing::writeBytes;

namespace {

constexpr std::size_t kCabecalho = 449, kLinha = 160;

class Verificar : public ComandoEmTeste {
protected:
    void SetUp() override {
        std::string csv = "CMC7,BANCO,VALOR,DEPOSITO,INCLUSAO\n";
        for (int i = 0; i < 50; ++i) {
            csv.append("B").append(std::to_string(i)).append(",00").append(std::to_string(i % 10));
            csv.append(",").append(std::to_string(i * 1.5)).append(",2024-01-");
            csv.append(std::to_string(10 + i % 20)).append(",2024-02-01\n");
        }
        ASSERT_EQ(Executa({"importar"}, csv).codigo, SaidaOk);
        ASSERT_EQ(Executa({"bancos", "incluir", "--banco", "001"}).codigo, SaidaOk);
    }

    Resultado Verifica() { return Executa({"verificar"}); }
};

TEST_F(Verificar, SoundRegisterPasses) {
    const Resultado r = Verifica();
    EXPECT_EQ(r.codigo, SaidaOk) << r.out;
    EXPECT_EQ(r.out, "Cheques.dbf: 50 linhas (0 excluídas)\n"
                     "Cheques.mdx: etiqueta DEPOSITO (DTOS(DEPOSITO)): 50 chaves\n"
                     "Cheques.mdx: etiqueta INCLUSAO (DTOS(INCLUSAO)): 50 chaves\n"
                     "Cheques.mdx: etiqueta BANCO (BANCO+AGENCIA+CONTA): 50 chaves\n"
                     "Cheques.mdx: etiqueta VALOR (STR(VALOR,15,2)): 50 chaves\n"
                     "Bancos.dbf: 1 linhas (0 excluídas)\n"
                     "resultado: sem problemas\n");
}

TEST_F(Verificar, RowAppendedBehindTheIndexIsCaughtAndReindexarMendsIt) {
    auto bytes = readBytes(Arquivo("Cheques.dbf"));
    ASSERT_EQ(bytes.size(), kCabecalho + 50 * kLinha + 1);
    std::vector<unsigned char> linha(bytes.begin() + kCabecalho, bytes.begin() + kCabecalho + kLinha);
    linha[1] = 'Z';
    bytes.pop_back(); // the end-of-file byte
    bytes.insert(bytes.end(), linha.begin(), linha.end());
    bytes.push_back(0x1A);
    writeBytes(Arquivo("Cheques.dbf"), bytes);

    Resultado r = Verifica();
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_NE(r.out.find("o cabeçalho conta 50 linhas; o arquivo tem 51"), std::string::npos) << r.out;
    for (const char* etiqueta : {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR"})
        EXPECT_NE(r.out.find(std::string("etiqueta ") + etiqueta + ": linha 51 sem chave"), std::string::npos)
            << r.out;

    r = Executa({"reindexar"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_EQ(r.out, "etiquetas refeitas a partir de 51 linhas: DEPOSITO INCLUSAO BANCO VALOR\n");
    r = Verifica();
    EXPECT_EQ(r.codigo, SaidaOk) << r.out;
    // Row 1 (value 0) and its copy lead the VALOR order.
    const std::string valor = Lista("VALOR");
    const std::size_t segunda = valor.find('\n', kCabecalhoDoRegistro.size()) + 1;
    EXPECT_EQ(valor.substr(kCabecalhoDoRegistro.size(), 3), "B0,");
    EXPECT_EQ(valor.substr(segunda, 3), "Z0,");
}

TEST_F(Verificar, KeyThatNoLongerMatchesItsRowIsCaught) {
    auto bytes = readBytes(Arquivo("Cheques.dbf"));
    const std::size_t deposito = kCabecalho + 7 * kLinha + 84; // row 8
    const std::string nova = "20990101";
    std::copy(nova.begin(), nova.end(), bytes.begin() + deposito);
    writeBytes(Arquivo("Cheques.dbf"), bytes);
    const Resultado r = Verifica();
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_NE(r.out.find("etiqueta DEPOSITO: linha 8 com a chave \"20240117\"; os valores dão \"20990101\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("etiqueta VALOR:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind("resultado")), "resultado: 1 problema\n");
}

TEST_F(Verificar, DeletedRowsStillNeedTheirKeys) {
    {
        auto t = Registro();
        ASSERT_TRUE(t->locate("CMC7", "B3"));
        t->deleteRecord();
    }
    const Resultado r = Verifica();
    EXPECT_EQ(r.codigo, SaidaOk) << r.out;
    EXPECT_NE(r.out.find("50 linhas (1 excluídas)"), std::string::npos);
}

// importar keeps the texts it is given, so one cheque may come in twice under other separators; a
// deleted copy is no second row.
TEST_F(Verificar, OneChequeInTwoLiveRowsIsCaught) {
    ASSERT_EQ(Executa({"importar"}, "CMC7\n<00123451<0180001235>500000123455:\n"
                                    "<00123451>0180001235<500000123455:\n<34123451<0180001235>500000123455:\n"
                                    "001234510180001235500000123455\n")
                  .codigo,
              SaidaOk);
    Resultado r = Verifica();
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_NE(
        r.out.find("Cheques.dbf: PROBLEMA: o cheque <00123451<0180001235>500000123455: está em 3 linhas "
                   "(51, 52 e 54)\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind("resultado")), "resultado: 1 problema\n");
    {
        auto t = Registro();
        for (uint32_t linha : {52u, 54u}) {
            ASSERT_TRUE(t->moveToRecNo(linha));
            t->deleteRecord();
        }
    }
    r = Verifica();
    EXPECT_EQ(r.codigo, SaidaOk) << r.out;
}

TEST_F(Verificar, ReindexarNeedsTheTableToItself) {
    auto aberto = Registro();
    const Resultado r = Executa({"reindexar"});
    EXPECT_EQ(r.codigo, SaidaErro);
    EXPECT_EQ(r.err, "morvane-cli: o registro está aberto em outro programa (outra cópia do Morvane ou um "
                     "programa dBase); reindexar precisa dele só para si: feche-o lá e rode reindexar de "
                     "novo\n");
}

TEST_F(Verificar, ADamagedIndexFileIsMadeAgain) {
    auto mdx = readBytes(Arquivo("Cheques.mdx"));
    std::fill(mdx.begin(), mdx.begin() + 64, 0xFF);
    writeBytes(Arquivo("Cheques.mdx"), mdx);
    EXPECT_EQ(Verifica().codigo, SaidaInvalida);
    EXPECT_EQ(Executa({"reindexar"}).codigo, SaidaOk);
    EXPECT_EQ(Verifica().codigo, SaidaOk);
}

TEST_F(Verificar, FolderWithoutTables) {
    morvane::data::testing::TempFolder vazia;
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"--pasta", vazia.path(), "verificar"}, in, out, err), SaidaErro);
    EXPECT_EQ(runCli({"--pasta", vazia.path(), "reindexar"}, in, out, err), SaidaErro);
    EXPECT_TRUE(std::filesystem::is_empty(vazia.path()));
}

} // namespace
