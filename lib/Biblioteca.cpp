#include "lib/Biblioteca.h"

#include <algorithm>

namespace morvane {

std::string Replicar(std::string_view texto, std::uint16_t vezes) {
    std::string resultado;
    resultado.reserve(texto.size() * vezes);
    for (std::uint16_t i = 0; i < vezes; ++i)
        resultado.append(texto);
    return resultado;
}

std::string PreencheEsquerda(std::string_view texto, char preenchimento, std::uint16_t largura) {
    const std::size_t faltam = largura > texto.size() ? largura - texto.size() : 0;
    std::string resultado = Replicar(std::string_view(&preenchimento, 1), static_cast<std::uint16_t>(faltam));
    resultado.append(texto);
    return resultado;
}

std::string TrocaVirgula(std::string_view texto) {
    std::string resultado(texto);
    std::replace(resultado.begin(), resultado.end(), ',', '.');
    return resultado;
}

bool EhNumerico(std::string_view texto) {
    for (char c : TextoCurto(texto))
        if (c < '0' || c > '9') return false;
    return true;
}

std::string ComMilhares(std::int64_t numero) {
    const std::uint64_t absoluto =
        numero < 0 ? std::uint64_t(0) - std::uint64_t(numero) : std::uint64_t(numero);
    std::string texto = std::to_string(absoluto);
    for (int i = int(texto.size()) - 3; i > 0; i -= 3)
        texto.insert(std::size_t(i), 1, '.');
    return numero < 0 ? "-" + texto : texto;
}

} // namespace morvane
