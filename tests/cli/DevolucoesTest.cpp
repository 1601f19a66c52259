// Returned cheques through morvane-cli: devolver, devolvidos, emitente, the warning of gravar, and the
// returns' table under what the register goes through (another dBase program's edits, two writers at
// once, a writer killed in the middle), read back by an independent reader.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/ComandoEmTeste.h"
#include "tests/support/LacoDeGravar.h"
#include "tests/support/SimulatedShare.h"

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

const std::string kCabecalhoDasDevolucoes =
    "CMC7,BANCO,AGENCIA,CONTA,DEPOSITO,VALOR,DEVOLUCAO,MOTIVO,SITUACAO,RESOLVIDO,OBS\n";

// What a python program prints, with its exit status checked.
std::string Python(const std::string& programa) {
    FILE* p = ::popen(("/usr/bin/python3 -c \"" + programa + "\" 2>&1").c_str(), "r");
    if (!p) return "popen falhou";
    std::string saida;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        saida.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << saida;
    return saida;
}

class Devolucoes : public ComandoEmTeste {
protected:
    void SetUp() override {
        for (int n : {123, 124, 125})
            ASSERT_EQ(Executa({"gravar", "--banda", BandaDoCheque(n), "--valor", std::to_string(n) + ".5",
                               "--deposito", "2026-04-01", "--emitente", n == 124 ? "JOSÉ SOUZA" : "JOSE"})
                          .codigo,
                      SaidaOk);
    }
    bool Existe(const std::string& nome) const {
        struct stat st {};
        return ::stat(Arquivo(nome).c_str(), &st) == 0;
    }
    // The returns' rows as python3-dbfread reads them: band|code|situation|date back|deposit|value.
    std::string LidoPorOutroLeitor() {
        return Python("import dbfread\n"
                      "for r in dbfread.DBF('" +
                      Arquivo("Devolucoes.dbf") +
                      "', encoding='cp850', char_decode_errors='strict'):\n"
                      "    print('|'.join(str(r[k]) for k in "
                      "('CMC7','MOTIVO','SITUACAO','DEVOLUCAO','DEPOSITO','VALOR','OBS')))");
    }
};

TEST_F(Devolucoes, RecordsAReturnAndRefusesWhatItCannotBe) {
    // Refused before the folder is touched: a code the list lacks, an invalid band.
    const Resultado desconhecido = Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "15"});
    EXPECT_EQ(desconhecido.codigo, SaidaInvalida);
    EXPECT_TRUE(
        desconhecido.err.starts_with("Motivo de devolução desconhecido: 15 (os motivos são 11, 12, 13"))
        << desconhecido.err;
    EXPECT_EQ(Executa({"devolver", "--banda", "123", "--motivo", "11"}).codigo, SaidaInvalida);
    EXPECT_FALSE(Existe("Devolucoes.dbf"));
    // A band the register does not hold.
    const Resultado ausente = Executa({"devolver", "--banda", BandaDoCheque(999), "--motivo", "11"});
    EXPECT_EQ(ausente.codigo, SaidaInvalida);
    EXPECT_EQ(ausente.err, "O cadastro não tem este cheque: " + BandaDoCheque(999) + "\n");
    EXPECT_EQ(
        Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "11", "--data", "2026-13-01"}).codigo,
        SaidaErro);
    EXPECT_EQ(Executa({"devolver", "--banda", BandaDoCheque(123)}).codigo, SaidaErro);

    // Given with the digits only, stored as printed.
    std::string digitos;
    for (char c : BandaDoCheque(123))
        if (std::isdigit(static_cast<unsigned char>(c))) digitos += c;
    ASSERT_EQ(
        Executa({"devolver", "--banda", digitos, "--motivo", "11", "--data", "2026-04-10", "--obs", "ligar"})
            .codigo,
        SaidaOk);
    const Resultado denovo = Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "12"});
    EXPECT_EQ(denovo.codigo, SaidaInvalida);
    EXPECT_EQ(denovo.err, "O cheque já está devolvido (motivo 11 em 10/04/2026) e ainda em aberto\n");
    ASSERT_EQ(
        Executa({"devolver", "--banda", BandaDoCheque(125), "--motivo", "35", "--data", "2026-05-03"}).codigo,
        SaidaOk);

    const Resultado lista = Executa({"devolvidos"});
    EXPECT_EQ(lista.codigo, SaidaOk);
    EXPECT_EQ(lista.out, kCabecalhoDasDevolucoes + BandaDoCheque(123) +
                             ",001,2345,0000012345,2026-04-01,123.5,2026-04-10,11,A,,ligar\n" +
                             BandaDoCheque(125) +
                             ",001,2345,0000012345,2026-04-01,125.5,2026-05-03,35,A,,\n");
    EXPECT_EQ(Executa({"devolvidos", "--de", "2026-05-01"}).out,
              kCabecalhoDasDevolucoes + BandaDoCheque(125) +
                  ",001,2345,0000012345,2026-04-01,125.5,2026-05-03,35,A,,\n");
    EXPECT_EQ(Executa({"devolvidos", "--ate", "2026-04-30"}).out.find(BandaDoCheque(125)), std::string::npos);
    EXPECT_EQ(LidoPorOutroLeitor(), BandaDoCheque(123) + "|11|A|2026-04-10|2026-04-01|123.5|ligar\n" +
                                        BandaDoCheque(125) + "|35|A|2026-05-03|2026-04-01|125.5|\n");
    const Resultado verificado = Executa({"verificar"});
    EXPECT_EQ(verificado.codigo, SaidaOk) << verificado.out;
    EXPECT_NE(verificado.out.find("Devolucoes.mdx: etiqueta CONTA (BANCO+AGENCIA+CONTA): 2 chaves"),
              std::string::npos)
        << verificado.out;
}

