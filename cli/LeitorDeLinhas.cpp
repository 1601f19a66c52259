#include "cli/LeitorDeLinhas.h"

#include "cli/FdStream.h"
#include "lib/Errors.h"

#include <cstring>
#include <string>

namespace morvane::cli {
namespace {

Error LinhaLongaDemais(std::size_t numero, std::size_t limite) {
    return Error("a linha " + std::to_string(numero) + " da entrada passa de " + std::to_string(limite) +
                 " bytes");
}

} // namespace

LeitorDeLinhas::LeitorDeLinhas(std::istream& in, std::function<void()> antesDeEsperar,
                               std::size_t limiteDaLinha)
    : in_(in), antesDeEsperar_(std::move(antesDeEsperar)), limite_(limiteDaLinha),
      buffer_(std::min<std::size_t>(limiteDaLinha + 2, 1 << 16)) {}

// Moves the unread rest to the front and appends what the input has; false at its end.
bool LeitorDeLinhas::enche() {
    if (acabou_) return false;
    if (inicio_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + inicio_, fim_ - inicio_);
        fim_ -= inicio_;
        inicio_ = 0;
    }
    if (fim_ == buffer_.size()) {
        // One line fills the whole block: grow, within the limit (+2 for "\r\n").
        if (buffer_.size() >= limite_ + 2) throw LinhaLongaDemais(numero_ + 1, limite_);
        buffer_.resize(std::min(buffer_.size() * 2, limite_ + 2));
    }
    if (antesDeEsperar_) antesDeEsperar_();
    std::streambuf* sb = in_.rdbuf();
    const std::size_t lidos = sb ? readAvailable(*sb, buffer_.data() + fim_, buffer_.size() - fim_) : 0;
    if (lidos == 0) {
        acabou_ = true;
        in_.setstate(std::ios::eofbit);
        return false;
    }
    fim_ += lidos;
    return true;
}

bool LeitorDeLinhas::proxima(std::string_view& linha) {
    std::size_t procurado = inicio_; // bytes before this were already searched for "\n"
    for (;;) {
        const char* base = buffer_.data();
        const void* nl = std::memchr(base + procurado, '\n', fim_ - procurado);
        std::size_t fimDaLinha;
        std::size_t seguinte;
        if (nl) {
            fimDaLinha = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
            seguinte = fimDaLinha + 1;
        } else {
            const std::size_t jaProcurado = fim_ - inicio_;
            if (enche()) {
                procurado = inicio_ + jaProcurado;
                continue;
            }
            if (inicio_ == fim_) return false;
            fimDaLinha = seguinte = fim_; // the last line, without newline
        }
        linha = std::string_view(buffer_.data() + inicio_, fimDaLinha - inicio_);
        inicio_ = seguinte;
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        if (linha.size() > limite_) throw LinhaLongaDemais(numero_ + 1, limite_);
        if (primeira_) {
            primeira_ = false;
            if (linha.substr(0, 3) == "\xEF\xBB\xBF") linha.remove_prefix(3);
        }
        ++numero_;
        return true;
    }
}

} // namespace morvane::cli
