// morvane-cli devolvidos: the returned cheques as CSV, in the form listar writes the register's rows.
#include "cadastro/Devolucoes.h"
#include "cli/Comandos.h"
#include "cli/LinhaCsv.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"

#include <algorithm>
#include <ostream>
#include <tuple>

namespace morvane::cli {

int ExecutaDevolvidos(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("devolvidos não aceita argumentos: " + contexto.linha.argumentos.front());
    const auto& o = contexto.linha.opcoes;
    std::optional<std::chrono::year_month_day> de, ate;
    for (auto [nome, dia] : {std::pair{"--de", &de}, std::pair{"--ate", &ate}})
        if (const auto dado = o.find(nome); dado != o.end()) {
            *dia = LeData(dado->second);
            if (!*dia) throw ErroDeUso("data inválida: " + dado->second + " (use AAAA-MM-DD)");
        }
    if (de && ate && *ate < *de) throw ErroDeUso("--ate antes de --de");
    const bool todos = o.contains("--todos");
    const auto tabela = AbreDevolucoes(PastaExigida(contexto), false);

    std::string saida = cadastro::NomesDosCamposDasDevolucoes() + '\n';
    if (tabela->active()) {
        // By the day they came back, and of one day in the order they were recorded.
        std::vector<std::pair<std::optional<std::chrono::year_month_day>, data::RowView>> linhas;
        tabela->walkRows("", [&](const data::RowView& linha) {
            const cadastro::Devolucao d = cadastro::DevolucaoDaLinha(*tabela, linha);
            if ((todos || d.aberta()) && (!de || (d.devolucao && *d.devolucao >= *de)) &&
                (!ate || (d.devolucao && *d.devolucao <= *ate)))
                linhas.emplace_back(d.devolucao, linha);
            return true;
        });
        std::stable_sort(linhas.begin(), linhas.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const LinhaCsv csv(*tabela);
        for (const auto& [dia, linha] : linhas)
            csv.acrescenta(saida, linha);
    }
    contexto.out << saida;
    return SaidaOk;
}

namespace {

constexpr OpcaoDeComando kOpcoesDevolvidos[] = {
    {"--todos", "", "também as devoluções já resolvidas"},
    {"--de", "AAAA-MM-DD", "só as que voltaram a partir deste dia"},
    {"--ate", "AAAA-MM-DD", "só as que voltaram até este dia"},
};

} // namespace

Comando ComandoDevolvidos() {
    return {
        "devolvidos",
        "escreve em CSV os cheques devolvidos",
        "devolvidos [--todos] [--de AAAA-MM-DD] [--ate AAAA-MM-DD]",
        "Escreve, como \"listar\" escreve o registro, as linhas de PASTA/Devolucoes.dbf\n"
        "em CSV (UTF-8) com o cabeçalho\n"
        "  {campos das devolucoes}\n"
        "na ordem do dia da devolução. Sem --todos, só as devoluções em aberto\n"
        "(SITUACAO A); com --de e --ate, só as que voltaram nesse período (os dois dias\n"
        "incluídos). Sem devoluções na pasta, só o cabeçalho. Nada é gravado.\n"
        "\n"
        "Saída: 0 sucesso, 2 erro de uso ou de leitura.\n",
        kOpcoesDevolvidos,
        &ExecutaDevolvidos,
    };
}

} // namespace morvane::cli
