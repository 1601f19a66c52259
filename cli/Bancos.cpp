// morvane-cli bancos: the bank-rules table (Bancos.dbf), listed as CSV or added to.
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "lib/Biblioteca.h"

#include <charconv>

namespace morvane::cli {
namespace {

using namespace cadastro::bancos;

int Listar(Contexto& contexto, const std::string& pasta) {
    EscritorCsv csv(contexto.out);
    ExigePasta(pasta);
    csv.registro({"banco", "nome", "razao", "tamanho", "dv"});
    auto tabela = AbreRegrasDaPasta(pasta);
    if (tabela->active())
        for (tabela->first(); !tabela->eof(); tabela->next()) {
            for (const char* campo : {BANCO, NOME, RAZAO, TAMANHO, DV})
                csv.campo(tabela->fieldByName(campo).asString());
            csv.fimDoRegistro();
        }
    csv.descarrega();
    return SaidaOk;
}

// Why the rule cannot be added; empty when it can. Checks what needs no table.
std::string ProblemaDaRegra(const std::map<std::string, std::string, std::less<>>& o) {
    const std::string& banco = o.at("--banco");
    if (banco.size() != 3 || !EhNumerico(banco))
        return "o código do banco deve ter três dígitos, como a banda o traz (ex.: 001): " + banco;
    if (auto it = o.find("--razao"); it != o.end() && !EhNumerico(it->second))
        return "RAZAO deve ter só dígitos: " + it->second;
    if (auto it = o.find("--tamanho"); it != o.end()) {
        const std::string& t = it->second;
        int v = 0;
        const auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || fim != t.data() + t.size() || v < -999 || v > 9999)
            return "TAMANHO deve ser um número inteiro de -999 a 9999: " + t;
    }
    if (auto it = o.find("--dv"); it != o.end() && it->second != "S" && it->second != "N")
        return "DV deve ser S (calcula o dígito da conta) ou N: " + it->second;
    return {};
}

int Incluir(Contexto& contexto, const std::string& pasta) {
    const auto& o = contexto.linha.opcoes;
    if (!o.contains("--banco")) throw ErroDeUso("falta a opção --banco");
    std::string problema = ProblemaDaRegra(o);
    if (problema.empty()) {
        auto tabela = cadastro::makeBancosTable();
        tabela->setFilePath(ArquivoDaPasta(pasta, ""));
        tabela->open(); // created when missing, as the window does at start-up
        const auto texto = [&](const char* opcao) {
            auto it = o.find(opcao);
            return it == o.end() ? std::string() : it->second;
        };
        if (tabela->locate("Banco", o.at("--banco")))
            problema = "o banco " + o.at("--banco") + " já tem uma regra";
        if (problema.empty()) problema = ProblemaDoTexto(texto("--nome"), NOME, 20, tabela->codePage());
        if (problema.empty()) problema = ProblemaDoTexto(texto("--razao"), RAZAO, 10, tabela->codePage());
        if (problema.empty()) {
            tabela->insert();
            tabela->fieldByName(BANCO).setAsString(o.at("--banco"));
            tabela->fieldByName(NOME).setAsString(texto("--nome"));
            tabela->fieldByName(RAZAO).setAsString(texto("--razao"));
            tabela->fieldByName(TAMANHO).setAsString(texto("--tamanho"));
            tabela->fieldByName(DV).setAsString(texto("--dv"));
            tabela->post();
            return SaidaOk;
        }
    }
    contexto.err << problema << '\n';
    return SaidaInvalida;
}

} // namespace

int ExecutaBancos(Contexto& contexto) {
    const auto& args = contexto.linha.argumentos;
    if (args.size() != 1 || (args[0] != "listar" && args[0] != "incluir"))
        throw ErroDeUso("use bancos listar ou bancos incluir");
    const bool incluir = args[0] == "incluir";
    if (!incluir && !contexto.linha.opcoes.empty())
        throw ErroDeUso("bancos listar não aceita " + contexto.linha.opcoes.begin()->first);
    const std::string pasta = PastaExigida(contexto);
    return incluir ? Incluir(contexto, pasta) : Listar(contexto, pasta);
}

} // namespace morvane::cli
