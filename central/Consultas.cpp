#include "central/Consultas.h"

#include "central/Busca.h"

namespace morvane::central {
namespace {

// The thirteen fields in the register's order, as listar writes them.
constexpr const char* kCampos =
    "filial, cmc7, comp, banco, agencia, c1, conta, c2, cheque, c3, valor::text, deposito::text, "
    "inclusao::text, emitente";

void Linhas(const Resultado& r, const std::function<void(const std::vector<std::string>&)>& linha) {
    std::vector<std::string> campos(size_t(r.colunas()));
    for (int i = 0; i < r.linhas(); ++i) {
        for (int c = 0; c < r.colunas(); ++c)
            campos[size_t(c)] = r.texto(i, c);
        linha(campos);
    }
}

} // namespace

void ProcuraNaCentral(Conexao& conexao, const std::string& texto, const FiltroDaCentral& filtro,
                      const std::function<void(const std::vector<std::string>&)>& linha) {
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
    const Resultado r = conexao.executa(
        "SELECT digitos, filial, cmc7, deposito::text, valor::text, emitente, inclusao::text"
        " FROM morvane.cheques WHERE digitos IN (SELECT digitos FROM morvane.cheques WHERE digitos <> ''"
        " GROUP BY digitos HAVING count(DISTINCT filial) > 1)"
        " ORDER BY digitos, filial, linha");
    Linhas(r, linha);
}

std::vector<RegistroEmOutraFilial> ChequeEmOutrasFiliais(Conexao& conexao, const std::string& digitos,
                                                         const std::string& filial) {
    const Resultado r = conexao.executa(
        "SELECT filial, coalesce(inclusao::text, ''), coalesce(valor::text, '0') FROM morvane.cheques"
        " WHERE digitos = $1 AND filial <> $2 ORDER BY inclusao NULLS LAST, filial LIMIT 10",
        {digitos, filial});
    std::vector<RegistroEmOutraFilial> outras;
    for (int i = 0; i < r.linhas(); ++i)
        outras.push_back({r.texto(i, 0), r.texto(i, 1), r.texto(i, 2)});
    return outras;
}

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
    if (inteiro.empty()) inteiro.push_back('0');
    std::string agrupado;
    for (size_t i = 0; i < inteiro.size(); ++i) {
        if (i > 0 && (inteiro.size() - i) % 3 == 0) agrupado += '.';
        agrupado += inteiro[i];
    }
    return (negativo ? "-" : "") + agrupado + "," + fracao;
}

std::string DataMostrada(const std::string& iso) {
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

std::string AvisoDeOutraFilial(const RegistroEmOutraFilial& registro) {
    const std::string quando =
        registro.inclusao.empty() ? std::string() : " em " + DataMostrada(registro.inclusao);
    return "Cheque já registrado na filial " + registro.filial + quando + " (R$ " + EmReais(registro.valor) +
           ")";
}

} // namespace morvane::central
