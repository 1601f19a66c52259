#include "lib/TextoUtf8.h"

namespace morvane {
namespace {

// U+00C0 to U+00FF: the base letter of each and the mark that composes it with that letter, one
// character per code point ("`" grave, "'" acute, "^" circumflex, "~" tilde, ":" diaeresis, "o"
// ring above, "," cedilla; "_" none: Æ, Ð, ×, Ø, Þ, ß and their lower-case kin compose from nothing).
constexpr std::string_view kBases = "AAAAAA_CEEEEIIII_NOOOOO_OUUUUY__aaaaaa_ceeeeiiii_nooooo_ouuuuy_y";
constexpr std::string_view kMarcas = "`'^~:o_,`'^:`'^:_~`'^~:__`'^:'__`'^~:o_,`'^:`'^:_~`'^~:__`'^:'_:";
static_assert(kBases.size() == 64 && kMarcas.size() == 64);

char SinalDaMarca(char32_t marca) {
    switch (marca) {
    case 0x0300:
        return '`';
    case 0x0301:
        return '\'';
    case 0x0302:
        return '^';
    case 0x0303:
        return '~';
    case 0x0308:
        return ':';
    case 0x030A:
        return 'o';
    case 0x0327:
        return ',';
    default:
        return 0;
    }
}

// The composed letter of `base` with `marca`; 0 when there is none.
char32_t Composta(char32_t base, char32_t marca) {
    const char sinal = SinalDaMarca(marca);
    if (sinal == 0 || base >= 0x80) return 0;
    for (std::size_t i = 0; i < kBases.size(); ++i)
        if (kBases[i] == char(base) && kMarcas[i] == sinal) return char32_t(0xC0 + i);
    return 0;
}

void PoeEmUtf8(char32_t c, std::string& saida) {
    if (c < 0x80) {
        saida += char(c);
    } else if (c < 0x800) {
        saida += char(0xC0 | (c >> 6));
        saida += char(0x80 | (c & 0x3F));
    }
    // Only letters of U+00C0 to U+00FF are ever written here.
}

} // namespace

char32_t ProximoCaractere(std::string_view t, std::size_t& i) {
    const auto b = static_cast<unsigned char>(t[i++]);
    if (b < 0x80) return b;
    int mais = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (mais < 0) return 0xFFFD;
    char32_t c = b & (0x3F >> mais);
    for (; mais > 0; --mais) {
        if (i >= t.size() || (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(t[i++]) & 0x3F);
    }
    return c;
}

bool EhCaractereDeControle(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::size_t PosicaoDoPrimeiroControle(std::string_view utf8) {
    std::size_t posicao = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        ++posicao;
        if (EhCaractereDeControle(ProximoCaractere(utf8, i))) return posicao;
    }
    return 0;
}

std::string ComAcentosCompostos(std::string_view utf8) {
    std::string saida;
    saida.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t inicio = i;
        const char32_t c = ProximoCaractere(utf8, i);
        std::size_t depois = i;
        if (depois < utf8.size()) {
            if (const char32_t composta = Composta(c, ProximoCaractere(utf8, depois))) {
                PoeEmUtf8(composta, saida);
                i = depois;
                continue;
            }
        }
        saida.append(utf8.substr(inicio, i - inicio));
    }
    return saida;
}

std::string_view ComAcentosCompostos(std::string_view utf8, std::string& guardado) {
    // The marks U+0300 to U+036F are all encoded from 0xCC or 0xCD.
    if (utf8.find_first_of("\xCC\xCD") == std::string_view::npos) return utf8;
    guardado = ComAcentosCompostos(utf8);
    return guardado;
}

} // namespace morvane
