/*
 * Cuts a text into lines and hands their values to a callback as views into that text; the vector
 * holding them is reused, so it serves only during the call.
 */
#include "cadastro/LinhasDeDados.h"

namespace morvane::cadastro {

void PercorreLinhasDeDados(std::string_view texto, std::size_t colunas,
                           const std::function<void(const std::vector<std::string_view>&)>& linha) {
    std::vector<std::string_view> valores;
    while (!texto.empty()) {
        const std::size_t fim = texto.find('\n');
        std::string_view l = texto.substr(0, fim);
        texto.remove_prefix(fim == std::string_view::npos ? texto.size() : fim + 1);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.empty() || l.front() == '#') continue;
        valores.clear();
        // Stops one value short: with 3 columns, "11,sim,a,b" gives "11", "sim" and "a,b".
        while (valores.size() + 1 < colunas) {
            const std::size_t virgula = l.find(',');
            if (virgula == std::string_view::npos) break;
            valores.push_back(l.substr(0, virgula));
            l.remove_prefix(virgula + 1);
        }
        valores.push_back(l);
        if (valores.size() == colunas) linha(valores);
    }
}

} // namespace morvane::cadastro
