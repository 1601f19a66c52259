// morvane-cli gravar: recording cheques as the Next button does with recording on.
#include "tests/support/ComandoEmTeste.h"

#include "cmc7/CMC7Lib.h"
#include "tests/support/TravaDeOutraCopia.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sys/mount.h>
#include <unistd.h>

using namespace morvane::cli;
using namespace morvane::cli::teste;
using morvane::data::testing::readBytes;
using morvane::data::testing::writeBytes;

namespace {

std::string Hoje() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

const std::string kLinhaSuperior = ",018,001,2345,8,0000012345,5,000123,6,";

using Gravar = ComandoEmTeste;

TEST_F(Gravar, RecordsOneChequeAndCreatesTheRegister) {
    const Resultado r = Executa({"gravar", "--banda", kBanda, "--valor", "1234.5", "--deposito", "2024-03-01",
                                 "--emitente", "João, \"o\" Emitente"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(Arquivo("Cheques.mdx")));
    EXPECT_FALSE(std::filesystem::exists(Arquivo("Bancos.dbf")));
    EXPECT_EQ(Lista(), kCabecalhoDoRegistro + kBanda + kLinhaSuperior + "1234.5,2024-03-01," + Hoje() +
                           ",\"João, \"\"o\"\" Emitente\"\n");
}

TEST_F(Gravar, TheSameBandAgainUpdatesItsRow) {
    ASSERT_EQ(Executa({"gravar", "--banda", kBanda, "--valor", "10", "--deposito", "2024-03-01", "--emitente",
                       "Ana"})
                  .codigo,
              SaidaOk);
    {
        // Make the first recording look older, so the second must set INCLUSAO again.
        auto t = Registro();
        ASSERT_TRUE(t->locate("CMC7", kBanda));
        t->edit();
        t->fieldByName("INCLUSAO").setAsString("01/01/2020");
        t->post();
    }
    ASSERT_EQ(Executa({"gravar", "--banda", kBanda, "--valor", "20", "--deposito", "2024-05-06"}).codigo,
              SaidaOk);
    EXPECT_EQ(Lista(), kCabecalhoDoRegistro + kBanda + kLinhaSuperior + "20,2024-05-06," + Hoje() + ",\n");
    EXPECT_EQ(Registro()->recordCount(), 1u);
}

TEST_F(Gravar, AppliesTheFolderBankRules) {
    ASSERT_EQ(Executa({"bancos", "incluir", "--banco", "001", "--razao", "77", "--dv", "N"}).codigo, SaidaOk);
    ASSERT_EQ(Executa({"gravar", "--banda", kBanda, "--deposito", "2024-03-01"}).codigo, SaidaOk);
    EXPECT_EQ(Lista(), kCabecalhoDoRegistro + kBanda + ",018,001,2345,8,7700012345,3,000123,6,0,2024-03-01," +
                           Hoje() + ",\n");
    // validar sees the same rules only when told the folder.
    const Resultado v = Executa({"validar", kBanda});
    EXPECT_EQ(v.out, "banda,valida,compe,banco,agencia,c1,conta,c2,cheque,c3,nome_banco\n" + kBanda +
                         ",sim,018,001,2345,8,7700012345,3,000123,6,BCO DO BRASIL S.A.\n");
    std::istringstream in;
    std::ostringstream out, err;
    runCli({"validar", kBanda}, in, out, err);
    EXPECT_NE(out.str().find(",0000012345,5,"), std::string::npos);
}

TEST_F(Gravar, InvalidBandWritesNothing) {
    const Resultado r = Executa({"gravar", "--banda", "<00123451<0180001235>500000123456:"});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.err, "Banda Magnética Inválida !\n");
    EXPECT_TRUE(std::filesystem::is_empty(pasta.path()));
}

TEST_F(Gravar, RefusesBandTextsTheRegisterWouldNotGiveBack) {
    // Each would add a new row at every recording, since Locate could never find it again. A 31st
    // digit past the 255 characters the band rules read makes the text no band of 30 digits, so it
    // is kept as given: too long.
    const std::string longa = kBanda + std::string(221, ' ') + "7";
    Resultado r = Executa({"gravar", "--banda", longa});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.err, "a banda tem 256 caracteres; cabem 36\n");
    r = Executa({"gravar", "--banda", kBanda, "--emitente", std::string(61, 'x')});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.err, "EMITENTE tem 61 caracteres; cabem 60\n");
    // A line break pasted into the issuer would be stored and dropped by the slip.
    r = Executa({"gravar", "--banda", kBanda, "--emitente", "Ana\nSilva"});
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.err, "O emitente não pode ter caracteres de controle (posição 4)\n");
    EXPECT_EQ(Lista(), kCabecalhoDoRegistro);
}

