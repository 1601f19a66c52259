// What listar reads and leaves: a register it lists is never changed (not even a wrong row count), one
// on a read-only medium lists too, one that is damaged is refused or told about; and what listar writes
// importar takes back unchanged.
#include "tests/support/ComandoEmTeste.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>

using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::data::testing::readBytes;
using morvane::data::testing::TempFolder;
using morvane::data::testing::writeBytes;
using Bytes = std::vector<unsigned char>;

namespace {

// Awkward values: large, tiny, negative, an issuer with a comma, quotes, a line end and leading blanks,
// dates left empty.
const std::string kAwkward = "CMC7,VALOR,DEPOSITO,INCLUSAO,EMITENTE\n"
                             "A,100000,2024-03-05,2024-04-01,Ana\n"
                             "B,0.00000001,2024-03-01,,\"Bia, \"\"B\"\"\nSegunda linha\"\n"
                             "C,99999999999.99,,,\n"
                             "D,-99999999999.99,2024-03-02,2024-04-01,  Dé\n"
                             "E,-0.5,2024-03-02,,Eva\n"
                             "F,,,,\n"
                             "G,123456.789,2024-03-09,2024-04-02,\"\"\"\"\n";

const char* kBandas[] = {"<00123451<0180001235>500000000067:", "<00123451<0180001235>500000123455:",
                         "<23723451<0180001235>500000000067:"};

class Leitura : public ComandoEmTeste {
protected:
    void SetUp() override { ASSERT_EQ(Executa({"importar"}, kAwkward).codigo, SaidaOk); }

    std::string dbf() const { return Arquivo("Cheques.dbf"); }
    std::string mdx() const { return Arquivo("Cheques.mdx"); }

    void Encurta(off_t bytes) {
        ASSERT_EQ(::truncate(dbf().c_str(), off_t(std::filesystem::file_size(dbf())) - bytes), 0);
    }

