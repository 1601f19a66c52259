// Sending registers to a real PostgreSQL server and asking it about every office's cheques.
#include "central/Envio.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/Tables.h"
#include "central/Busca.h"
#include "central/Conexao.h"
#include "central/ConfiguracaoCentral.h"
#include "central/Consultas.h"
#include "central/Esquema.h"
#include "cli/Pasta.h"
#include "tests/support/ComandoEmTeste.h"
#include "tests/support/EscritaDeOutroPrograma.h"
#include "tests/support/ProxyParavel.h"
#include "tests/support/ServidorPostgres.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

namespace morvane::central {
namespace {

using cli::teste::BandaDoCheque;
using morvane::teste::EscreveNoLugar;
using morvane::teste::Lugar;
using morvane::teste::LugarNoDbf;
using teste::ServidorPostgres;

// A CSV for importar: `n` cheques from number `de`, all due on one of ten days.
std::string Cheques(int de, int n, const std::string& emitente = "FULANO DE TAL") {
    std::string csv = "CMC7,VALOR,DEPOSITO,INCLUSAO,EMITENTE\n";
    for (int i = de; i < de + n; ++i)
        csv += BandaDoCheque(i) + "," + std::to_string(i) + ".25,2027-01-" + std::to_string(10 + i % 10) +
               ",2027-01-03," + emitente + "\n";
    return csv;
}

class EnvioAoCentral : public cli::teste::ComandoEmTeste {
protected:
    ServidorPostgres& servidor = ServidorPostgres::Unico();
    std::string banco;
    data::testing::TempFolder outraPasta;

    void SetUp() override {
        ASSERT_TRUE(servidor.ok()) << servidor.falha();
        banco = servidor.novoBanco();
        Configura(pasta.path(), "Centro");
        ::setenv("MORVANE_ESPERA_CENTRAL_MS", "5000", 1);
    }
    void TearDown() override { ::unsetenv("MORVANE_ESPERA_CENTRAL_MS"); }

    void Configura(const std::string& dir, const std::string& filial, const std::string& usuario = "postgres",
                   int porta = 0) {
        std::ofstream ini(dir + "/MORVANE.INI");
        ini << "[CONFIG]\nLEITOR=1\n[CENTRAL]\nFILIAL=" << filial
            << "\nCONEXAO=" << servidor.conexao(banco, usuario, porta) << "\n";
    }
    ConfiguracaoCentral Configuracao(const std::string& dir) { return LeConfiguracaoCentral(dir); }

