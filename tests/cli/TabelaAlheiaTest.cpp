// Another program's tables under the names of ours: gravar, reindexar and bancos incluir refuse them from
// their header and leave every byte of them, and their time, as they were.
#include "tests/support/ComandoEmTeste.h"

#include "cadastro/CamposDoRegistro.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace morvane;
using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::data::testing::readBytes;
using morvane::data::testing::writeBytes;

namespace {

using Bytes = std::vector<unsigned char>;

// A dBase III table of one character field NOME of 10, whose last-update date is no date (month 13,
// day 40) and whose header counts 0 rows; `linhas` rows follow it all the same, as a program that
// does not keep the count leaves them.
Bytes TabelaDeOutroPrograma(int linhas) {
    Bytes b(32 + 32 + 1, 0);
    b[0] = 0x03;
    b[1] = 126;
    b[2] = 13;
    b[3] = 40;
    b[8] = static_cast<unsigned char>(b.size());
    b[10] = 11;
    const std::string nome = "NOME";
    std::copy(nome.begin(), nome.end(), b.begin() + 32);
    b[32 + 11] = 'C';
    b[32 + 16] = 10;
    b[64] = 0x0D;
    for (int i = 0; i < linhas; ++i) {
        const std::string linha = " LINHA " + std::to_string(i) + "  ";
        b.insert(b.end(), linha.begin(), linha.end());
    }
    b.push_back(0x1A);
    return b;
}

class TabelaAlheia : public ComandoEmTeste {
protected:
    // Runs the command over the file as it is and expects it refused with `codigo` and `mensagem`,
    // the file unchanged, its time too, and no other file made beside it.
    void ExigeRecusaSemTocar(const std::vector<std::string>& args, const std::string& arquivo, int codigo,
                             const std::string& mensagem, const std::string& entrada = "") {
        const Bytes antes = readBytes(Arquivo(arquivo));
        const auto hora = std::filesystem::last_write_time(Arquivo(arquivo));
        const auto nomes = data::testing::namesIn(pasta.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a write now would show in the time
        const Resultado r = Executa(args, entrada);
        EXPECT_EQ(r.codigo, codigo) << r.err;
        EXPECT_EQ(r.err, mensagem);
        EXPECT_EQ(readBytes(Arquivo(arquivo)), antes);
        EXPECT_EQ(std::filesystem::last_write_time(Arquivo(arquivo)), hora);
        EXPECT_EQ(data::testing::namesIn(pasta.path()), nomes);
    }
};

TEST_F(TabelaAlheia, GravarAndBancosIncluirRefuseAnotherProgramsTableWithoutWritingToIt) {
    for (const int linhas : {0, 2}) {
        SCOPED_TRACE(std::to_string(linhas) + " rows behind a count of 0");
        writeBytes(Arquivo("Cheques.dbf"), TabelaDeOutroPrograma(linhas));
        ExigeRecusaSemTocar({"gravar", "--banda", kBanda, "--emitente", "Ana"}, "Cheques.dbf", SaidaErro,
                            "morvane-cli: Cheques.dbf não é um cadastro de cheques: falta o campo CMC7\n");
        ExigeRecusaSemTocar({"gravar"}, "Cheques.dbf", SaidaErro,
                            "morvane-cli: linha 2: Cheques.dbf não é um cadastro de cheques: falta o campo "
                            "CMC7\n",
                            "banda\n" + kBanda + "\n");
        ExigeRecusaSemTocar({"reindexar"}, "Cheques.dbf", SaidaErro,
                            "morvane-cli: Cheques.dbf não é um cadastro de cheques: falta o campo CMC7\n");
        std::filesystem::remove(Arquivo("Cheques.dbf"));

        writeBytes(Arquivo("Bancos.dbf"), TabelaDeOutroPrograma(linhas));
        ExigeRecusaSemTocar({"bancos", "incluir", "--banco", "001", "--razao", "77"}, "Bancos.dbf", SaidaErro,
                            "morvane-cli: Bancos.dbf não é uma tabela de regras dos bancos: falta o campo "
                            "BANCO\n");
        std::filesystem::remove(Arquivo("Bancos.dbf"));
    }
}

// A register another program made with our fields but a narrower band: the cheque is refused (as
// every recording into it is) before the opening would correct the count or build the index.
TEST_F(TabelaAlheia, GravarRefusesARegisterOfOtherWidthsBeforeOpeningIt) {
    {
        data::Dataset t("t");
        t.setFilePath(pasta.path() + "/");
        t.setTableName("Cheques.dbf");
        for (const cadastro::CampoDoRegistro& campo : cadastro::kCamposDoRegistro) {
            data::FieldDef def = cadastro::DefinicaoDoCampo(campo);
            if (def.name == cadastro::cheques::CMC7) def.size = 20;
            t.addField(def);
        }
        t.open();
        for (const char* banda : {"a", "b"}) {
            t.insert();
            t.fieldByName("CMC7").setAsString(banda);
            t.post();
        }
    }
    Bytes b = readBytes(Arquivo("Cheques.dbf"));
    b[4] = 0; // a count another program did not keep
    writeBytes(Arquivo("Cheques.dbf"), b);
    ExigeRecusaSemTocar({"gravar", "--banda", kBanda}, "Cheques.dbf", SaidaInvalida,
                        "O campo CMC7 do cadastro tem 20 caracteres; o Morvane precisa de 36\n");
}

} // namespace