// An issuer typed with its accents as combining marks is the issuer with those letters.
TEST_F(Gravar, AnIssuerWithCombiningAccentsIsStoredWithItsLetters) {
    const Resultado r = Executa({"gravar", "--banda", kBanda, "--emitente", "Joa\xCC\x83o Sa\xCC\x81"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_NE(Lista().find(",João Sá\n"), std::string::npos) << Lista();
}

TEST_F(Gravar, ARefusedChequeCreatesNoRegister) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"gravar", "--banda", kBanda, "--emitente", "\xE2\x82\xAC"},
          {"gravar", "--banda", kBanda + std::string(221, ' ') + "7", "--emitente", "x"}}) {
        const Resultado r = Executa(args);
        EXPECT_EQ(r.codigo, SaidaInvalida) << r.err;
        EXPECT_NE(r.err, "");
    }
    EXPECT_EQ(Executa({"gravar"}, "banda,emitente\n" + kBanda + ",\xE2\x82\xAC\n").codigo, SaidaInvalida);
    EXPECT_TRUE(std::filesystem::is_empty(pasta.path()));
}

// The band as the reader, the manual mask or a clerk with blanks gives it: one cheque, one row,
// stored as printed.
TEST_F(Gravar, EveryFormOfTheSameBandIsOneRowStoredAsPrinted) {
    int valor = 0;
    for (const std::string& forma : {std::string("<00123451>0180001235<500000123455:"),
                                     std::string("<00123451< 0180001235 > 500000123455 :"),
                                     std::string(":<00123451<0180001235>500000123455"),
                                     std::string("001234510180001235500000123455"), kBanda})
        ASSERT_EQ(Executa({"gravar", "--banda", forma, "--valor", std::to_string(++valor)}).codigo, SaidaOk)
            << forma;
    const std::string lista = Lista();
    EXPECT_EQ(std::count(lista.begin(), lista.end(), '\n'), 2) << lista;
    EXPECT_NE(lista.find(kBanda + ",018,"), std::string::npos) << lista;
    EXPECT_NE(lista.find(",5,"), std::string::npos) << lista;
}

TEST_F(Gravar, TrailingBlanksOfTheBandAreDroppedSoTheSameChequeKeepsOneRow) {
    // A character field never gives trailing blanks back: the band is stored and looked up
    // without them.
    ASSERT_EQ(Executa({"gravar", "--banda", kBanda + "  ", "--valor", "1"}).codigo, SaidaOk);
    ASSERT_EQ(Executa({"gravar", "--banda", kBanda, "--valor", "2"}).codigo, SaidaOk);
    ASSERT_EQ(Executa({"gravar", "--banda", kBanda + " ", "--valor", "3"}).codigo, SaidaOk);
    const std::string lista = Lista();
    EXPECT_EQ(std::count(lista.begin(), lista.end(), '\n'), 2) << lista;
    EXPECT_NE(lista.find(kBanda + ",018,"), std::string::npos) << lista;
    EXPECT_NE(lista.find(",3,"), std::string::npos) << lista;
}

TEST_F(Gravar, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"gravar", "--banda", kBanda, "--valor", "12,5"},
          {"gravar", "--banda", kBanda, "--valor", "abc"},
          {"gravar", "--banda", kBanda, "--deposito", "01/03/2024"},
          {"gravar", "--banda", kBanda, "--deposito", "2024-02-30"},
          {"gravar", "--valor", "1"},
          {"gravar", kBanda}}) {
        const Resultado r = Executa(args);
        EXPECT_EQ(r.codigo, SaidaErro) << args.back();
        EXPECT_NE(r.err, "");
    }
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"gravar", "--banda", kBanda}, in, out, err), SaidaErro); // no --pasta
    EXPECT_TRUE(std::filesystem::is_empty(pasta.path()));
}

