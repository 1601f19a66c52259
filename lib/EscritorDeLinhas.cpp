#include "lib/EscritorDeLinhas.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

#include "lib/Errors.h"
#include "lib/PlanilhaCsv.h"
#include "lib/PlanilhaXlsx.h"

namespace morvane {
namespace {

constexpr std::size_t kDigitosExatos = 15; // a double keeps no more

bool SoDigitos(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool TerminaEm(std::string_view nome, std::string_view extensao) {
    return nome.size() > extensao.size() &&
           strncasecmp(nome.data() + nome.size() - extensao.size(), extensao.data(), extensao.size()) == 0;
}

} // namespace

std::optional<double> NumeroExato(std::string_view t) {
    std::string_view resto = t;
    if (!resto.empty() && resto.front() == '-') resto.remove_prefix(1);
    const std::size_t ponto = resto.find('.');
    const std::string_view inteira = resto.substr(0, ponto);
    const std::string_view fracao =
        ponto == std::string_view::npos ? std::string_view() : resto.substr(ponto + 1);
    if (!SoDigitos(inteira) || (ponto != std::string_view::npos && !SoDigitos(fracao))) return std::nullopt;
    const std::size_t zeros = std::min(inteira.find_first_not_of('0'), inteira.size());
    if (inteira.size() - zeros + fracao.size() > kDigitosExatos) return std::nullopt;
    double numero = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), numero);
    if (erro != std::errc() || fim != t.data() + t.size()) return std::nullopt;
    return numero;
}

std::string TextoDoNumero(double numero) {
    char texto[400]; // the longest fixed text of a double is some 330 characters
    const auto r = std::to_chars(texto, texto + sizeof texto, numero, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(texto, r.ptr) : std::string();
}

std::optional<FormatoDeArquivo> FormatoDoNome(std::string_view arquivo) {
    if (TerminaEm(arquivo, ".xlsx")) return FormatoDeArquivo::Xlsx;
    if (TerminaEm(arquivo, ".csv")) return FormatoDeArquivo::Csv;
    return std::nullopt;
}

std::unique_ptr<EscritorDeLinhas> EscritorPara(const std::string& arquivo) {
    const auto formato = FormatoDoNome(arquivo);
    if (!formato) throw Error("O arquivo deve terminar em .xlsx ou .csv: " + arquivo);
    if (*formato == FormatoDeArquivo::Csv) return std::make_unique<PlanilhaCsv>(arquivo);
    return std::make_unique<PlanilhaXlsx>(arquivo);
}

} // namespace morvane
