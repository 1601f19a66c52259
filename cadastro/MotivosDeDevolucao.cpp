/*
 * Parses the embedded list once, on first use, into a static const vector that the look-up and the
 * refusal message both read, so the pointers and spans given out stay valid after the call.
 */
#include "cadastro/MotivosDeDevolucao.h"

#include "cadastro/DadosEmbutidos.h"
#include "cadastro/LinhasDeDados.h"

#include <vector>

namespace morvane::cadastro {

std::span<const MotivoDeDevolucao> MotivosDeDevolucao() {
    static const std::vector<MotivoDeDevolucao> motivos = [] {
        std::vector<MotivoDeDevolucao> lista;
        // The file's order is code, flag, description, not the struct's, so c[2] comes before
        // c[1]; a flag other than exactly "sim" gives false.
        PercorreLinhasDeDados(TextoDosMotivosDeDevolucao(), 3, [&](const std::vector<std::string_view>& c) {
            lista.push_back({std::string(c[0]), std::string(c[2]), c[1] == "sim"});
        });
        return lista;
    }();
    return motivos;
}

const MotivoDeDevolucao* AchaMotivo(std::string_view codigo) {
    for (const MotivoDeDevolucao& m : MotivosDeDevolucao())
        if (m.codigo == codigo) return &m;
    return nullptr;
}

std::string ProblemaDoMotivo(std::string_view codigo) {
    if (AchaMotivo(codigo)) return {};
    std::string lista;
    for (const MotivoDeDevolucao& m : MotivosDeDevolucao())
        lista.append(lista.empty() ? "" : ", ").append(m.codigo);
    return "Motivo de devolução desconhecido: " + std::string(codigo) + " (os motivos são " + lista + ")";
}

} // namespace morvane::cadastro