// The clerk's fields as the messages name them, whichever way they arrive; a record with several bad
// values is told about the first in the register's order, whatever the columns' order.
TEST_F(Gravar, MessagesNameTheClerksFields) {
    const struct {
        std::vector<std::string> args;
        std::string entrada;
        int codigo;
        std::string err;
    } casos[] = {
        {{"gravar", "--banda", kBanda, "--valor", "12,5"},
         "",
         SaidaErro,
         "morvane-cli: valor inválido: 12,5 (use ponto decimal, ex.: 12.5) (veja morvane-cli --help)\n"},
        {{"gravar", "--banda", kBanda, "--deposito", "01/03/2024"},
         "",
         SaidaErro,
         "morvane-cli: data de depósito inválida: 01/03/2024 (use AAAA-MM-DD) (veja morvane-cli --help)\n"},
        {{"gravar", "--emitente", "Ana"},
         "",
         SaidaErro,
         "morvane-cli: --emitente só vale com --banda (veja morvane-cli --help)\n"},
        {{"gravar"},
         "banda,conta\n",
         SaidaErro,
         "morvane-cli: linha 1: coluna desconhecida: conta (use banda,valor,deposito,emitente)\n"},
        {{"gravar"},
         "banda,BANDA\n",
         SaidaErro,
         "morvane-cli: linha 1: coluna repetida: BANDA (use banda,valor,deposito,emitente)\n"},
        {{"gravar"}, "valor,emitente\n1,Ana\n", SaidaErro, "morvane-cli: linha 1: falta a coluna banda\n"},
        {{"gravar"},
         "deposito,valor,banda\n2024-13-01,x," + kBanda + "\n",
         SaidaInvalida,
         "linha 2: valor inválido: x\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.entrada);
        const Resultado r = Executa(c.args, c.entrada);
        EXPECT_EQ(r.codigo, c.codigo);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(std::filesystem::is_empty(pasta.path()));
}

TEST_F(Gravar, BatchFromStandardInputReportsRefusedLines) {
    const std::string entrada = "Emitente,BANDA,valor,deposito\n"
                                "Ana," +
                                kBanda +
                                ",10,2024-03-01\n"
                                "\n"
                                "Bia,<00123451<0180001235>500000123456:,1,2024-03-01\n"
                                "Caio,001234510180001235500000123455,x,2024-03-01\n"
                                "Dora,001234510180001235500000123455,2,2024-13-01\n"
                                "Eva,001234510180001235500000123455\n"
                                "Fábio,001234510180001235500000123455,3,\n"
                                "Gil," +
                                kBanda + ",11,2024-03-02\n";
    const Resultado r = Executa({"gravar"}, entrada);
    EXPECT_EQ(r.codigo, SaidaInvalida);
    EXPECT_EQ(r.err, "linha 4: Banda Magnética Inválida !\n"
                     "linha 5: valor inválido: x\n"
                     "linha 6: data de depósito inválida: 2024-13-01\n"
                     "linha 7: número de campos diferente do cabeçalho\n");
    // Fábio's digits alone are Ana's cheque, and so is Gil's band: one row, as Gil left it.
    EXPECT_EQ(Lista("NENHUMA"),
              kCabecalhoDoRegistro + kBanda + kLinhaSuperior + "11,2024-03-02," + Hoje() + ",Gil\n");
}

TEST_F(Gravar, BatchHeaderMustNameTheBandColumn) {
    for (const std::string cabecalho : {"valor,deposito\n", "banda,conta\n", "banda,banda\n"}) {
        const Resultado r = Executa({"gravar"}, cabecalho + kBanda + ",1\n");
        EXPECT_EQ(r.codigo, SaidaErro) << cabecalho;
        EXPECT_NE(r.err.find("linha 1: "), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(pasta.path()));
    EXPECT_EQ(Executa({"gravar"}, "banda\n" + kBanda + "\n").codigo, SaidaOk);
}

TEST_F(Gravar, ABatchStoppedByAFullDiskNamesTheLine) {
    const std::string pequena = Arquivo("pequena");
    std::filesystem::create_directory(pequena);
    if (::mount("tmpfs", pequena.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string entrada = "banda,valor\n";
    for (int i = 1; i <= 2000; ++i)
        entrada += BandaDoCheque(i) + "," + std::to_string(i) + "\n";
    std::istringstream in(entrada);
    std::ostringstream out, err;
    const int codigo = runCli({"--pasta", pequena, "gravar"}, in, out, err);
    ::umount2(pequena.c_str(), MNT_DETACH);
    EXPECT_EQ(codigo, SaidaErro);
    const std::string e = err.str();
    const std::string prefixo = "morvane-cli: linha ";
    ASSERT_EQ(e.rfind(prefixo, 0), 0u) << e;
    const int linha = std::atoi(e.c_str() + prefixo.size());
    EXPECT_GT(linha, 2) << e;
    EXPECT_LE(linha, 2001) << e;
}

// The look-up file's checksums as the file keeps them (64-bit FNV-1a): what a faulty program that
// knows the format would write after spoiling a slot or the header.
uint64_t Fnv(const unsigned char* p, std::size_t n, uint64_t h) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}
constexpr std::size_t kPaginaDaConsulta = 4096, kSomaDoCabecalho = 88;
void SelaCabecalho(std::vector<unsigned char>& f) {
    const uint64_t soma = Fnv(f.data(), kSomaDoCabecalho, 0x84222325cbf29ce4ull);
    std::memcpy(&f[kSomaDoCabecalho], &soma, 8);
}
void SelaPagina(std::vector<unsigned char>& f, uint64_t pagina) {
    unsigned char* p = &f[kPaginaDaConsulta * (pagina + 1)];
    const uint64_t soma =
        Fnv(p, kPaginaDaConsulta - 8, 0xcbf29ce484222325ull ^ (pagina * 0x9e3779b97f4a7c15ull));
    std::memcpy(p + kPaginaDaConsulta - 8, &soma, 8);
}
// The first occupied slot of the first page: its row number's place.
std::size_t PrimeiraEntrada(const std::vector<unsigned char>& f) {
    for (std::size_t s = 0; s < 511; ++s) {
        uint32_t linha = 0;
        std::memcpy(&linha, &f[kPaginaDaConsulta + s * 8 + 4], 4);
        if (linha != 0) return kPaginaDaConsulta + s * 8 + 4;
    }
    ADD_FAILURE() << "no entry in the first page";
    return kPaginaDaConsulta + 4;
}
void TrocaBits(std::vector<unsigned char>& f, int quantos, std::size_t de, std::size_t ate) {
    std::mt19937 sorte(uint32_t(quantos + de));
    for (int i = 0; i < quantos; ++i) {
        const std::size_t bit = std::uniform_int_distribution<std::size_t>(de * 8, ate * 8 - 1)(sorte);
        f[bit / 8] ^= uint8_t(1u << (bit % 8));
    }
}

// However the look-up file is damaged (by the disk, by a faulty program that seals what it spoiled,
// or by another register's file given this one's stamp), recording every cheque again adds no row:
// verificar names the file and reindexar makes it sound.
TEST_F(Gravar, ADamagedLookUpFileNeverDuplicatesACheque) {
    constexpr int kCheques = 300;
    std::string entrada = "banda,valor\n", outras = "banda,valor\n";
    for (int i = 1; i <= kCheques; ++i) {
        entrada += BandaDoCheque(i) + "," + std::to_string(i) + "\n";
        outras += BandaDoCheque(5000 + i) + ",1\n";
    }
    ASSERT_EQ(Executa({"gravar"}, entrada).codigo, SaidaOk);
    morvane::data::testing::TempFolder outro;
    {
        std::istringstream in(outras);
        std::ostringstream out, err;
        ASSERT_EQ(runCli({"--pasta", outro.path(), "gravar"}, in, out, err), SaidaOk) << err.str();
    }
    const std::vector<unsigned char> doOutro = readBytes(outro.file("Cheques.CMC7.lookup"));
    const std::string consulta = Arquivo("Cheques.CMC7.lookup");
    using Estraga = std::function<void(std::vector<unsigned char>&)>;
    const std::pair<const char*, Estraga> casos[] = {
        {"10 bits of the header flipped", [](auto& f) { TrocaBits(f, 10, 0, kSomaDoCabecalho + 8); }},
        {"10 bits of the slots flipped", [](auto& f) { TrocaBits(f, 10, kPaginaDaConsulta, f.size()); }},
        {"100 bits of the slots flipped", [](auto& f) { TrocaBits(f, 100, kPaginaDaConsulta, f.size()); }},
        {"1000 bits of the file flipped", [](auto& f) { TrocaBits(f, 1000, 0, f.size()); }},
        {"a slot zeroed", [](auto& f) { std::memset(&f[PrimeiraEntrada(f) - 4], 0, 8); }},
        {"a slot pointing at another row, sealed",
         [](auto& f) {
             uint32_t linha = 0;
             std::memcpy(&linha, &f[PrimeiraEntrada(f)], 4);
             linha = linha % kCheques + 1;
             std::memcpy(&f[PrimeiraEntrada(f)], &linha, 4);
             SelaPagina(f, 0);
         }},
        {"the slot count changed, sealed",
         [](auto& f) {
             f[24] -= 1;
             SelaCabecalho(f);
         }},
        {"another register's file with this one's stamp, sealed",
         [&](auto& f) {
             std::vector<unsigned char> alheio = doOutro;
             std::memcpy(&alheio[40], &f[40], 32); // size, times, inode
             SelaCabecalho(alheio);
             f = alheio;
         }},
    };
    for (const auto& [oQue, estraga] : casos) {
        SCOPED_TRACE(oQue);
        std::vector<unsigned char> estragado = readBytes(consulta); // current for the register as it is
        estraga(estragado);
        writeBytes(consulta, estragado);
        Resultado r = Executa({"verificar"});
        EXPECT_EQ(r.codigo, SaidaInvalida) << r.out;
        EXPECT_NE(r.out.find("Cheques.CMC7.lookup: PROBLEMA: "), std::string::npos) << r.out;
        r = Executa({"reindexar"});
        EXPECT_EQ(r.codigo, SaidaOk) << r.err;
        EXPECT_EQ(r.err, "");
        r = Executa({"verificar"});
        EXPECT_EQ(r.codigo, SaidaOk) << r.out;

        writeBytes(consulta, estragado);
        r = Executa({"gravar"}, entrada);
        EXPECT_EQ(r.codigo, SaidaOk) << r.err;
        EXPECT_EQ(Registro()->recordCount(), uint32_t(kCheques));
        r = Executa({"verificar"});
        EXPECT_EQ(r.codigo, SaidaOk) << r.out; // made again from the rows
    }
}

// A link in the look-up file's place is never followed: the file it names (the user's, or none yet)
// is left as it was, gravar says so once and records by reading the rows.
TEST_F(Gravar, ALinkInPlaceOfTheLookUpFileIsNeverFollowed) {
    morvane::data::testing::TempFolder fora;
    const std::string doUsuario = fora.file("carta.txt"), inexistente = fora.file("nada");
    std::string entrada = "banda,valor\n";
    for (int i = 1; i <= 3; ++i)
        entrada += BandaDoCheque(i) + ",1\n";
    for (const std::string& alvo : {doUsuario, inexistente}) {
        SCOPED_TRACE(alvo);
        std::filesystem::remove(Arquivo("Cheques.CMC7.lookup"));
        std::ofstream(doUsuario) << "Querida Ana";
        std::filesystem::create_symlink(alvo, Arquivo("Cheques.CMC7.lookup"));
        if (alvo == inexistente) std::filesystem::remove(doUsuario);
        for (int vez = 0; vez < 2; ++vez) {
            const Resultado r = Executa({"gravar"}, entrada);
            EXPECT_EQ(r.codigo, SaidaOk) << r.err;
            EXPECT_EQ(r.err, "morvane-cli: aviso: " + Arquivo("Cheques.CMC7.lookup") +
                                 " não é um arquivo comum (um atalho?): não é lido nem escrito; as gravações "
                                 "leem as linhas\n");
            EXPECT_EQ(Registro()->recordCount(), 3u);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(Arquivo("Cheques.CMC7.lookup")));
        if (alvo == doUsuario) {
            std::ifstream f(doUsuario);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "Querida Ana");
        } else {
            EXPECT_FALSE(std::filesystem::exists(inexistente));
        }
        const Resultado r = Executa({"verificar"});
        EXPECT_EQ(r.codigo, SaidaInvalida);
        EXPECT_NE(r.out.find("Cheques.CMC7.lookup: PROBLEMA: não é um arquivo comum"), std::string::npos)
            << r.out;
    }
}

// A lock another copy holds (one that hung on a share, say): gravar says after a second that it
// waits, gives up after the bound (set short here) with status 2 and nothing written; a lock let go
// within the bound is waited for and the cheque recorded. Every lock a recording waits for.
TEST_F(Gravar, ALockOfAnotherCopyIsWaitedForUpToABoundAndSaidSo) {
    ASSERT_EQ(Executa({"gravar", "--banda", BandaDoCheque(1)}).codigo, SaidaOk);
    const std::string pasta = std::filesystem::canonical(this->pasta.path()).string();
    const std::pair<const char*, off_t> travas[] = {
        {"Cheques.CMC7.lookup", 0},  // the look-up file's
        {"Cheques.dbf", 0xF0000000}, // the writers' turn
        {"Cheques.dbf", 0xEFFFFFFE}, // the header's, for an append
        {"Cheques.mdx", 0x7FFFFFF0}, // the index's
    };
    int cheque = 2;
    for (const auto& [nome, offset] : travas) {
        SCOPED_TRACE(std::string(nome) + " at " + std::to_string(offset));
        const std::string arquivo = pasta + "/" + nome;
        const std::string espera = "morvane-cli: Esperando outra cópia do Morvane liberar " + arquivo + "…\n";
        // The rows and the look-up file as they were (the index's header may count a write section
        // opened and closed with nothing in it).
        std::vector<std::vector<unsigned char>> antes;
        for (const char* f : {"Cheques.dbf", "Cheques.CMC7.lookup"})
            antes.push_back(readBytes(Arquivo(f)));
        const std::string lista = Lista();

        ::setenv("MORVANE_ESPERA_TRAVA_MS", "1200", 1);
        Resultado r;
        {
            const morvane::data::testing::TravaDeOutraCopia trava(arquivo, offset);
            r = Executa({"gravar", "--banda", BandaDoCheque(cheque)});
        }
        EXPECT_EQ(r.codigo, SaidaErro);
        EXPECT_EQ(r.err.rfind(espera, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Outra cópia do Morvane não liberou " + arquivo + " em 1,2 s"),
                  std::string::npos)
            << r.err;
        std::size_t i = 0;
        for (const char* f : {"Cheques.dbf", "Cheques.CMC7.lookup"})
            EXPECT_TRUE(readBytes(Arquivo(f)) == antes[i++]) << f << " changed";
        EXPECT_EQ(Lista(), lista);

        ::setenv("MORVANE_ESPERA_TRAVA_MS", "8000", 1);
        {
            const morvane::data::testing::TravaDeOutraCopia trava(arquivo, offset, 1100);
            r = Executa({"gravar", "--banda", BandaDoCheque(cheque)});
        }
        ::unsetenv("MORVANE_ESPERA_TRAVA_MS");
        EXPECT_EQ(r.codigo, SaidaOk) << r.err;
        EXPECT_EQ(r.err, espera);
        EXPECT_EQ(Registro()->recordCount(), uint32_t(cheque));
        ++cheque;
    }
}

// An independent dBase reader sees what gravar wrote.
TEST_F(Gravar, IndependentReaderReadsTheRegister) {
    ASSERT_EQ(Executa({"gravar", "--banda", kBanda, "--valor", "1234.5", "--deposito", "2024-03-01",
                       "--emitente", "Conceição"})
                  .codigo,
              SaidaOk);
    const std::string comando =
        "/usr/bin/python3 -c \"import sys, dbfread\n"
        "for r in dbfread.DBF(sys.argv[1], encoding='cp850', char_decode_errors='strict'):\n"
        "    print('|'.join(str(r[k]) for k in ('CMC7', 'CONTA', 'C2', 'VALOR', 'DEPOSITO', 'EMITENTE')))\" "
        "'" +
        Arquivo("Cheques.dbf") + "' 2>&1";
    FILE* p = ::popen(comando.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string saida;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        saida.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << saida;
    EXPECT_EQ(saida, kBanda + "|0000012345|5|1234.5|2024-03-01|Conceição\n");
}

} // namespace
