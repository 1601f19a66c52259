// morvane-cli central: the office's register sent to the central PostgreSQL server, and the
// questions asked there of every office's cheques. The folder's MORVANE.INI says which office this is
// and how to reach the central ([CENTRAL]). A central that does not answer ends the command with
// status 2 and one line, never a wait without end: every wait on it is bounded.
#include "cadastro/Armazenamento.h"
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/FichaDaConta.h"
#include "cadastro/RegrasBanco.h"
#include "central/Conexao.h"
#include "central/ConfiguracaoCentral.h"
#include "central/Consultas.h"
#include "central/Envio.h"
#include "central/Esquema.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"

#include <ctime>
#include <ostream>

namespace morvane::cli {
namespace {

using namespace morvane::central;

// Reads the settings and refuses them before any connection is tried. ProblemaDaConfiguracao
// answers with text, empty when there is nothing to object to, and that text becomes the
// ErroDeUso.
ConfiguracaoCentral ConfiguracaoDaPasta(const std::string& pasta) {
    ConfiguracaoCentral c = LeConfiguracaoCentral(pasta);
    if (const std::string problema = ProblemaDaConfiguracao(c); !problema.empty()) throw ErroDeUso(problema);
    return c;
}

// nullopt means the option was not given, which stays distinct from an option given with an empty
// value. The defaults in Preparar and Agenda rest on value_or over this result.
std::optional<std::string> Opcao(const Contexto& contexto, const char* nome) {
    const auto& o = contexto.linha.opcoes;
    const auto it = o.find(nome);
    if (it == o.end()) return std::nullopt;
    return it->second;
}

// Hands back the text as typed, not a parsed date, because the queries take dates as text. LeData
// serves as a check only; a missing option passes through as nullopt.
std::optional<std::string> DataDaOpcao(const Contexto& contexto, const char* nome) {
    const auto valor = Opcao(contexto, nome);
    if (valor && !LeData(*valor))
        throw ErroDeUso(std::string(nome) + " deve ser uma data AAAA-MM-DD: " + *valor);
    return valor;
}

// Only these of the command's options make sense for that action.
void SoAsOpcoes(const Contexto& contexto, const std::string& acao,
                std::initializer_list<std::string_view> aceitas) {
    // The options of all the actions share one table, so each action has to turn away those of the
    // others: "central duplicados --de 2024-01-01" stops here instead of ignoring the date. An
    // empty list accepts no option.
    for (const auto& [nome, valor] : contexto.linha.opcoes)
        if (std::find(aceitas.begin(), aceitas.end(), nome) == aceitas.end())
            throw ErroDeUso("central " + acao + " não aceita " + nome);
}

// n leaves out the action itself, which is the first argument: "procurar silva" has size 2 and
// matches n = 1. The list must not be empty, or the unsigned subtraction would wrap around;
// ExecutaCentral makes sure of that before it dispatches. The second message speaks of one TEXTO,
// so it fits n = 1 alone.
void Argumentos(const Contexto& contexto, const std::string& acao, size_t n) {
    if (contexto.linha.argumentos.size() - 1 != n)
        throw ErroDeUso(n == 0 ? "central " + acao + " não aceita argumentos"
                               : "central " + acao + " precisa de um TEXTO");
}

// Zero stands for no sending so far. Other times are shown in the machine's local time zone,
// without naming it.
std::string Quando(std::time_t t) {
    if (t == 0) return "nunca";
    // The format yields 19 characters for a four-digit year, such as "2024-03-15 09:05:00", so 32
    // leaves room for the terminator.
    char texto[32];
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &tm);
    return texto;
}

// Every action connects through here. The same limit is given twice, once inside the connection
// text and once to Conexao itself, so both work from one reading of the setting.
Conexao Conecta(const ConfiguracaoCentral& c) {
    const int espera = EsperaDaCentralMs();
    return Conexao(TextoDeConexao(c, espera), espera);
}

// Does not call ExigePasta, unlike Enviar and Estado: it needs the folder's settings but not its
// register.
int Preparar(Contexto& contexto, const std::string& pasta) {
    SoAsOpcoes(contexto, "preparar", {"--papel"});
    Argumentos(contexto, "preparar", 0);
    const ConfiguracaoCentral c = ConfiguracaoDaPasta(pasta);
    Conexao conexao = Conecta(c);
    const auto papel = Opcao(contexto, "--papel");
    // No --papel reaches Prepara as empty text. The optional itself is kept, because the last
    // message is printed only if the option was given.
    const Preparo p = Prepara(conexao, c.filial, papel.value_or(""));
    // Equal versions mean that there was nothing to upgrade, so running the action again is
    // reported as already prepared and still ends with SaidaOk.
    if (p.versaoAntes == p.versao)
        contexto.out << "a central " << conexao.nome() << " já estava preparada (versão " << p.versao
                     << ")\n";
    else
        contexto.out << "a central " << conexao.nome() << " foi preparada: versão " << p.versaoAntes << " -> "
                     << p.versao << "\n";
    if (papel) contexto.out << "o papel " << *papel << " é a filial " << c.filial << "\n";
    return SaidaOk;
}

// Sends the folder's changes and reports the counts that EnviaAoCentral returns. Options,
// arguments, settings and folder are checked before the connection, so a mistake in usage does not
// have to wait for the central.
int Enviar(Contexto& contexto, const std::string& pasta) {
    SoAsOpcoes(contexto, "enviar", {"--novas"});
    Argumentos(contexto, "enviar", 0);
    const ConfiguracaoCentral c = ConfiguracaoDaPasta(pasta);
    ExigePasta(pasta);
    Conexao conexao = Conecta(c);
    PedidoDeEnvio pedido;
    pedido.soAsNovas = contexto.linha.opcoes.count("--novas") > 0;
    const ResumoDoEnvio r = EnviaAoCentral(pasta, c, conexao, pedido);
    // A folder without a register is a success with nothing to do, so a scheduled run does not
    // fail on it. The counts below are not printed in that case.
    if (r.semRegistro) {
        contexto.out << "sem registro na pasta: nada a enviar\n";
        return SaidaOk;
    }
    contexto.out << r.enviados << " enviados, " << r.mudados << " mudados, " << r.apagados << " apagados\n";
    // The line about returns appears only when the summary says they took part, so that zeros are
    // not shown for a folder where they did not.
    if (r.comDevolucoes)
        contexto.out << "devoluções: " << r.devolucoes.enviados << " enviadas, " << r.devolucoes.mudados
                     << " mudadas, " << r.devolucoes.apagados << " apagadas\n";
    return SaidaOk;
}

// Works in two halves: what the folder alone can tell is computed and printed first, and only then
// is the central contacted. A failure in the second half therefore still leaves the last sending
// and the pending counts on the screen.
int Estado(Contexto& contexto, const std::string& pasta) {
    SoAsOpcoes(contexto, "estado", {});
    Argumentos(contexto, "estado", 0);
    const ConfiguracaoCentral c = ConfiguracaoDaPasta(pasta);
    ExigePasta(pasta);
    const Pendencia p = ChequesPorEnviar(pasta);
    contexto.out << "filial: " << c.filial << "\n"
                 << "último envio: " << Quando(p.ultimoEnvio) << "\n"
                 << "por enviar: " << p.linhas << "\n";
    if (p.comDevolucoes) contexto.out << "devoluções por enviar: " << p.devolucoes << "\n";
    // Pushes the local half out before a connection that may take up to its time limit or throw.
    contexto.out.flush();
    Conexao conexao = Conecta(c); // a central that does not answer: status 2, said in one line
    // The result is not used; the call is a round trip to the server. The line saying that it
    // answers is reached only if neither this nor the connection threw.
    IdentidadeDaCentral(conexao);
    contexto.out << "central: " << conexao.nome() << " responde\n";
    return SaidaOk;
}

// listar's columns with the office's first.
void CabecalhoComFilial(EscritorCsv& csv) {
    // The names come from kCamposDoRegistro, so a column added there shows up here by itself.
    // Procurar writes its rows as the query delivers them, so the query has to give the office
    // first and then the fields in that same order.
    csv.campo("FILIAL");
    for (const cadastro::CampoDoRegistro& campo : cadastro::kCamposDoRegistro)
        csv.campo(campo.nome);
    csv.fimDoRegistro();
}

// Searches the cheques of the offices for one text, within optional dates and office. The options
// are read before the settings, so a bad date is refused without a connection.
int Procurar(Contexto& contexto, const std::string& pasta) {
    SoAsOpcoes(contexto, "procurar", {"--de", "--ate", "--filial"});
    Argumentos(contexto, "procurar", 1);
    FiltroDaCentral filtro{DataDaOpcao(contexto, "--de"), DataDaOpcao(contexto, "--ate"),
                           Opcao(contexto, "--filial"), std::nullopt};
    const ConfiguracaoCentral c = ConfiguracaoDaPasta(pasta);
    Conexao conexao = Conecta(c);
    EscritorCsv csv(contexto.out);
    long long achados = 0;
    std::vector<std::vector<std::string>> linhas;
    // The callback copies each row into linhas, so an exception halfway through the query leaves
    // out untouched.
    ProcuraNaCentral(conexao, contexto.linha.argumentos[1], filtro,
                     [&](const std::vector<std::string>& l) { linhas.push_back(l); });
    // Nothing is written before the central answered whole: a failure leaves no half listing.
    CabecalhoComFilial(csv);
    for (const auto& l : linhas) {
        for (const std::string& campo : l)
            csv.campo(campo);
        csv.fimDoRegistro();
        ++achados;
    }
    csv.descarrega();
    // An empty result still gets its header, and the status tells a script that nothing was found.
    return achados > 0 ? SaidaOk : SaidaInvalida;
}

// Sums the deposits per day at the central. The totals arrive as text and are written unchanged,
// so no rounding or formatting happens on this side. Unlike the folder's agenda, a period without
// cheques ends with SaidaInvalida.
int Agenda(Contexto& contexto, const std::string& pasta) {
    SoAsOpcoes(contexto, "agenda", {"--de", "--ate", "--filial"});
    Argumentos(contexto, "agenda", 0);
    using namespace std::chrono;
    // Today is turned into text so that both ends of the period have the same form, whether typed
    // or defaulted.
    const std::string de = DataDaOpcao(contexto, "--de").value_or(TextoDaData(Hoje()));
    // Dereferencing LeData without a test relies on de being either checked by DataDaOpcao or
    // written by TextoDaData. Example: de 2024-03-01 gives 2024-03-31.
    const std::string ate = DataDaOpcao(contexto, "--ate")
                                .value_or(TextoDaData(year_month_day(sys_days(*LeData(de)) + days(30))));
    // Comparing text is enough because AAAA-MM-DD puts the year first, then month and day, with
    // zeros in front: "2024-03-09" sorts before "2024-03-10". Giving --ate before today without
    // --de is refused here too.
    if (ate < de) throw ErroDeUso("--ate é anterior a --de");
    const ConfiguracaoCentral c = ConfiguracaoDaPasta(pasta);
    Conexao conexao = Conecta(c);
    const auto dias = AgendaDaCentral(conexao, de, ate, Opcao(contexto, "--filial"));
    EscritorCsv csv(contexto.out);
    csv.registro({"deposito", "cheques", "total"});
    for (const DiaDaCentral& d : dias)
        csv.registro({d.dia, std::to_string(d.cheques), d.total});
    csv.descarrega();
    return dias.empty() ? SaidaInvalida : SaidaOk;
}

// Lists the cheques that more than one office recorded. The rows are gathered whole before the
// header is written, as in Procurar, so a failed query prints no partial CSV.
int Duplicados(Contexto& contexto, const std::string& pasta) {
    SoAsOpcoes(contexto, "duplicados", {});
    Argumentos(contexto, "duplicados", 0);
    const ConfiguracaoCentral c = ConfiguracaoDaPasta(pasta);
    Conexao conexao = Conecta(c);
    std::vector<std::vector<std::string>> linhas;
    DuplicadosNaCentral(conexao, [&](const std::vector<std::string>& l) { linhas.push_back(l); });
    EscritorCsv csv(contexto.out);
    // These names label the rows by position, so they must follow the column order that
    // DuplicadosNaCentral delivers.
    csv.registro({"digitos", "FILIAL", "CMC7", "DEPOSITO", "VALOR", "EMITENTE", "INCLUSAO"});
    for (const auto& l : linhas) {
        for (const std::string& campo : l)
            csv.campo(campo);
        csv.fimDoRegistro();
    }
    csv.descarrega();
    // The status reports whether something was found, not whether that is good news: no duplicates
    // gives SaidaInvalida, and finding some gives SaidaOk.
    return linhas.empty() ? SaidaInvalida : SaidaOk;
}

// The returns of the account of a band at every office: devolvidos' CSV with a FILIAL column first.
int Emitente(Contexto& contexto, const std::string& pasta) {
    SoAsOpcoes(contexto, "emitente", {"--banda"});
    Argumentos(contexto, "emitente", 0);
    const auto banda = Opcao(contexto, "--banda");
    // A missing --banda is a usage error, while a band that is present but invalid, just below, is
    // told on err and returns SaidaInvalida. Scripts can tell the two apart by the status.
    if (!banda) throw ErroDeUso("falta a opção --banda");
    if (!cadastro::BandaValida(*banda)) {
        contexto.err << cadastro::kBandaInvalida << '\n';
        return SaidaInvalida;
    }
    const ConfiguracaoCentral c = ConfiguracaoDaPasta(pasta);
    // The account as this office's recording would store it, by the folder's bank rules.
    const auto bancos = AbreRegrasDaPasta(pasta);
    // The rules of this folder can change the account taken from the band, so the search uses the
    // converted l.conta and not the digits as typed. Two folders with different rules for a bank
    // may therefore ask for different accounts from the same band.
    const LinhaSuperior l = cadastro::LinhaDaBanda(*banda, cadastro::RegrasLidas(*bancos));
    Conexao conexao = Conecta(c);
    std::vector<std::vector<std::string>> linhas;
    DevolucoesDaContaNaCentral(conexao, l.banco, l.agencia, l.conta, std::nullopt,
                               [&](const std::vector<std::string>& linha) { linhas.push_back(linha); });
    // Nothing is written before the central answered whole.
    contexto.out << "FILIAL," << cadastro::NomesDosCamposDasDevolucoes() << '\n';
    // Starts after the header, which went straight to out because its names come already joined by
    // commas; the writer handles the data rows alone.
    EscritorCsv csv(contexto.out);
    for (const auto& linha : linhas) {
        for (const std::string& campo : linha)
            csv.campo(campo);
        csv.fimDoRegistro();
    }
    csv.descarrega();
    return linhas.empty() ? SaidaInvalida : SaidaOk;
}

} // namespace

