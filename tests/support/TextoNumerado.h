#pragma once
#include <string>

namespace morvane::testing {

// A prefix and a number, appended (g++ 12 warns falsely about operator+ on them).
inline std::string Texto(const char* prefixo, int numero) {
    std::string t = prefixo;
    t += std::to_string(numero);
    return t;
}

} // namespace morvane::testing