    cli::teste::Resultado Em(const std::string& dir, std::vector<std::string> args,
                             const std::string& entrada = "") {
        args.insert(args.begin(), {"--pasta", dir});
        std::istringstream in(entrada);
        std::ostringstream out, err;
        const int codigo = cli::runCli(args, in, out, err);
        return {codigo, out.str(), err.str()};
    }
    void Importa(const std::string& dir, const std::string& csv) {
        const auto r = Em(dir, {"importar"}, csv);
        ASSERT_EQ(r.codigo, 0) << r.err;
    }
    void Prepara() {
        const auto r = Executa({"central", "preparar"});
        ASSERT_EQ(r.codigo, 0) << r.err;
    }
    std::string Envia(const std::string& dir) {
        const auto r = Em(dir, {"central", "enviar"});
        EXPECT_EQ(r.codigo, 0) << r.err;
        return r.out;
    }
    long long Conta(const std::string& onde = "true") {
        return std::atoll(servidor.sql(banco, "SELECT count(*) FROM morvane.cheques WHERE " + onde).c_str());
    }
    Conexao Conecta(const std::string& usuario = "postgres") {
        return Conexao(servidor.conexao(banco, usuario), 5000);
    }
    // A prepared central with the roles centro and norte as the offices Centro and Norte.
    void PreparaComDuasFiliais() {
        servidor.sql(
            banco, "DO $$ BEGIN CREATE ROLE centro LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
                   "DO $$ BEGIN CREATE ROLE norte LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
                   "GRANT CONNECT ON DATABASE " +
                       banco + " TO centro, norte;");
        Prepara();
        {
            Conexao dono = Conecta();
            central::Prepara(dono, "Centro", "centro");
            central::Prepara(dono, "Norte", "norte");
        }
    }
};

TEST_F(EnvioAoCentral, EnviarDeNovoNaoDobraNada) {
    Importa(pasta.path(), Cheques(1, 50));
    Prepara();
    EXPECT_EQ(Executa({"central", "preparar"}).out.find("já estava preparada") != std::string::npos, true);
    EXPECT_EQ(Envia(pasta.path()), "50 enviados, 0 mudados, 0 apagados\n");
    EXPECT_EQ(Envia(pasta.path()), "0 enviados, 0 mudados, 0 apagados\n");
    EXPECT_EQ(Conta(), 50);
    // The register is left as it was; the record of what was sent is a file of its own.
    EXPECT_TRUE(std::filesystem::exists(Arquivo("Cheques.central")));
    // Without that file, what the central holds is what it acknowledged: nothing is sent twice.
    std::filesystem::remove(Arquivo("Cheques.central"));
    EXPECT_EQ(Envia(pasta.path()), "0 enviados, 0 mudados, 0 apagados\n");
    EXPECT_EQ(Conta(), 50);
    const auto estado = Executa({"central", "estado"});
    EXPECT_EQ(estado.codigo, 0) << estado.err;
    EXPECT_NE(estado.out.find("por enviar: 0\n"), std::string::npos) << estado.out;
    EXPECT_NE(estado.out.find("responde"), std::string::npos) << estado.out;
    // No output may take the place of that file.
    const auto r = Executa({"exportar", "--saida", Arquivo("Cheques.central")});
    EXPECT_EQ(r.codigo, 2);
    EXPECT_NE(r.err.find("Cheques.central"), std::string::npos) << r.err;
}

TEST_F(EnvioAoCentral, AcrescimoMudancaNoLugarEExclusaoDeOutroProgramaChegam) {
    Importa(pasta.path(), Cheques(1, 20));
    Prepara();
    Envia(pasta.path());
    const std::string dbf = Arquivo(cadastro::cheques::kTableName);
    const LugarNoDbf emitente = Lugar(dbf, "EMITENTE");
    std::string novo = "MUDADO POR OUTRO PROGRAMA";
    novo.resize(emitente.largura, ' ');
    EscreveNoLugar(dbf, emitente.de(3) + emitente.campo, novo);
    EscreveNoLugar(dbf, emitente.de(5), "*");
    Importa(pasta.path(), Cheques(100, 1));
    const auto estado = Executa({"central", "estado"});
    EXPECT_NE(estado.out.find("por enviar: 3\n"), std::string::npos) << estado.out;
    // Only the appended row is read and sent with --novas; the changes in place wait for a whole read.
    const auto novas = Executa({"central", "enviar", "--novas"});
    EXPECT_EQ(novas.out, "1 enviados, 0 mudados, 0 apagados\n") << novas.err;
    EXPECT_EQ(Envia(pasta.path()), "0 enviados, 1 mudados, 1 apagados\n");
    EXPECT_EQ(Conta(), 20);
    EXPECT_EQ(servidor.sql(banco, "SELECT emitente FROM morvane.cheques WHERE linha = 3"),
              "MUDADO POR OUTRO PROGRAMA");
    EXPECT_EQ(Conta("linha = 5"), 0);
    EXPECT_EQ(Conta("linha = 21 AND valor = 100.25"), 1);
    EXPECT_EQ(Executa({"central", "estado"}).out.find("por enviar: 0\n") != std::string::npos, true);
    // The deleted row taken back is sent again.
    EscreveNoLugar(dbf, emitente.de(5), " ");
    EXPECT_EQ(Envia(pasta.path()), "1 enviados, 0 mudados, 0 apagados\n");
    EXPECT_EQ(Conta(), 21);
}

// The central holds exactly the register's live rows, each once, with the hash of its bytes.
void ConfereQueTudoChegouUmaVez(EnvioAoCentral* t, ServidorPostgres& servidor, const std::string& banco,
                                int n) {
    EXPECT_EQ(
        servidor.sql(banco,
                     "SELECT count(*), count(DISTINCT linha), min(linha), max(linha) FROM morvane.cheques"),
        std::to_string(n) + "|" + std::to_string(n) + "|1|" + std::to_string(n));
    (void)t;
}

TEST_F(EnvioAoCentral, ServidorParadoNoMeioDoEnvio) {
    constexpr int n = 20000;
    Importa(pasta.path(), Cheques(1, n));
    Prepara();
    std::string erro;
    std::thread envio([&] {
        try {
            Conexao conexao(TextoDeConexao(Configuracao(pasta.path()), 5000), 5000);
            PedidoDeEnvio pedido;
            pedido.linhasPorLote = 100;
            EnviaAoCentral(pasta.path(), Configuracao(pasta.path()), conexao, pedido);
        } catch (const std::exception& e) {
            erro = e.what();
        }
    });
    while (Conta() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    servidor.paraDeRepente();
    envio.join();
    EXPECT_NE(erro.find("não respondeu"), std::string::npos)
        << "the send ended before the server stopped: " << erro;
    servidor.iniciaDeNovo();
    const long long antes = Conta();
    EXPECT_LT(antes, n);
    const std::string resumo = Envia(pasta.path());
    const long long enviados = std::atoll(resumo.c_str());
    // What the central took before it stopped is not sent again (but for a batch whose answer was lost).
    EXPECT_GE(enviados, n - antes) << resumo;
    EXPECT_LE(enviados, n - antes + 100) << resumo;
    ConfereQueTudoChegouUmaVez(this, servidor, banco, n);
    EXPECT_EQ(Envia(pasta.path()), "0 enviados, 0 mudados, 0 apagados\n");
}

TEST_F(EnvioAoCentral, RemetenteMortoNoMeioDoLote) {
    constexpr int n = 20000;
    Importa(pasta.path(), Cheques(1, n));
    Prepara();
    const ConfiguracaoCentral configuracao = Configuracao(pasta.path());
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        try {
            Conexao conexao(TextoDeConexao(configuracao, 5000), 5000);
            PedidoDeEnvio pedido;
            pedido.linhasPorLote = 100;
            EnviaAoCentral(pasta.path(), configuracao, conexao, pedido);
        } catch (...) {
        }
        ::_exit(0);
    }
    while (Conta() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(filho, SIGKILL);
    int status = 0;
    ::waitpid(filho, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the sender ended before it was killed";
    const long long antes = Conta();
    EXPECT_LT(antes, n);
    const long long enviados = std::atoll(Envia(pasta.path()).c_str());
    EXPECT_GE(enviados, n - antes);
    EXPECT_LE(enviados, n - antes + 100);
    ConfereQueTudoChegouUmaVez(this, servidor, banco, n);
}

TEST_F(EnvioAoCentral, OutraCopiaEnviandoEEsperadaAteOLimite) {
    Importa(pasta.path(), Cheques(1, 3));
    Prepara();
    ::setenv("MORVANE_ESPERA_CENTRAL_MS", "1000", 1);
    // Another copy of this office holds the office's turn.
    Conexao outra = Conecta();
    outra.executa("SELECT pg_advisory_lock(hashtext('morvane.envio'), hashtext('Centro'))");
    const auto r = Executa({"central", "enviar"});
    EXPECT_EQ(r.codigo, 2);
    EXPECT_NE(r.err.find("está enviando à central agora"), std::string::npos) << r.err;
    EXPECT_EQ(Conta(), 0);
    outra.executa("SELECT pg_advisory_unlock_all()");
    EXPECT_EQ(Envia(pasta.path()), "3 enviados, 0 mudados, 0 apagados\n");
}

TEST_F(EnvioAoCentral, CentralQuePendeNaoPrendeNinguem) {
    Importa(pasta.path(), Cheques(1, 5));
    Prepara();
    morvane::teste::ProxyParavel proxy(servidor.porta());
    Configura(pasta.path(), "Centro", "postgres", proxy.porta());
    ::setenv("MORVANE_ESPERA_CENTRAL_MS", "1000", 1);
    EXPECT_EQ(Envia(pasta.path()), "5 enviados, 0 mudados, 0 apagados\n");
    Importa(pasta.path(), Cheques(10, 1));
    proxy.paraDeEncaminhar();
    for (const std::vector<std::string>& comando : {std::vector<std::string>{"central", "enviar"},
                                                    {"central", "estado"},
                                                    {"central", "procurar", "x"},
                                                    {"central", "duplicados"}}) {
        const auto inicio = std::chrono::steady_clock::now();
        const auto r = Executa(comando);
        const auto duracao = std::chrono::steady_clock::now() - inicio;
        EXPECT_EQ(r.codigo, 2) << comando[1] << ": " << r.out;
        EXPECT_NE(r.err.find("não respondeu"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_LT(duracao, std::chrono::seconds(5)) << comando[1];
        if (comando[1] == "estado") {
            EXPECT_NE(r.out.find("por enviar: 1\n"), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(Conta(), 5);
}

TEST_F(EnvioAoCentral, DuasFiliaisComOMesmoCheque) {
    Configura(outraPasta.path(), "Norte");
    Importa(pasta.path(), Cheques(1, 2));
    Importa(outraPasta.path(), Cheques(2, 2)); // cheque 2 at both
    Prepara();
    Envia(pasta.path());
    Envia(outraPasta.path());
    EXPECT_EQ(Conta(), 4); // each office keeps its own
    const auto d = Executa({"central", "duplicados"});
    EXPECT_EQ(d.codigo, 0) << d.err;
    const std::string digitos = central::DigitosDaBanda(BandaDoCheque(2));
    EXPECT_EQ(d.out, "digitos,FILIAL,CMC7,DEPOSITO,VALOR,EMITENTE,INCLUSAO\n" + digitos + ",Centro," +
                         BandaDoCheque(2) + ",2027-01-12,2.25,FULANO DE TAL,2027-01-03\n" + digitos +
                         ",Norte," + BandaDoCheque(2) + ",2027-01-12,2.25,FULANO DE TAL,2027-01-03\n");
    // Found from either office, with the office's name.
    const auto p = Em(outraPasta.path(), {"central", "procurar", "fulano", "--filial", "Centro"});
    EXPECT_EQ(p.codigo, 0) << p.err;
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 3) << p.out;
    EXPECT_EQ(p.out.substr(0, p.out.find('\n')),
              "FILIAL,CMC7,COMP,BANCO,AGENCIA,C1,CONTA,C2,CHEQUE,C3,VALOR,DEPOSITO,INCLUSAO,EMITENTE");
    EXPECT_EQ(Executa({"central", "procurar", "ninguém"}).codigo, 1);
    const auto a = Executa({"central", "agenda", "--de", "2027-01-11", "--ate", "2027-01-13"});
    EXPECT_EQ(a.out, "deposito,cheques,total\n2027-01-11,1,1.25\n2027-01-12,2,4.50\n2027-01-13,1,3.25\n")
        << a.err;
    Conexao conexao = Conecta();
    const auto v = ChequeEmOutrasFiliais(conexao, digitos, "Norte");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(AvisoDeOutraFilial(v[0]), "Cheque já registrado na filial Centro em 03/01/2027 (R$ 2,25)");
}

TEST_F(EnvioAoCentral, CadaFilialSoMudaAsSuasLinhas) {
    PreparaComDuasFiliais();
    Configura(pasta.path(), "Centro", "centro");
    Importa(pasta.path(), Cheques(1, 3));
    EXPECT_EQ(Envia(pasta.path()), "3 enviados, 0 mudados, 0 apagados\n");
    Conexao norte = Conecta("norte");
    EXPECT_EQ(norte.executa("SELECT count(*) FROM morvane.cheques").inteiro(0, 0), 3); // reads every office's
    norte.executa("UPDATE morvane.cheques SET valor = 0");
    norte.executa("DELETE FROM morvane.cheques");
    EXPECT_THROW(
        norte.executa("INSERT INTO morvane.cheques SELECT * FROM morvane.cheques WHERE filial = 'Centro'"
                      " ON CONFLICT DO NOTHING"),
        ErroDaCentral);
    EXPECT_THROW(norte.executa("UPDATE morvane.filiais SET papel = 'norte' WHERE filial = 'Centro'"),
                 ErroDaCentral);
    EXPECT_EQ(Conta("valor > 0"), 3);
    // An office that gives itself another's name is told so, and changes nothing.
    Configura(outraPasta.path(), "Centro", "norte");
    Importa(outraPasta.path(), Cheques(1, 1));
    const auto r = Em(outraPasta.path(), {"central", "enviar"});
    EXPECT_EQ(r.codigo, 2);
    EXPECT_NE(r.err.find("como a filial Norte, não Centro"), std::string::npos) << r.err;
    EXPECT_EQ(Conta(), 3);
}

// The returns beside the register go to the central the same way: once, their changes, their
// deletions, and each office changes only its own.
TEST_F(EnvioAoCentral, DevolucoesChegamAoCentralComoOsCheques) {
    PreparaComDuasFiliais();
    Configura(pasta.path(), "Centro", "centro");
    Importa(pasta.path(), Cheques(1, 3));
    // No returns yet: the send says nothing of them, and leaves no record of them.
    EXPECT_EQ(Envia(pasta.path()), "3 enviados, 0 mudados, 0 apagados\n");
    EXPECT_FALSE(std::filesystem::exists(Arquivo("Devolucoes.central")));
    const auto d = Executa({"devolver", "--banda", BandaDoCheque(2), "--motivo", "11", "--data", "2027-01-04",
                            "--obs", "O'BRIEN'; drop table morvane.devolucoes; --"});
    ASSERT_EQ(d.codigo, 0) << d.err;
    EXPECT_NE(Executa({"central", "estado"}).out.find("devoluções por enviar: 1\n"), std::string::npos);
    EXPECT_EQ(Envia(pasta.path()),
              "0 enviados, 0 mudados, 0 apagados\ndevoluções: 1 enviadas, 0 mudadas, 0 apagadas\n");
    const auto devolucoes = [&] {
        return servidor.sql(banco,
                            "SELECT filial, linha, digitos, cmc7, banco, agencia, conta, deposito, "
                            "valor, devolucao, motivo, situacao, resolvido, obs FROM morvane.devolucoes "
                            "ORDER BY filial, linha");
    };
    const std::string digitos = central::DigitosDaBanda(BandaDoCheque(2));
    const std::string conta = servidor.sql(banco, "SELECT banco || '|' || agencia || '|' || conta FROM "
                                                  "morvane.cheques WHERE linha = 2");
    const std::string aberta =
        "Centro|1|" + digitos + "|" + BandaDoCheque(2) + "|" + conta +
        "|2027-01-12|2.25|2027-01-04|11|A||O'BRIEN'; drop table morvane.devolucoes; --";
    EXPECT_EQ(devolucoes(), aberta);
    // Sent again, or with its record lost: nothing doubles.
    EXPECT_EQ(Envia(pasta.path()),
              "0 enviados, 0 mudados, 0 apagados\ndevoluções: 0 enviadas, 0 mudadas, 0 apagadas\n");
    std::filesystem::remove(Arquivo("Devolucoes.central"));
    EXPECT_EQ(Envia(pasta.path()),
              "0 enviados, 0 mudados, 0 apagados\ndevoluções: 0 enviadas, 0 mudadas, 0 apagadas\n");
    EXPECT_EQ(devolucoes(), aberta);
    // Settled by depositing it again: the return changes, and so does the cheque's deposit date.
    {
        const auto registro = cli::AbreRegistro(pasta.path());
        const auto tabela = cli::AbreDevolucoes(pasta.path(), true);
        cadastro::ResolveDevolucao(
            *registro, *tabela, 1, cadastro::Situacao::Redepositada,
            std::chrono::year_month_day{std::chrono::year{2027}, std::chrono::January, std::chrono::day{20}});
    }
    EXPECT_EQ(Envia(pasta.path()),
              "0 enviados, 1 mudados, 0 apagados\ndevoluções: 0 enviadas, 1 mudadas, 0 apagadas\n");
    EXPECT_EQ(servidor.sql(banco, "SELECT situacao, resolvido FROM morvane.devolucoes"), "R|2027-01-20");
    EXPECT_EQ(servidor.sql(banco, "SELECT deposito FROM morvane.cheques WHERE linha = 2"), "2027-01-20");
    // A send of the register's new rows alone (the window's, after a recording) takes the returns too.
    ASSERT_EQ(Executa({"devolver", "--banda", BandaDoCheque(3), "--motivo", "12"}).codigo, 0);
    const auto novas = Executa({"central", "enviar", "--novas"});
    EXPECT_EQ(novas.out, "0 enviados, 0 mudados, 0 apagados\ndevoluções: 1 enviadas, 0 mudadas, 0 apagadas\n")
        << novas.err;
    // Another program's deletion reaches it too.
    const std::string dbf = Arquivo(cadastro::devolucoes::kTableName);
    EscreveNoLugar(dbf, Lugar(dbf, "OBS").de(2), "*");
    EXPECT_EQ(Envia(pasta.path()),
              "0 enviados, 0 mudados, 0 apagados\ndevoluções: 0 enviadas, 0 mudadas, 1 apagadas\n");
    EXPECT_EQ(servidor.sql(banco, "SELECT count(*) FROM morvane.devolucoes"), "1");
    // Another office reads them, and cannot change them.
    Conexao norte = Conecta("norte");
    EXPECT_EQ(norte.executa("SELECT count(*) FROM morvane.devolucoes").inteiro(0, 0), 1);
    norte.executa("UPDATE morvane.devolucoes SET motivo = '35'");
    norte.executa("DELETE FROM morvane.devolucoes");
    try {
        norte.executa(
            "INSERT INTO morvane.devolucoes SELECT * FROM morvane.devolucoes WHERE filial = 'Centro'"
            " ON CONFLICT DO NOTHING");
        ADD_FAILURE() << "another office's row was written";
    } catch (const ErroDaCentral& e) {
        // The server's reason is said, in one line.
        EXPECT_NE(std::string(e.what()).find("row-level security"), std::string::npos) << e.what();
    }
    EXPECT_EQ(servidor.sql(banco, "SELECT filial, motivo, situacao FROM morvane.devolucoes"), "Centro|11|R");
    // Their record is one of the folder's own files.
    const auto r = Executa({"exportar", "--saida", Arquivo("Devolucoes.central")});
    EXPECT_EQ(r.codigo, 2);
    EXPECT_NE(r.err.find("Devolucoes.central"), std::string::npos) << r.err;
}

// An account's returns at every office: listed by central emitente, and for the warning of a band,
// the other offices' returns of the account with the office's name.
TEST_F(EnvioAoCentral, DevolucoesDeUmaContaEmTodasAsFiliais) {
    Configura(outraPasta.path(), "Norte");
    Prepara();
    // Rows as a recording stores them, with the account (importar keeps only the columns it is given).
    const auto comConta = [](std::string csv) {
        std::string com = "CMC7,VALOR,DEPOSITO,INCLUSAO,EMITENTE,BANCO,AGENCIA,CONTA\n";
        for (size_t de = csv.find('\n') + 1; de < csv.size();) {
            const size_t fim = csv.find('\n', de);
            com += csv.substr(de, fim - de) + ",001,2345,0000012345\n";
            de = fim + 1;
        }
        return com;
    };
    Importa(pasta.path(), comConta(Cheques(1, 2)));
    Importa(outraPasta.path(), comConta(Cheques(5, 1))); // the same account, another cheque
    ASSERT_EQ(
        Executa({"devolver", "--banda", BandaDoCheque(1), "--motivo", "11", "--data", "2027-01-04"}).codigo,
        0);
    ASSERT_EQ(Em(outraPasta.path(), {"devolver", "--banda", BandaDoCheque(5), "--motivo", "12", "--data",
                                     "2027-01-05", "--obs", "LIGAR, \"URGENTE\""})
                  .codigo,
              0);
    // Not yet sent: the central knows of none.
    EXPECT_EQ(Executa({"central", "emitente", "--banda", BandaDoCheque(9)}).codigo, 1);
    Envia(pasta.path());
    Envia(outraPasta.path());
    const std::string conta =
        servidor.sql(banco, "SELECT DISTINCT banco || ',' || agencia || ',' || conta FROM "
                            "morvane.cheques");
    // Any cheque of the account tells them, the last to come back first.
    const auto e = Executa({"central", "emitente", "--banda", BandaDoCheque(9)});
    EXPECT_EQ(e.codigo, 0) << e.err;
    EXPECT_EQ(e.out, "FILIAL," + cadastro::NomesDosCamposDasDevolucoes() + "\nNorte," + BandaDoCheque(5) +
                         "," + conta +
                         ",2027-01-15,5.25,2027-01-05,12,A,,\"LIGAR, \"\"URGENTE\"\"\"\nCentro," +
                         BandaDoCheque(1) + "," + conta + ",2027-01-11,1.25,2027-01-04,11,A,,\n");
    // Another account of the same bank and branch is another issuer.
    servidor.sql(banco,
                 "INSERT INTO morvane.devolucoes (filial, linha, digitos, cmc7, banco, agencia, conta, "
                 "motivo, situacao, obs, hash) SELECT 'Sul', 1, digitos, cmc7, banco, agencia, 'OUTRA', "
                 "'35', 'A', '', 1 FROM morvane.devolucoes LIMIT 1");
    EXPECT_EQ(Executa({"central", "emitente", "--banda", BandaDoCheque(9)}).out, e.out);
    EXPECT_EQ(Executa({"central", "emitente", "--banda", "123"}).codigo, 1);
    EXPECT_EQ(Executa({"central", "emitente"}).codigo, 2);
    // The warning at Centro takes in Norte's.
    Conexao conexao = Conecta();
    const auto campo = [&](const char* nome) {
        return servidor.sql(banco, std::string("SELECT ") + nome + " FROM morvane.cheques LIMIT 1");
    };
    const auto outras =
        DevolucoesEmOutrasFiliais(conexao, campo("banco"), campo("agencia"), campo("conta"), "Centro");
    ASSERT_EQ(outras.size(), 1u);
    EXPECT_EQ(outras[0].filial, "Norte");
    EXPECT_EQ(outras[0].devolucao.centavos, 525);
    EXPECT_EQ(outras[0].devolucao.obs, "LIGAR, \"URGENTE\"");
    EXPECT_EQ(cadastro::AvisoDaConta({}, outras),
              "Atenção: 1 cheque desta conta voltou (motivo 12 em 05/01/2027 na filial Norte)");
}

// A central prepared before the returns had their table gets it, and keeps what it held.
TEST_F(EnvioAoCentral, PrepararTrazACentralAntigaAoDia) {
    Importa(pasta.path(), Cheques(1, 2));
    Prepara();
    Envia(pasta.path());
    servidor.sql(banco, "DROP TABLE morvane.devolucoes; UPDATE morvane.versao SET versao = 1;");
    ASSERT_EQ(Executa({"devolver", "--banda", BandaDoCheque(1), "--motivo", "13"}).codigo, 0);
    // Before it is prepared again, the cheques go and the returns wait, and the clerk is told why.
    Importa(pasta.path(), Cheques(3, 1));
    const auto antes = Executa({"central", "enviar"});
    EXPECT_EQ(antes.codigo, 2);
    EXPECT_NE(antes.err.find("rode morvane-cli central preparar"), std::string::npos) << antes.err;
    EXPECT_EQ(Conta(), 3);
    const auto p = Executa({"central", "preparar"});
    EXPECT_EQ(p.codigo, 0) << p.err;
    EXPECT_NE(p.out.find("versão 1 -> 2"), std::string::npos) << p.out;
    EXPECT_EQ(Conta(), 3);
    EXPECT_EQ(Envia(pasta.path()),
              "0 enviados, 0 mudados, 0 apagados\ndevoluções: 1 enviadas, 0 mudadas, 0 apagadas\n");
    EXPECT_NE(Executa({"central", "preparar"}).out.find("já estava preparada (versão 2)"), std::string::npos);
}

TEST_F(EnvioAoCentral, TextosHostisChegamComoSao) {
    const std::vector<std::string> textos = {
        "O'BRIEN \"ASPAS\" E 'SIMPLES'",
        "C:\\PASTA\\ \\\\N \\.",
        "'; drop table morvane.cheques; --",
        "Robert'); DELETE FROM morvane.cheques;--",
        "{\"a\",NULL} $1 $$ %_",
        "ÁÉÍÓÚ ãõ ç ß ¿ª º ±",
    };
    std::string csv = "CMC7,VALOR,EMITENTE\n";
    for (size_t i = 0; i < textos.size(); ++i) {
        std::string campo = textos[i];
        std::string aspas = "\"";
        for (const char c : campo)
            aspas += c == '"' ? std::string("\"\"") : std::string(1, c);
        csv += BandaDoCheque(int(i) + 1) + ",1," + aspas + "\"\n";
    }
    // Every byte of the code page but 0 (which ends a text in a dBase field): written as another
    // program writes it, in rows of their own.
    const int linhasDeBytes = 5;
    for (int i = 0; i < linhasDeBytes; ++i)
        csv += BandaDoCheque(100 + i) + ",1,X\n";
    Importa(pasta.path(), csv);
    const std::string dbf = Arquivo(cadastro::cheques::kTableName);
    const LugarNoDbf emitente = Lugar(dbf, "EMITENTE");
    for (int i = 0; i < linhasDeBytes; ++i) {
        std::string bytes;
        for (int b = 1 + i * 51; b <= std::min(255, (i + 1) * 51); ++b)
            bytes += char(b);
        bytes.resize(emitente.largura, ' ');
        bytes.back() = 'Z'; // no trailing blank to lose
        EscreveNoLugar(dbf, emitente.de(uint32_t(textos.size()) + 1 + uint32_t(i)) + emitente.campo, bytes);
    }
    Prepara();
    Envia(pasta.path());
    // What Morvane reads in each row is what the central holds.
    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(pasta.path() + "/");
    registro->setOpenMode(data::OpenMode::ReadOnly);
    registro->open();
    Conexao conexao = Conecta();
    const Resultado r = conexao.executa("SELECT linha, emitente FROM morvane.cheques ORDER BY linha");
    ASSERT_EQ(r.linhas(), int(textos.size()) + linhasDeBytes);
    data::RowView linha;
    for (int i = 0; i < r.linhas(); ++i) {
        ASSERT_TRUE(registro->reader().readRow(uint32_t(r.inteiro(i, 0)), linha));
        const std::string local = registro->fieldByName("EMITENTE").asString(linha);
        EXPECT_EQ(r.texto(i, 1), local) << "row " << r.inteiro(i, 0);
        if (size_t(i) < textos.size()) {
            EXPECT_EQ(local, textos[size_t(i)]);
        }
    }
    const auto p = Executa({"central", "procurar", "o'brien \"aspas"});
    EXPECT_EQ(p.codigo, 0) << p.err;
    EXPECT_NE(p.out.find("O'BRIEN"), std::string::npos) << p.out;
    // A wildcard typed is a character looked for: only the row that holds them so answers (the rows
    // of bytes hold "%" and "_", not side by side).
    for (const char* curinga : {"%_", "$$ %_"}) {
        const auto c = Executa({"central", "procurar", curinga});
        EXPECT_EQ(c.codigo, 0) << c.err;
        EXPECT_EQ(std::count(c.out.begin(), c.out.end(), '\n'), 2) << curinga << ": " << c.out;
    }
}

TEST_F(EnvioAoCentral, SenhaNaConexaoERecusada) {
    Importa(pasta.path(), Cheques(1, 1));
    Prepara();
    std::ofstream(Arquivo("MORVANE.INI"))
        << "[CENTRAL]\nFILIAL=Centro\nCONEXAO=" << servidor.conexao(banco) << " password=segredo\n";
    const auto r = Executa({"central", "enviar"});
    EXPECT_EQ(r.codigo, 2);
    EXPECT_NE(r.err.find("~/.pgpass"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("segredo"), std::string::npos) << r.err;
    EXPECT_EQ(Conta(), 0);
}

} // namespace
} // namespace morvane::central
