#include "cli/SaidaSegura.h"

#include <cstdio>

namespace morvane::cli {
namespace {

// Appends the visible form of byte `c` (after `c2`, a held 0xC2) to `saida`.
template <class Saida> void Visivel(unsigned char c, bool& c2, bool linhas, Saida&& saida) {
    char codigo[8];
    if (c2) {
        c2 = false;
        if (c >= 0x80 && c <= 0x9F) {
            std::snprintf(codigo, sizeof codigo, "\\u%04x", c);
            return saida(codigo);
        }
        saida(std::string_view("\xC2", 1));
    }
    if (c == 0xC2) {
        c2 = true;
        return;
    }
    if ((c < 0x20 && !(linhas && (c == '\n' || c == '\t'))) || c == 0x7F) {
        std::snprintf(codigo, sizeof codigo, "\\x%02x", c);
        return saida(codigo);
    }
    saida(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

} // namespace

std::string TextoVisivel(std::string_view texto, bool linhas) {
    std::string saida;
    bool c2 = false;
    for (const char c : texto)
        Visivel(static_cast<unsigned char>(c), c2, linhas, [&](std::string_view t) { saida += t; });
    if (c2) saida += '\xC2';
    return saida;
}

SaidaSegura::~SaidaSegura() {
    sync();
}

// The error output has nowhere to tell its own failure: the messages go on to the next one.
bool SaidaSegura::Entrega(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        Visivel(static_cast<unsigned char>(p[i]), c2_, true,
                [&](std::string_view t) { destino_->sputn(t.data(), std::streamsize(t.size())); });
    return true;
}

bool SaidaSegura::Conclui() {
    if (c2_) {
        c2_ = false;
        destino_->sputc('\xC2');
    }
    return destino_->pubsync() == 0;
}

} // namespace morvane::cli
