#pragma once
// The error output as a terminal may safely show it: what the clerk typed, or what a file held, is
// echoed in messages, and a control character in it (an escape sequence, a carriage return) would act
// on the terminal instead of being seen. Each one is shown as its code instead: "\x1b", "\u009b".
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/SaidaEmBlocos.h"

namespace morvane::cli {

// The text with every control character as its code; line feed and tab too, unless `linhas`.
std::string TextoVisivel(std::string_view texto, bool linhas = false);

// A stream buffer that writes into `destino` with TextoVisivel(..., true) applied, unbuffered.
class SaidaSegura : public SaidaEmBlocos {
public:
    explicit SaidaSegura(std::streambuf* destino) : SaidaEmBlocos(0), destino_(destino) {}
    ~SaidaSegura() override;

protected:
    bool Entrega(const char* p, std::size_t n) override;
    bool Conclui() override;

private:
    std::streambuf* destino_;
    bool c2_ = false; // a 0xC2 held back: with the next byte it may be a C1 control
};

} // namespace morvane::cli