TEST_F(Devolucoes, GravarWarnsOfTheAccountsReturnsAndStillRecords) {
    ASSERT_EQ(
        Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "11", "--data", "2026-04-10"}).codigo,
        SaidaOk);
    ASSERT_EQ(
        Executa({"devolver", "--banda", BandaDoCheque(124), "--motivo", "12", "--data", "2026-05-03"}).codigo,
        SaidaOk);
    const std::string aviso =
        "Atenção: 2 cheques desta conta voltaram (motivo 12 em 03/05/2026, motivo 11 em 10/04/2026)";
    const Resultado novo = Executa({"gravar", "--banda", BandaDoCheque(126), "--valor", "9"});
    EXPECT_EQ(novo.codigo, SaidaOk);
    EXPECT_EQ(novo.err, "aviso: " + aviso + "\n");
    EXPECT_NE(Lista().find(BandaDoCheque(126)), std::string::npos);
    const Resultado csv = Executa({"gravar"}, "banda,valor\n" + BandaDoCheque(127) + ",1\n");
    EXPECT_EQ(csv.codigo, SaidaOk);
    EXPECT_EQ(csv.err, "linha 2: aviso: " + aviso + "\n");

    // Another account knows nothing of them.
    std::string outra = kBanda;
    outra.replace(1, 3, "237");
    for (char d = '0'; d <= '9' && !morvane::ValidaCMC7(outra); ++d)
        outra[21] = d; // the check digit of bank and branch
    ASSERT_TRUE(morvane::ValidaCMC7(outra));
    EXPECT_EQ(Executa({"gravar", "--banda", outra}).err, "");

    const Resultado ficha = Executa({"emitente", "--banda", BandaDoCheque(200)});
    EXPECT_EQ(ficha.codigo, SaidaOk);
    EXPECT_NE(ficha.out.find("Conta: banco 001 BCO DO BRASIL S.A., agência 2345, conta 0000012345\n"
                             "Cheques no registro: 5\n"),
              std::string::npos)
        << ficha.out;
    // The last recorded with a name (all on the same day of entry: the later row), then the others.
    EXPECT_NE(ficha.out.find("Emitentes: JOSE (o último); JOSÉ SOUZA\nDevoluções: 2\n"), std::string::npos)
        << ficha.out;
    EXPECT_TRUE(ficha.out.ends_with(aviso + "\n")) << ficha.out;
    EXPECT_EQ(Executa({"emitente", "--banda", "12"}).codigo, SaidaInvalida);
}

