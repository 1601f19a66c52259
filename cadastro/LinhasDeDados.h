#pragma once
// The lines of one of the data files of cadastro/dados/: "#" lines and blank ones say where the facts
// come from; every other line is comma-separated values, the last of which takes the rest of the line
// (a description may hold commas).
#include <functional>
#include <string_view>
#include <vector>

namespace morvane::cadastro {

// Hands each data line, split into `colunas` values, to `linha`. A line with fewer values is skipped.
void PercorreLinhasDeDados(std::string_view texto, std::size_t colunas,
                           const std::function<void(const std::vector<std::string_view>&)>& linha);

} // namespace morvane::cadastro