// Takes the first argument as the action and dispatches on it. Each action then checks its own
// options and argument count, which this function leaves alone.
int ExecutaCentral(Contexto& contexto) {
    const auto& args = contexto.linha.argumentos;
    if (args.empty())
        throw ErroDeUso("central precisa de uma ação: preparar, enviar, estado, procurar, agenda, duplicados "
                        "ou emitente");
    // Asked for before the action is recognized, so a missing folder is reported ahead of an
    // unknown action.
    const std::string pasta = PastaExigida(contexto);
    const std::string& acao = args.front();
    if (acao == "preparar") return Preparar(contexto, pasta);
    if (acao == "enviar") return Enviar(contexto, pasta);
    if (acao == "estado") return Estado(contexto, pasta);
    if (acao == "procurar") return Procurar(contexto, pasta);
    if (acao == "agenda") return Agenda(contexto, pasta);
    if (acao == "duplicados") return Duplicados(contexto, pasta);
    if (acao == "emitente") return Emitente(contexto, pasta);
    // A new action needs a line above, its own SoAsOpcoes list, and its name in the message for a
    // missing action and in the help.
    throw ErroDeUso("ação desconhecida de central: " + acao);
}

namespace {

// Holds the options of all the actions together; each description starts with the actions that
// take it. Those prefixes have to agree with the SoAsOpcoes lists, which do the actual refusing.
constexpr OpcaoDeComando kOpcoesCentral[] = {
    {"--de", "AAAA-MM-DD", "procurar, agenda: depósito a partir deste dia"},
    {"--ate", "AAAA-MM-DD", "procurar, agenda: depósito até este dia"},
    {"--filial", "FILIAL", "procurar, agenda: só os cheques desta filial"},
    {"--papel", "PAPEL", "preparar: o papel (usuário) do PostgreSQL desta filial"},
    {"--novas", "", "enviar: só as linhas acrescentadas desde o último envio"},
    {"--banda", "BANDA", "emitente: uma banda da conta"},
};

} // namespace