// A Devolucoes.dbf that cannot be read costs gravar its warning, not the cheque.
TEST_F(Devolucoes, GravarRecordsWhenTheReturnsCannotBeRead) {
    std::ofstream(Arquivo("Devolucoes.dbf")) << "não é uma tabela";
    const Resultado r = Executa({"gravar", "--banda", BandaDoCheque(130)});
    EXPECT_EQ(r.codigo, SaidaOk);
    EXPECT_TRUE(r.err.starts_with("aviso: não foi possível ler os cheques devolvidos (")) << r.err;
    EXPECT_NE(Lista().find(BandaDoCheque(130)), std::string::npos);
    EXPECT_EQ(Executa({"devolvidos"}).codigo, SaidaErro) << "the listing has nothing to give instead";
}

// agenda and bordero leave out what came back and is still open; a day with nothing left goes.
TEST_F(Devolucoes, TheScheduleAndTheSlipOfTheCommandLineLeaveOpenReturnsOut) {
    ASSERT_EQ(Executa({"gravar", "--banda", BandaDoCheque(140), "--valor", "10", "--deposito", "2026-04-02"})
                  .codigo,
              SaidaOk);
    const auto agenda = [&] { return Executa({"agenda", "--de", "2026-04-01", "--ate", "2026-04-30"}).out; };
    EXPECT_EQ(agenda(), "deposito,cheques,total\n2026-04-01,3,373.50\n2026-04-02,1,10.00\n");
    ASSERT_EQ(Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "11"}).codigo, SaidaOk);
    ASSERT_EQ(Executa({"devolver", "--banda", BandaDoCheque(140), "--motivo", "11"}).codigo, SaidaOk);
    EXPECT_EQ(agenda(), "deposito,cheques,total\n2026-04-01,2,250.00\n");
    const std::string pdf = Arquivo("dia.pdf");
    EXPECT_EQ(Executa({"bordero", "--dia", "2026-04-02", "--saida", pdf}).codigo, SaidaInvalida);
    ASSERT_EQ(Executa({"bordero", "--dia", "2026-04-01", "--saida", Arquivo("um.pdf")}).codigo, SaidaOk);
    const std::string texto = Python("import subprocess\n"
                                     "print(subprocess.run(['pdftotext', '-layout', '" +
                                     Arquivo("um.pdf") + "', '-'], capture_output=True, text=True).stdout)");
    EXPECT_NE(texto.find("Total do dia 01/04/2026: 2 cheques"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Banco 001 BCO DO BRASIL S.A."), std::string::npos) << texto;
}

TEST_F(Devolucoes, ACheckRecordedAgainKeepsItsReturn) {
    ASSERT_EQ(Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "11"}).codigo, SaidaOk);
    ASSERT_EQ(Executa({"gravar", "--banda", BandaDoCheque(123), "--valor", "77", "--deposito", "2026-06-01"})
                  .codigo,
              SaidaOk);
    EXPECT_NE(Executa({"devolvidos"}).out.find(BandaDoCheque(123) + ",001,2345,0000012345,2026-04-01,123.5,"),
              std::string::npos);
    EXPECT_EQ(Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "12"}).codigo, SaidaInvalida);
}

// Another dBase program settles a return and adds one, without keeping Devolucoes.mdx: the next look-up
// through the index finds both as it wrote them.
TEST_F(Devolucoes, EditsOfAnotherDbaseProgramAreSeen) {
    ASSERT_EQ(
        Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "11", "--data", "2026-04-10"}).codigo,
        SaidaOk);
    Python("import dbf, datetime\n"
           "t = dbf.Table('" +
           Arquivo("Devolucoes.dbf") +
           "')\n"
           "t.open(dbf.READ_WRITE)\n"
           "with t[0] as r: r.situacao = 'P'\n"
           "t.append({'cmc7': '" +
           BandaDoCheque(124) +
           "', 'banco': '001', 'agencia': '2345', 'conta': '0000012345', 'motivo': '21', 'situacao': 'A', "
           "'devolucao': datetime.date(2026, 4, 20)})\n"
           "t.close()\n");
    EXPECT_EQ(Executa({"devolvidos"}).out.find(BandaDoCheque(123)), std::string::npos);
    const Resultado ficha = Executa({"emitente", "--banda", kBanda});
    EXPECT_TRUE(
        ficha.out.ends_with("Atenção: 2 cheques desta conta voltaram (motivo 21 em 20/04/2026, motivo 11 em "
                            "10/04/2026)\n"))
        << ficha.out << ficha.err;
    // A writer's opening mends the index from the rows; then it is sound again.
    ASSERT_EQ(Executa({"devolver", "--banda", BandaDoCheque(125), "--motivo", "11"}).codigo, SaidaOk);
    const Resultado verificado = Executa({"verificar"});
    EXPECT_EQ(verificado.codigo, SaidaOk) << verificado.out;
}