    // The CMC7 column of a listing.
    static std::vector<std::string> Cmc7s(const std::string& csv) {
        std::vector<std::string> out;
        std::istringstream in(csv);
        std::string linha;
        std::getline(in, linha);
        while (std::getline(in, linha))
            if (!linha.empty() && linha[0] != ' ' && linha.find(',') != std::string::npos)
                out.push_back(linha.substr(0, linha.find(',')));
        return out;
    }
};

TEST_F(Leitura, WhatListarWritesImportarTakesBackByteForByte) {
    const std::string lista = Lista("NENHUMA");
    EXPECT_NE(lista.find(",100000,2024-03-05,"), std::string::npos) << lista;
    EXPECT_NE(lista.find(",0.00000001,2024-03-01,,"), std::string::npos) << lista;
    EXPECT_NE(lista.find(",99999999999.99,,,\n"), std::string::npos) << lista;
    EXPECT_NE(lista.find(",-99999999999.99,"), std::string::npos) << lista;
    EXPECT_EQ(lista.find("e+"), std::string::npos) << "no exponent anywhere";
    EXPECT_EQ(lista.find("e-"), std::string::npos) << "no exponent anywhere";
    {
        std::ofstream f(Arquivo("lista.csv"), std::ios::binary);
        f << lista;
    }
    TempFolder outra;
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(runCli({"--pasta", outra.path(), "importar", Arquivo("lista.csv")}, in, out, err), SaidaOk)
        << err.str();
    for (const char* ordem : {"NENHUMA", "DEPOSITO", "INCLUSAO", "BANCO", "VALOR"}) {
        std::ostringstream lida, erros;
        runCli({"--pasta", outra.path(), "listar", "--ordem", ordem}, in, lida, erros);
        EXPECT_EQ(lida.str(), Lista(ordem)) << ordem;
    }
}

// Another tool may keep more digits in VALOR than a double holds: listar shows them as stored, and
// importar takes them back digit for digit (rounded to 1e17, the first would no longer fit the field).
TEST_F(Leitura, DigitsAnotherToolStoredAreListedAndImportedAsTheyAre) {
    const std::string valores[] = {" 99999999999999999", "12345678.123456789", "-9999999999999.999",
                                   "1234567890123.4567"};
    Bytes b = readBytes(dbf());
    const std::size_t cabecalho = b[8] | b[9] << 8, linha = b[10] | b[11] << 8;
    for (std::size_t i = 0; i < std::size(valores); ++i)
        std::copy(valores[i].begin(), valores[i].end(), b.begin() + long(cabecalho + i * linha + 66));
    writeBytes(dbf(), b);
    const std::string lista = Lista("NENHUMA");
    for (const char* v :
         {",99999999999999999,", ",12345678.123456789,", ",-9999999999999.999,", ",1234567890123.4567,"})
        EXPECT_NE(lista.find(v), std::string::npos) << v << '\n' << lista;
    // procurar writes the rows it finds as listar does, whichever way it reads them.
    EXPECT_EQ(Executa({"procurar", ""}).out, Lista("DEPOSITO"));
    EXPECT_EQ(Executa({"procurar", "", "--ordem", "NENHUMA"}).out, lista);
    {
        std::ofstream f(Arquivo("lista.csv"), std::ios::binary);
        f << lista;
    }
    TempFolder outra;
    std::istringstream in;
    std::ostringstream out, err, lida;
    ASSERT_EQ(runCli({"--pasta", outra.path(), "importar", Arquivo("lista.csv")}, in, out, err), SaidaOk)
        << err.str();
    runCli({"--pasta", outra.path(), "listar", "--ordem", "NENHUMA"}, in, lida, err);
    EXPECT_EQ(lida.str(), lista);
    // Row by row too, as with a register another program has open.
    auto aberto = morvane::cadastro::makeChequesTable();
    aberto->setFilePath(outra.path() + "/");
    aberto->setOpenMode(morvane::data::OpenMode::ReadOnly);
    aberto->open();
    ASSERT_EQ(runCli({"--pasta", outra.path(), "importar", Arquivo("lista.csv")}, in, out, err), SaidaOk)
        << err.str();
    std::ostringstream dobrada;
    runCli({"--pasta", outra.path(), "listar", "--ordem", "NENHUMA"}, in, dobrada, err);
    EXPECT_EQ(dobrada.str(), lista + lista.substr(kCabecalhoDoRegistro.size()));
}

// Not even the header's count of a file short of its rows (or holding more) is corrected by a reader.
TEST_F(Leitura, ListarChangesNothingAndTellsOfADamagedEnd) {
    const Bytes sound = readBytes(dbf());
    const struct {
        const char* what;
        std::function<void()> estraga;
        const char* aviso; // on the error output; nullptr: none
        size_t linhas;
    } casos[] = {
        {"a header counting two",
         [&] {
             Bytes b = sound;
             b[4] = 2;
             writeBytes(dbf(), b);
         },
         nullptr, 7},
        {"cut in the middle of the last row", [&] { Encurta(81); },
         "termina no meio de uma linha (80 bytes a mais)", 6},
        {"grown by 4 MB of holes",
         [&] {
             ASSERT_EQ(::truncate(dbf().c_str(), off_t(std::filesystem::file_size(dbf())) + (4 << 20)), 0);
         },
         "depois das 7 linhas há 26214 linhas só de zeros", 7},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        writeBytes(dbf(), sound);
        c.estraga();
        const Bytes tabela = readBytes(dbf()), indice = readBytes(mdx());
        for (const char* ordem : {"DEPOSITO", "NENHUMA"}) {
            const Resultado r = Executa({"listar", "--ordem", ordem});
            EXPECT_EQ(r.codigo, SaidaOk) << r.err;
            EXPECT_EQ(Cmc7s(r.out).size(), c.linhas) << r.out;
            if (c.aviso)
                EXPECT_NE(r.err.find(c.aviso), std::string::npos) << r.err;
            else
                EXPECT_EQ(r.err, "");
        }
        Executa({"verificar"}); // a checker reads too: whatever it finds, it mends nothing
        EXPECT_EQ(readBytes(dbf()), tabela);
        EXPECT_EQ(readBytes(mdx()), indice);
    }
}

// A register cut in the middle of a row, then three cheques recorded: no order may list the row that
// takes the cut row's number twice, or out of place.
TEST_F(Leitura, ACutRegisterTakesNewChequesAndEveryOrderListsEachRowOnce) {
    Encurta(81); // G, the last row, cut in half
    for (const char* banda : kBandas)
        ASSERT_EQ(Executa({"gravar", "--banda", banda, "--deposito", "2024-03-03"}).codigo, SaidaOk);
    const std::vector<std::string> todas = Cmc7s(Lista("NENHUMA"));
    ASSERT_EQ(todas.size(), 9u) << "six whole rows and three new ones; the cut row is kept deleted";
    EXPECT_EQ(std::count(todas.begin(), todas.end(), "G"), 0);
    for (const char* ordem : {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR"}) {
        SCOPED_TRACE(ordem);
        std::vector<std::string> lista = Cmc7s(Lista(ordem));
        std::vector<std::string> ordenada = lista, esperada = todas;
        std::sort(ordenada.begin(), ordenada.end());
        std::sort(esperada.begin(), esperada.end());
        EXPECT_EQ(ordenada, esperada) << "each row once";
    }
    const std::vector<std::string> porDeposito = Cmc7s(Lista("DEPOSITO"));
    EXPECT_EQ(std::vector<std::string>(porDeposito.begin(), porDeposito.begin() + 2),
              (std::vector<std::string>{"C", "F"}))
        << "blank dates first";
    EXPECT_EQ(std::vector<std::string>(porDeposito.end() - 4, porDeposito.end()),
              (std::vector<std::string>{kBandas[0], kBandas[1], kBandas[2], "A"}))
        << "the new cheques of 3 March in the order recorded, before the 5th";
    const Resultado v = Executa({"verificar"});
    EXPECT_EQ(v.out.substr(v.out.rfind("resultado:")), "resultado: sem problemas\n") << v.out;
}

TEST_F(Leitura, ADamagedHeaderIsRefusedByEveryCommandAndLeftAsItIs) {
    for (unsigned comprimento : {161u, 65535u}) {
        SCOPED_TRACE(comprimento);
        Bytes b = readBytes(dbf());
        b[10] = comprimento & 0xFF;
        b[11] = static_cast<unsigned char>(comprimento >> 8);
        writeBytes(dbf(), b);
        const Bytes indice = readBytes(mdx());
        for (const std::vector<std::string>& comando :
             {std::vector<std::string>{"listar"}, {"gravar", "--banda", kBandas[0]}, {"importar"}}) {
            SCOPED_TRACE(comando.front());
            const Resultado r = Executa(comando, "CMC7\nX\n");
            EXPECT_EQ(r.codigo, SaidaErro);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(
                r.err,
                "morvane-cli: A tabela \"" + dbf() + "\" está danificada: o cabeçalho dá linhas de " +
                    std::to_string(comprimento) +
                    " bytes, mas a marca de exclusão e os campos somam 160. Ela não foi aberta e nada foi "
                    "gravado nela.\n");
        }
        EXPECT_EQ(readBytes(dbf()), b);
        EXPECT_EQ(readBytes(mdx()), indice);
    }
}

// Runs a command on another thread: one that blocks on a FIFO is let go by opening it for writing.
Resultado SemBloquear(std::function<Resultado()> comando, const std::string& fifo) {
    auto r = std::async(std::launch::async, comando);
    if (r.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        r.wait();
        return {-1, "", "bloqueou"};
    }
    return r.get();
}

TEST_F(Leitura, ARegisterThatIsAFifoIsRefusedAtOnce) {
    for (const std::string& arquivo : {dbf(), mdx()}) {
        SCOPED_TRACE(arquivo);
        std::filesystem::rename(arquivo, arquivo + ".guardado");
        ASSERT_EQ(::mkfifo(arquivo.c_str(), 0644), 0);
        for (const std::vector<std::string>& comando :
             {std::vector<std::string>{"listar"}, {"gravar", "--banda", kBandas[0]}}) {
            const Resultado r = SemBloquear([&] { return Executa(comando); }, arquivo);
            EXPECT_EQ(r.codigo, SaidaErro) << comando.front();
            EXPECT_EQ(r.err, "morvane-cli: Cannot open file \"" + arquivo +
                                 "\". Não é um arquivo comum (é um FIFO, um dispositivo ou um soquete).\n");
        }
        // The checker says what it found instead of waiting for a writer that never comes.
        const Resultado v = SemBloquear([&] { return Executa({"verificar"}); }, arquivo);
        EXPECT_NE(v.err, "bloqueou");
        EXPECT_NE(v.codigo, SaidaOk) << v.out;
        EXPECT_NE((v.out + v.err).find("Não é um arquivo comum"), std::string::npos) << v.out << v.err;
        std::filesystem::remove(arquivo);
        std::filesystem::rename(arquivo + ".guardado", arquivo);
    }
}

// Without its index (or with one a reader cannot use) the order is worked out from the rows, and
// nothing is created.
TEST_F(Leitura, WithoutTheIndexListarGivesTheSameOrderAndCreatesNothing) {
    const std::string porValor = Lista("VALOR");
    std::filesystem::remove(mdx());
    const Bytes tabela = readBytes(dbf());
    const Resultado r = Executa({"listar", "--ordem", "VALOR"});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_EQ(r.out, porValor);
    EXPECT_NE(r.err.find("a ordem foi calculada a partir das linhas"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(mdx()));
    EXPECT_EQ(readBytes(dbf()), tabela);
}

// The register on a read-only medium (a tmpfs remounted read-only; skipped where mounting is not
// allowed): listar and bancos listar read it; gravar says why it cannot write.
TEST_F(Leitura, OnAReadOnlyMediumTheRegisterListsAndWritersSayWhy) {
    ASSERT_EQ(Executa({"bancos", "incluir", "--banco", "001", "--razao", "12"}).codigo, SaidaOk);
    const std::string lista = Lista("DEPOSITO"), bancos = Executa({"bancos", "listar"}).out;
    const std::string midia = Arquivo("midia");
    std::filesystem::create_directory(midia);
    if (::mount("tmpfs", midia.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Desmonta {
        std::string ponto;
        ~Desmonta() { ::umount2(ponto.c_str(), MNT_DETACH); }
    } desmonta{midia};
    for (const char* f : {"Cheques.dbf", "Cheques.mdx", "Bancos.dbf"})
        std::filesystem::copy_file(Arquivo(f), midia + "/" + f);
    if (::mount(nullptr, midia.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot remount it read-only";
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"--pasta", midia, "listar"}, in, out, err), SaidaOk) << err.str();
    EXPECT_EQ(out.str(), lista);
    std::ostringstream regras;
    EXPECT_EQ(runCli({"--pasta", midia, "bancos", "listar"}, in, regras, err), SaidaOk) << err.str();
    EXPECT_EQ(regras.str(), bancos);
    std::ostringstream gravou, erro;
    EXPECT_EQ(runCli({"--pasta", midia, "gravar", "--banda", kBandas[0]}, in, gravou, erro), SaidaErro);
    EXPECT_EQ(erro.str(), "morvane-cli: Cannot open file \"" + midia +
                              "/Cheques.dbf\". Sistema de arquivos somente para leitura\n");
}

} // namespace
