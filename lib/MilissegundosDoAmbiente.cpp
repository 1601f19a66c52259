#include "lib/MilissegundosDoAmbiente.h"

#include <cstdlib>

namespace morvane {

int MilissegundosDoAmbiente(const char* nome, int padrao) {
    if (const char* texto = std::getenv(nome)) {
        char* fim = nullptr;
        const long ms = std::strtol(texto, &fim, 10);
        if (fim != texto && *fim == '\0' && ms >= 0 && ms <= 24L * 3600 * 1000) return int(ms);
    }
    return padrao;
}

} // namespace morvane