// Two clerks' programs recording returns at once, one of them killed in the middle: every return reported
// recorded is there once, and the table and its index are sound.
TEST_F(Devolucoes, TwoWritersAndOneKilledKeepEveryReportedReturn) {
    std::string csv = "banda\n";
    for (int n = 300; n < 340; ++n)
        csv += BandaDoCheque(n) + "\n";
    ASSERT_EQ(Executa({"gravar"}, csv).codigo, SaidaOk);
    const auto laco = [&](int de, int ate, const std::string& nome) {
        std::ofstream(Arquivo(nome + ".bandas")) << [&] {
            std::string s;
            for (int n = de; n < ate; ++n)
                s += BandaDoCheque(n) + "\n";
            return s;
        }();
        return "while read b; do '" + morvane::testing::kMorvaneCli + "' --pasta '" + pasta.path() +
               "' devolver --banda \"$b\" --motivo 11 > /dev/null 2>> '" + Arquivo(nome + ".err") +
               "'; echo \"$b $?\" >> '" + Arquivo(nome + ".log") + "'; done < '" + Arquivo(nome + ".bandas") +
               "'";
    };
    const pid_t a = morvane::testing::IniciaGrupo(laco(300, 320, "a"));
    const pid_t b = morvane::testing::IniciaGrupo(laco(320, 340, "b"));
    // b is switched off half-way, whatever it is writing then.
    for (int i = 0; i < 500 && morvane::testing::RelatadoPeloLaco(Arquivo("b.log")).size() < 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(-b, SIGKILL);
    int status = 0;
    ::waitpid(b, &status, 0);
    EXPECT_EQ(morvane::testing::EsperaGrupo(a), 0);

    const std::string lista = Executa({"devolvidos"}).out;
    int relatadas = 0;
    for (const char* nome : {"a.log", "b.log"})
        for (const auto& [banda, codigos] : morvane::testing::RelatadoPeloLaco(Arquivo(nome))) {
            EXPECT_EQ(codigos, std::vector<int>{0}) << banda;
            const std::size_t primeira = lista.find(banda);
            EXPECT_NE(primeira, std::string::npos) << banda;
            EXPECT_EQ(lista.find(banda, primeira + 1), std::string::npos) << banda;
            ++relatadas;
        }
    EXPECT_GE(relatadas, 28);
    // What the killed one may have left half done is mended by the next writer's opening.
    ASSERT_EQ(Executa({"devolver", "--banda", BandaDoCheque(123), "--motivo", "11"}).codigo, SaidaOk);
    const Resultado verificado = Executa({"verificar"});
    EXPECT_EQ(verificado.codigo, SaidaOk) << verificado.out;
    const std::string lido = LidoPorOutroLeitor();
    // The rows listed (less the header), and the one recorded since.
    EXPECT_EQ(std::count(lido.begin(), lido.end(), '\n'), std::count(lista.begin(), lista.end(), '\n'))
        << lido;
}

// Through a network share whose server goes away and comes back: while it is away every command on the
// returns says so with status 2 and nothing is written; once back, returns are recorded again and the
// table is sound.
TEST_F(Devolucoes, TheShareGoingAwayAndComingBack) {
    morvane::testing::SimulatedShare share(pasta.path());
    if (!share.mounted()) GTEST_SKIP() << share.whyNot();
    const auto naPartilha = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--pasta", share.path()});
        std::istringstream in;
        std::ostringstream out, err;
        const int codigo = runCli(args, in, out, err);
        return Resultado{codigo, out.str(), err.str()};
    };
    ASSERT_EQ(naPartilha({"devolver", "--banda", BandaDoCheque(123), "--motivo", "11"}).codigo, SaidaOk);
    share.stopServer();
    for (std::vector<std::string> args :
         {std::vector<std::string>{"devolver", "--banda", BandaDoCheque(124), "--motivo", "21"},
          {"devolvidos"},
          {"emitente", "--banda", kBanda}}) {
        SCOPED_TRACE(args.front());
        const Resultado r = naPartilha(args);
        EXPECT_EQ(r.codigo, SaidaErro);
        EXPECT_EQ(r.err, "morvane-cli: a pasta não responde: " + share.path() +
                             " (a ligação com a partilha de rede caiu)\n");
    }
    ASSERT_TRUE(share.restartServer()) << share.whyNot();
    ASSERT_EQ(naPartilha({"devolver", "--banda", BandaDoCheque(125), "--motivo", "21"}).codigo, SaidaOk);
    const std::string lista = naPartilha({"devolvidos"}).out;
    EXPECT_NE(lista.find(BandaDoCheque(123)), std::string::npos);
    EXPECT_EQ(lista.find(BandaDoCheque(124)), std::string::npos);
    EXPECT_NE(lista.find(BandaDoCheque(125)), std::string::npos);
    const Resultado verificado = naPartilha({"verificar"});
    EXPECT_EQ(verificado.codigo, SaidaOk) << verificado.out;
}