// All seven actions are one Comando with ExecutaCentral as the entry point, so their usage, limits
// and exit statuses are described in this single help text.
Comando ComandoCentral() {
    return {
        "central",
        "envia o registro à central PostgreSQL e consulta os cheques de todas as filiais",
        "central preparar|enviar|estado|procurar TEXTO|agenda|duplicados|emitente [OPÇÕES]",
        "Com várias filiais, cada uma com o seu registro, uma central PostgreSQL reúne os\n"
        "cheques de todas. A seção [CENTRAL] do MORVANE.INI da PASTA diz qual filial é\n"
        "esta e como chegar à central:\n"
        "  [CENTRAL]\n"
        "  FILIAL=Centro\n"
        "  CONEXAO=host=central.empresa dbname=morvane user=centro sslmode=verify-full\n"
        "(ou SERVICO=nome, um serviço do pg_service.conf, no lugar de CONEXAO). A senha\n"
        "não fica no MORVANE.INI: fica em ~/.pgpass (ou no arquivo que PGPASSFILE diz);\n"
        "uma CONEXAO com senha é recusada.\n"
        "\n"
        "  central preparar [--papel PAPEL]\n"
        "      cria ou atualiza as tabelas da central (pode rodar quantas vezes for\n"
        "      preciso); com --papel, PAPEL passa a ser a filial FILIAL, que só muda as\n"
        "      suas linhas e lê as de todas. Rode como dono do banco.\n"
        "  central enviar [--novas]\n"
        "      envia agora o que a central não tem: linhas novas, mudadas e excluídas\n"
        "      (também as que outro programa mudou). O que ela recebeu fica anotado em\n"
        "      Cheques.central, ao lado do registro, que não é mudado: enviar de novo não\n"
        "      repete nada, e um envio interrompido continua de onde parou. Um registro\n"
        "      que mudou é lido inteiro uma vez; com --novas, só as linhas acrescentadas\n"
        "      desde o último envio são lidas (logo depois de gravar, numa pasta da rede),\n"
        "      e o que mudou no lugar espera o próximo envio sem --novas. As devoluções\n"
        "      (Devolucoes.dbf) seguem do mesmo modo, anotadas em Devolucoes.central, e são\n"
        "      lidas inteiras sempre que mudaram, também com --novas.\n"
        "  central estado\n"
        "      o último envio, quantas linhas esperam e se a central responde.\n"
        "  central procurar TEXTO [--de D] [--ate D] [--filial F]\n"
        "      como \"procurar\", nos cheques de todas as filiais: o CSV de \"listar\"\n"
        "      com a coluna FILIAL antes das outras.\n"
        "  central agenda [--de D] [--ate D] [--filial F]\n"
        "      como \"agenda\", somando todas as filiais (ou só F).\n"
        "  central duplicados\n"
        "      os cheques (os 30 dígitos da banda) que mais de uma filial registrou:\n"
        "      cada filial guarda o seu, e nenhum é descartado.\n"
        "  central emitente --banda BANDA\n"
        "      as devoluções da conta da BANDA em todas as filiais, a última primeiro:\n"
        "      o CSV de \"devolvidos\" com a coluna FILIAL antes das outras.\n"
        "\n"
        "Cada espera pela central dura no máximo 5 s (MORVANE_ESPERA_CENTRAL_MS, em\n"
        "milissegundos): uma central que não responde é dita numa linha, e os cheques\n"
        "ficam na pasta para o próximo envio.\n"
        "\n"
        "Saída: 0 sucesso, 1 nada encontrado (procurar, agenda, duplicados, emitente) ou\n"
        "banda inválida, 2 erro de uso, de leitura, de configuração, ou a central não\n"
        "responde.\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli --pasta /dados central preparar --papel centro\n"
        "  morvane-cli --pasta /dados central enviar\n"
        "  morvane-cli --pasta /dados central procurar silva --de 2027-01-01\n",
        kOpcoesCentral,
        &ExecutaCentral,
    };
}

} // namespace morvane::cli
