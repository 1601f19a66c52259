// morvane-cli agenda: the deposit schedule of a period as CSV, one line per day with cheques. Reading
// never changes the folder: the register is opened read-only.
#include "cadastro/Agenda.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/DevolucoesNaAgenda.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"

namespace morvane::cli {
namespace {

using namespace std::chrono;

// Looks the option up in the parsed command line. A missing option yields the caller's default;
// one that is present must be readable by LeData, so a mistyped date ends in ErroDeUso, naming the
// option and the text given, instead of silently falling back to the default.
year_month_day DataDaOpcao(const Contexto& contexto, const char* opcao, year_month_day padrao) {
    const auto& o = contexto.linha.opcoes;
    auto it = o.find(opcao);
    if (it == o.end()) return padrao;
    const auto data = LeData(it->second);
    if (!data) throw ErroDeUso(std::string(opcao) + " deve ser uma data AAAA-MM-DD: " + it->second);
    return *data;
}

} // namespace

int ExecutaAgenda(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("agenda não aceita argumentos: " + contexto.linha.argumentos.front());
    const std::string pasta = PastaExigida(contexto);
    const year_month_day hoje = Hoje();
    const year_month_day de = DataDaOpcao(contexto, "--de", hoje);
    // Going through sys_days makes the 30 days carry over month ends: --de 2024-02-15 alone gives
    // 2024-03-16. The default follows --de, not today, so giving just --de does not put the end
    // before the start.
    const year_month_day ate = DataDaOpcao(contexto, "--ate", year_month_day(sys_days(de) + days(30)));
    // Can still happen with a single option: --ate before today and no --de, where the period
    // starts today. Equal dates pass and give a period of one day.
    if (sys_days(ate) < sys_days(de)) throw ErroDeUso("--ate é anterior a --de");
    ExigePasta(pasta);

    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(ArquivoDaPasta(pasta, ""));
    // Set before open(), so that the opening itself is already read-only.
    registro->setOpenMode(data::OpenMode::ReadOnly);
    cadastro::Agenda agenda;
    // Without a register the agenda stays as constructed and the run goes on: the CSV has just its
    // header and the status is SaidaOk.
    if (ExisteArquivo(registro->fileName())) {
        registro->open(); // before any output: a register that cannot be read gives none
        agenda = cadastro::AgendaDeDepositos(*registro, de, ate);
        // A cheque that came back and is still open is not to be deposited, as on the window's schedule.
        cadastro::AplicaDevolucoes(agenda,
                                   cadastro::TodasAsDevolucoes(*cadastro::DevolucoesParaLer(*registro)));
        // A non-empty text here says why the agenda was computed from the rows. It goes to err,
        // which keeps the CSV on out free of other text, and it does not change the exit status.
        if (!agenda.calculadaDasLinhas.empty())
            contexto.err << "aviso: " << agenda.calculadaDasLinhas
                         << "; a agenda foi calculada a partir das linhas\n";
    }
    EscritorCsv csv(contexto.out);
    csv.registro({"deposito", "cheques", "total"});
    for (const auto& dia : agenda.dias)
        if (dia.cheques > 0) // a day whose every cheque came back has nothing to deposit
            csv.registro(
                {TextoDaData(dia.dia), std::to_string(dia.cheques), cadastro::ComPontoDecimal(dia.centavos)});
    csv.descarrega();
    return SaidaOk;
}

namespace {

constexpr OpcaoDeComando kOpcoesAgenda[] = {
    {"--de", "AAAA-MM-DD", "primeiro dia do período (padrão hoje)"},
    {"--ate", "AAAA-MM-DD", "último dia do período (padrão 30 dias depois de --de)"},
};

} // namespace

// The help and kOpcoesAgenda repeat in words what ExecutaAgenda does, so a change to the 30 days,
// the CSV columns or the skipped days has to be made in those texts too.
Comando ComandoAgenda() {
    return {
        "agenda",
        "quantos cheques depositar em cada dia de um período, e quanto",
        "agenda [--de AAAA-MM-DD] [--ate AAAA-MM-DD]",
        "Escreve a agenda de depósitos do registro da PASTA: para cada dia do período\n"
        "(de --de a --ate, os dois incluídos) que tem cheques com essa data de depósito,\n"
        "uma linha do CSV (UTF-8)\n"
        "  deposito,cheques,total\n"
        "com a data AAAA-MM-DD, o número de cheques e a soma dos valores com ponto e\n"
        "duas casas (1234.50), em ordem de data. Dias sem cheques não aparecem; cheques\n"
        "sem data de depósito, linhas excluídas e cheques devolvidos ainda em aberto\n"
        "(morvane-cli devolver) não entram em dia nenhum. Sem --de, o\n"
        "período começa hoje; sem --ate, termina 30 dias depois do começo. Sem registro\n"
        "na pasta, só o cabeçalho. Nada é gravado.\n"
        "\n"
        "Saída: 0 sucesso, 2 erro de uso ou de leitura.\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli --pasta /dados agenda\n"
        "  morvane-cli --pasta /dados agenda --de 2024-03-01 --ate 2024-03-31\n",
        kOpcoesAgenda,
        &ExecutaAgenda,
    };
}

} // namespace morvane::cli