// A damaged index of the returns is found by verificar and made again by reindexar.
TEST_F(Devolucoes, VerificarFindsADamagedIndexAndReindexarMendsIt) {
    for (int n : {123, 124, 125})
        ASSERT_EQ(Executa({"devolver", "--banda", BandaDoCheque(n), "--motivo", "21"}).codigo, SaidaOk);
    {
        // An impossible key count in the first tag's root: the tag header's block is named at offset 544,
        // and the root's block at the start of that one.
        std::fstream mdx(Arquivo("Devolucoes.mdx"), std::ios::in | std::ios::out | std::ios::binary);
        const auto le32 = [&](std::streamoff onde) {
            unsigned char b[4] = {};
            mdx.seekg(onde);
            mdx.read(reinterpret_cast<char*>(b), 4);
            return std::streamoff(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
        };
        const std::streamoff raiz = le32(le32(544) * 512) * 512;
        ASSERT_GT(raiz, 0);
        mdx.seekp(raiz);
        const unsigned char contagem[4] = {0x9f, 0x86, 0x01, 0x00}; // 99999
        mdx.write(reinterpret_cast<const char*>(contagem), 4);
    }
    const Resultado danificado = Executa({"verificar"});
    EXPECT_EQ(danificado.codigo, SaidaInvalida) << danificado.out;
    EXPECT_NE(danificado.out.find("Devolucoes.mdx: PROBLEMA"), std::string::npos) << danificado.out;
    const Resultado refeito = Executa({"reindexar"});
    EXPECT_EQ(refeito.codigo, SaidaOk) << refeito.err;
    EXPECT_NE(refeito.out.find("Devolucoes.dbf: etiquetas refeitas a partir de 3 linhas: CONTA CMC7\n"),
              std::string::npos)
        << refeito.out;
    const Resultado verificado = Executa({"verificar"});
    EXPECT_EQ(verificado.codigo, SaidaOk) << verificado.out;
    EXPECT_NE(Executa({"emitente", "--banda", kBanda}).out.find("Devoluções: 3\n"), std::string::npos);
}

TEST_F(Devolucoes, HelpDescribesTheReturns) {
    const Resultado ajuda = Executa({"ajuda", "devolver"});
    EXPECT_NE(ajuda.out.find(
                  "  11* Cheque sem fundos - 1ª apresentação\n  12  Cheque sem fundos - 2ª apresentação\n"),
              std::string::npos)
        << ajuda.out;
    EXPECT_NE(ajuda.out.find("  70* Sustação ou revogação provisória\n"), std::string::npos);
    EXPECT_NE(Executa({"ajuda", "devolvidos"}).out.find("  " + kCabecalhoDasDevolucoes), std::string::npos);
    EXPECT_NE(Executa({"ajuda", "emitente"}).out.find("emitente --banda BANDA"), std::string::npos);
    EXPECT_NE(Executa({"ajuda"}).out.find("  devolver "), std::string::npos);
}

} // namespace
