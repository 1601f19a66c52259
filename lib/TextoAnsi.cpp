#include "lib/TextoAnsi.h"

#include "lib/CodePage.h"

namespace morvane {

std::string ParaAnsi(std::string_view utf8) {
    return toCodePageOr(CodigoPaginaAnsi, utf8, '?');
}

void ParaAnsi(std::string_view utf8, std::string& ansi) {
    toCodePageOr(CodigoPaginaAnsi, utf8, '?', ansi);
}

std::string DeAnsi(std::string_view ansi) {
    return fromCodePageOr(CodigoPaginaAnsi, ansi, '?');
}

} // namespace morvane
