#include "cli/SaidaEmBlocos.h"

#include <cstring>

namespace morvane::cli {

SaidaEmBlocos::SaidaEmBlocos(std::size_t tamanho) : buffer_(tamanho) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool SaidaEmBlocos::EntregaOPendente() {
    const auto pendente = static_cast<std::size_t>(pptr() - pbase());
    const bool ok = pendente == 0 || Entrega(pbase(), pendente);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return ok;
}

int SaidaEmBlocos::sync() {
    const bool entregue = EntregaOPendente();
    return Conclui() && entregue ? 0 : -1;
}

SaidaEmBlocos::int_type SaidaEmBlocos::overflow(int_type c) {
    if (!EntregaOPendente()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (buffer_.empty()) return Entrega(&ch, 1) ? c : traits_type::eof();
    *pptr() = ch;
    pbump(1);
    return c;
}

std::streamsize SaidaEmBlocos::xsputn(const char* s, std::streamsize n) {
    // Nothing to put, and an unbuffered stream has no put area to copy into.
    if (n <= 0) return 0;
    const auto tamanho = static_cast<std::size_t>(n);
    if (n <= epptr() - pptr()) {
        std::memcpy(pptr(), s, tamanho);
        pbump(static_cast<int>(n));
        return n;
    }
    if (!EntregaOPendente()) return 0;
    if (tamanho < buffer_.size()) {
        std::memcpy(pptr(), s, tamanho);
        pbump(static_cast<int>(n));
        return n;
    }
    // Large blocks go out directly, after what was already buffered.
    return Entrega(s, tamanho) ? n : 0;
}

} // namespace morvane::cli
