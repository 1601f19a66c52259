/*
 * Runs fixed SELECTs against the central's cheques and returns, and shapes the rows for listing or
 * for a warning. What the caller supplies travels as parameters, never inside the SQL text, and an
 * absent filter goes as NULL, which its condition lets through. Listings pass their rows to a
 * callback through Linhas, while the other queries build vectors of structs by column position, so
 * a SELECT list and the indexes reading it must change together. The last functions only format
 * text: AvisoDeOutraFilial turns a row from ChequeEmOutrasFiliais into a sentence using EmReais
 * and DataMostrada.
 */
#include "central/Consultas.h"

#include "central/Busca.h"

#include <cstdio>

namespace morvane::central {
namespace {

// The thirteen fields in the register's order, as listar writes them.
constexpr const char* kCampos =
    "filial, cmc7, comp, banco, agencia, c1, conta, c2, cheque, c3, valor::text, deposito::text, "
    "inclusao::text, emitente";

void Linhas(const Resultado& r, const std::function<void(const std::vector<std::string>&)>& linha) {
    // One vector serves all the rows and is overwritten each time, so a callback that keeps a row
    // must copy it.
    std::vector<std::string> campos(size_t(r.colunas()));
    for (int i = 0; i < r.linhas(); ++i) {
        for (int c = 0; c < r.colunas(); ++c)
            campos[size_t(c)] = r.texto(i, c);
        linha(campos);
    }
}

// Shared by the full listing and the warning. A NULL $4 lets every office through, and a NULL $5
// means no limit. NULLS LAST is needed because PostgreSQL puts nulls first in descending order;
// office and row then settle ties. DevolucoesEmOutrasFiliais reads these columns by number, 0 for
// filial to 11 for obs.
constexpr const char* kDevolucoesDaConta =
    "SELECT filial, cmc7, banco, agencia, conta, deposito::text, valor::text, devolucao::text, motivo,"
    " situacao, resolvido::text, obs FROM morvane.devolucoes"
    " WHERE banco = $1 AND agencia = $2 AND conta = $3 AND ($4::text IS NULL OR filial <> $4)"
    " ORDER BY devolucao DESC NULLS LAST, filial, linha LIMIT $5::bigint";

// Exactly ten characters are required, so an empty text gives no date. ok() then refuses days the
// calendar lacks, such as 2027-02-30.
std::optional<std::chrono::year_month_day> Dia(const std::string& iso) {
    int a = 0;
    unsigned m = 0, d = 0;
    if (iso.size() != 10 || std::sscanf(iso.c_str(), "%4d-%2u-%2u", &a, &m, &d) != 3) return std::nullopt;
    const std::chrono::year_month_day dia{std::chrono::year{a}, std::chrono::month{m}, std::chrono::day{d}};
    return dia.ok() ? std::optional(dia) : std::nullopt;
}

// "-1234.5" -> -123450; what is no such number, 0.
int64_t Centavos(const std::string& valor) {
    std::string_view t = valor;
    const bool negativo = !t.empty() && t.front() == '-';
    if (negativo) t.remove_prefix(1);
    int64_t inteiro = 0, fracao = 0;
    int casas = 0;
    bool ponto = false;
    for (const char c : t) {
        if (c == '.' && !ponto) {
            ponto = true;
            continue;
        }
        if (c < '0' || c > '9') return 0;
        // Digits stop being added once the whole part reaches 2^50, which keeps the later
        // multiplication by 100 inside 64 bits. Decimals after the second are dropped, not
        // rounded: "12.349" gives 1234.
        if (!ponto && inteiro < int64_t(1) << 50)
            inteiro = inteiro * 10 + (c - '0');
        else if (ponto && casas < 2) {
            fracao = fracao * 10 + (c - '0');
            ++casas;
        }
    }
    // Fills the missing places: "1234.5" leaves 5 with one place, made 50 here, and a value
    // without a point gets 00.
    for (; casas < 2; ++casas)
        fracao *= 10;
    return (negativo ? -1 : 1) * (inteiro * 100 + fracao);
}

} // namespace

void DevolucoesDaContaNaCentral(Conexao& conexao, const std::string& banco, const std::string& agencia,
                                const std::string& conta, const std::optional<std::string>& exceto,
                                const std::function<void(const std::vector<std::string>&)>& linha) {
    Linhas(conexao.executa(kDevolucoesDaConta, {banco, agencia, conta, exceto, std::nullopt}), linha);
}

std::vector<cadastro::DevolucaoDeOutraFilial>
DevolucoesEmOutrasFiliais(Conexao& conexao, const std::string& banco, const std::string& agencia,
                          const std::string& conta, const std::string& filial) {
    // The limit goes as text like the other parameters, and the statement casts it to bigint.
    const Resultado r = conexao.executa(kDevolucoesDaConta, {banco, agencia, conta, filial, "20"});
    std::vector<cadastro::DevolucaoDeOutraFilial> outras;
    for (int i = 0; i < r.linhas(); ++i) {
        cadastro::DevolucaoDeOutraFilial o;
        o.filial = r.texto(i, 0);
        cadastro::Devolucao& d = o.devolucao;
        d.cmc7 = r.texto(i, 1);
        d.banco = r.texto(i, 2);
        d.agencia = r.texto(i, 3);
        d.conta = r.texto(i, 4);
        d.deposito = Dia(r.texto(i, 5));
        d.centavos = Centavos(r.texto(i, 6));
        d.devolucao = Dia(r.texto(i, 7));
        d.motivo = r.texto(i, 8);
        const std::string situacao = r.texto(i, 9);
        // A letter this program does not know counts as still open, as in Devolucoes.dbf.
        for (const cadastro::Situacao s :
             {cadastro::Situacao::Redepositada, cadastro::Situacao::Paga, cadastro::Situacao::Retirada})
            if (situacao.size() == 1 && situacao[0] == char(s)) d.situacao = s;
        d.resolvido = Dia(r.texto(i, 10));
        d.obs = r.texto(i, 11);
        outras.push_back(std::move(o));
    }
    return outras;
}

void ProcuraNaCentral(Conexao& conexao, const std::string& texto, const FiltroDaCentral& filtro,
                      const std::function<void(const std::vector<std::string>&)>& linha) {
    // A cheque without a deposit date is listed only when neither bound is given, since comparing
    // NULL with a date is not true. Such cheques come first in the order.
    const Resultado r =
        conexao.executa(std::string("SELECT ") + kCampos +
                            " FROM morvane.cheques WHERE busca LIKE $1"
                            " AND ($2::date IS NULL OR deposito >= $2::date)"
                            " AND ($3::date IS NULL OR deposito <= $3::date)"
                            " AND ($4::text IS NULL OR filial = $4)"
                            " ORDER BY deposito NULLS FIRST, filial, linha LIMIT $5::bigint",
                        {PadraoDeBusca(texto), filtro.de, filtro.ate, filtro.filial,
                         filtro.limite ? std::optional(std::to_string(*filtro.limite)) : std::nullopt});
    Linhas(r, linha);
}

// Both ends of the period count, and a day without cheques gets no entry. A cheque without a value
// is counted but adds 0. Rounding each value first matters: two of 0.005 total 0.02, while
// rounding their sum would give 0.01. The format keeps a zero before the point, as in "0.50".
std::vector<DiaDaCentral> AgendaDaCentral(Conexao& conexao, const std::string& de, const std::string& ate,
                                          const std::optional<std::string>& filial) {
    // Each value taken to the nearest cent before the sum, as the register's own schedule does.
    const Resultado r =
        conexao.executa("SELECT deposito::text, count(*), to_char(coalesce(sum(round(coalesce(valor, 0), "
                        "2)), 0), 'FM9999999999999999990.00')"
                        " FROM morvane.cheques WHERE deposito BETWEEN $1::date AND $2::date"
                        " AND ($3::text IS NULL OR filial = $3) GROUP BY deposito ORDER BY deposito",
                        {de, ate, filial});
    std::vector<DiaDaCentral> dias;
    for (int i = 0; i < r.linhas(); ++i)
        dias.push_back({r.texto(i, 0), r.inteiro(i, 1), r.texto(i, 2)});
    return dias;
}

void DuplicadosNaCentral(Conexao& conexao,
                         const std::function<void(const std::vector<std::string>&)>& linha) {
    // The inner query counts distinct offices, so a cheque entered twice at a single office is not
    // a duplicate here. Empty digits are left out, or cheques without a readable band would all
    // match one another. The outer query then brings all rows of each match, kept together by the
    // order.
    const Resultado r = conexao.executa(
        "SELECT digitos, filial, cmc7, deposito::text, valor::text, emitente, inclusao::text"
        " FROM morvane.cheques WHERE digitos IN (SELECT digitos FROM morvane.cheques WHERE digitos <> ''"
        " GROUP BY digitos HAVING count(DISTINCT filial) > 1)"
        " ORDER BY digitos, filial, linha");
    Linhas(r, linha);
}

std::vector<RegistroEmOutraFilial> ChequeEmOutrasFiliais(Conexao& conexao, const std::string& digitos,
                                                         const std::string& filial) {
    // At most ten rows. A missing date becomes an empty text, which AvisoDeOutraFilial tests for,
    // and a missing value becomes "0", shown as "0,00".
    const Resultado r = conexao.executa(
        "SELECT filial, coalesce(inclusao::text, ''), coalesce(valor::text, '0') FROM morvane.cheques"
        " WHERE digitos = $1 AND filial <> $2 ORDER BY inclusao NULLS LAST, filial LIMIT 10",
        {digitos, filial});
    std::vector<RegistroEmOutraFilial> outras;
    for (int i = 0; i < r.linhas(); ++i)
        outras.push_back({r.texto(i, 0), r.texto(i, 1), r.texto(i, 2)});
    return outras;
}

// Works on the characters alone, so no amount is too large and nothing is rounded: decimals after
// the second are cut, and "1.999" gives "1,99".
std::string EmReais(const std::string& valor) {
    std::string inteiro = valor, fracao = "00";
    bool negativo = !inteiro.empty() && inteiro[0] == '-';
    if (negativo) inteiro.erase(0, 1);
    const size_t ponto = inteiro.find('.');
    if (ponto != std::string::npos) {
        for (size_t i = 0; i < 2 && ponto + 1 + i < inteiro.size(); ++i)
            fracao[i] = inteiro[ponto + 1 + i];
        inteiro.resize(ponto);
    }
    // A value such as ".5" has nothing before the point and is shown as "0,50".
    if (inteiro.empty()) inteiro.push_back('0');
    std::string agrupado;
    for (size_t i = 0; i < inteiro.size(); ++i) {
        // A dot goes in wherever the digits left are a multiple of three: in "1234", before the 2,
        // with three left. The test on i keeps "123456" from starting with a dot.
        if (i > 0 && (inteiro.size() - i) % 3 == 0) agrupado += '.';
        agrupado += inteiro[i];
    }
    return (negativo ? "-" : "") + agrupado + "," + fracao;
}

std::string DataMostrada(const std::string& iso) {
    // Only the length and the two hyphens are checked, not the digits or the calendar.
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

std::string AvisoDeOutraFilial(const RegistroEmOutraFilial& registro) {
    // Without a date of entry the whole " em ..." part is left out, so the sentence goes straight
    // from the office to the value.
    const std::string quando =
        registro.inclusao.empty() ? std::string() : " em " + DataMostrada(registro.inclusao);
    return "Cheque já registrado na filial " + registro.filial + quando + " (R$ " + EmReais(registro.valor) +
           ")";
}

} // namespace morvane::central
