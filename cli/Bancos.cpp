// morvane-cli bancos: the bank-rules table (Bancos.dbf), listed as CSV or added to.
#include "cadastro/Estrutura.h"
#include "cadastro/RegraDeBanco.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/Pasta.h"
#include "cli/SentinelaDaPasta.h"
#include "cli/Valores.h"

namespace morvane::cli {
namespace {

using namespace cadastro::bancos;

// Writes the header, then one record per row that walkRows hands over, in the order of the table's
// index. The table stays owned by this function, since the callback looks its fields up while the
// walk runs.
int Listar(Contexto& contexto, const std::string& pasta) {
    auto tabela = AbreRegrasDaPasta(pasta); // before any output: a folder that cannot be read gives none
    EscritorCsv csv(contexto.out);
    csv.registro({"banco", "nome", "razao", "tamanho", "dv"});
    // An inactive table has no rows to walk, so the output is the header alone and the status is
    // still SaidaOk.
    if (tabela->active())
        tabela->reader().walkRows(tabela->indexName(), [&](const data::RowView& linha) {
            // Must keep the order of the header written above: the CSV pairs name and value by
            // position alone.
            for (const char* campo : {BANCO, NOME, RAZAO, TAMANHO, DV})
                csv.campo(tabela->fieldByName(campo).asString(linha));
            csv.fimDoRegistro();
            return true;
        });
    csv.descarrega();
    return SaidaOk;
}

// Errors refuse the rule. Warnings refuse it too unless --mesmo-assim says it is meant, since no one
// is there to confirm; with it they are only told.
int Incluir(Contexto& contexto, const std::string& pasta) {
    const auto& o = contexto.linha.opcoes;
    if (!o.contains("--banco")) throw ErroDeUso("falta a opção --banco");
    // A missing option becomes empty text, so the rule checks treat it like an option given with
    // an empty value. Only --banco has its presence checked, above.
    const auto texto = [&](const char* opcao) {
        auto it = o.find(opcao);
        return it == o.end() ? std::string() : it->second;
    };
    // The same regra is checked, checked again on the open table and then stored, so what goes
    // into the row is exactly what was judged, not the raw option texts.
    const cadastro::RegraParaGravar regra = cadastro::RegraComoJulgada(
        {texto("--banco"), texto("--nome"), texto("--razao"), texto("--tamanho"), texto("--dv")});
    const bool mesmoAssim = o.contains("--mesmo-assim");
    // Prints every problem, not just the first, and returns the status so that callers can write
    // "return recusa(...)". The hint about --mesmo-assim is added to warnings alone, because that
    // option does not get past an error.
    const auto recusa = [&](const std::vector<cadastro::ProblemaDaRegra>& problemas) {
        for (const auto& p : problemas)
            contexto.err << p.mensagem
                         << (p.gravidade == cadastro::Gravidade::Aviso ? " (--mesmo-assim inclui assim)" : "")
                         << '\n';
        return SaidaInvalida;
    };
    auto tabela = cadastro::makeBancosTable();
    // What needs no table first: a rule refused for itself creates no table.
    if (auto problemas = cadastro::ProblemasDaRegra(regra, *tabela); cadastro::TemErro(problemas))
        return recusa(problemas);
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    // Another program's file under that name is refused from its header, before the opening may
    // write to it.
    if (ExisteArquivo(tabela->fileName()))
        if (std::string alheia = cadastro::MotivoDaTabelaAlheia(*tabela, kOQueE); !alheia.empty())
            throw Error(alheia);
    // Comes ahead of open(), which may already write to the folder by creating the table. A rule
    // with errors of its own, or a foreign file, has left the function before this point.
    SentinelaDaPasta::PodeGravar();
    tabela->open(); // created when missing, as the window does at start-up
    // The second pass can also see what needs the rows. Example: a bank that already has a rule
    // gives a warning, so without --mesmo-assim the status is SaidaInvalida; with it the text is
    // told as "aviso:" and the row is added. One error among the warnings refuses the rule either
    // way.
    const auto problemas = cadastro::ProblemasDaRegra(regra, *tabela);
    if (cadastro::TemErro(problemas) || (!problemas.empty() && !mesmoAssim)) return recusa(problemas);
    for (const auto& p : problemas)
        contexto.err << "aviso: " << p.mensagem << '\n';
    // The fields are filled between insert() and post(); a new column of the rule has to be set
    // here as well as listed in Listar.
    tabela->insert();
    tabela->fieldByName(BANCO).setAsString(regra.banco);
    tabela->fieldByName(NOME).setAsString(regra.nome);
    tabela->fieldByName(RAZAO).setAsString(regra.razao);
    tabela->fieldByName(TAMANHO).setAsString(regra.tamanho);
    tabela->fieldByName(DV).setAsString(regra.dv);
    tabela->post();
    return SaidaOk;
}

} // namespace

// Requires exactly one argument, the action, and settles usage before the folder is asked for.
int ExecutaBancos(Contexto& contexto) {
    const auto& args = contexto.linha.argumentos;
    if (args.size() != 1 || (args[0] != "listar" && args[0] != "incluir"))
        throw ErroDeUso("use bancos listar ou bancos incluir");
    const bool incluir = args[0] == "incluir";
    // The options belong to incluir. Refusing them here keeps "listar --banco 001" from looking
    // like a filter that was obeyed; the message names the first option found.
    if (!incluir && !contexto.linha.opcoes.empty())
        throw ErroDeUso("bancos listar não aceita " + contexto.linha.opcoes.begin()->first);
    const std::string pasta = PastaExigida(contexto);
    return incluir ? Incluir(contexto, pasta) : Listar(contexto, pasta);
}

namespace {

// --mesmo-assim has an empty value name because it is a flag: Incluir tests its presence and does
// not read a value.
constexpr OpcaoDeComando kOpcoesBancos[] = {
    {"--banco", "NNN", "código do banco, três dígitos"},
    {"--nome", "TEXTO", "nome do banco, até 20 caracteres"},
    {"--razao", "DIGITOS", "início da conta na linha superior, até 10 dígitos"},
    {"--tamanho", "N", "inteiro de -999 a 9999"},
    {"--dv", "S|N", "S acrescenta o dígito da conta"},
    {"--mesmo-assim", "", "inclui apesar dos avisos (banco repetido, DV que não é S nem N)"},
};

} // namespace

// One Comando covers both actions, so its option table lists what incluir takes and ExecutaBancos
// itself has to turn those options away for listar.
Comando ComandoBancos() {
    return {
        "bancos",
        "lista ou inclui regras de bancos (Bancos.dbf)",
        "bancos listar | bancos incluir --banco NNN [--nome T] [--razao D] [--tamanho N] [--dv S|N] "
        "[--mesmo-assim]",
        "bancos listar: escreve as regras de PASTA/Bancos.dbf em CSV, com o cabeçalho\n"
        "  banco,nome,razao,tamanho,dv\n"
        "\n"
        "bancos incluir: inclui a regra de um banco (a tabela é criada se não existir).\n"
        "O código tem três dígitos, como na banda (001). RAZAO (até 10 dígitos) substitui\n"
        "o início da conta da banda; espaços antes ou depois dela são ignorados, como na\n"
        "tela. DV S acrescenta o dígito da conta. TAMANHO vai de -999 a 9999 e não entra\n"
        "em nenhum cálculo. São as mesmas conferências da página de bancos.\n"
        "\n"
        "Um banco que já tem regra (a nova nunca seria usada) e um DV que não é S nem N\n"
        "(não calcula o dígito) são avisos: a regra é recusada, a menos que --mesmo-assim\n"
        "seja dado; então é incluída e o aviso vai para a saída de erros.\n"
        "\n"
        "Saída: 0 sucesso, 1 regra recusada, 2 erro de uso, de leitura ou de gravação.\n",
        kOpcoesBancos,
        &ExecutaBancos,
    };
}

} // namespace morvane::cli
