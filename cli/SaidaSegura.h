#pragma once
// The error output as a terminal may safely show it: what the clerk typed, or what a file held, is
// echoed in messages, and a control character in it (an escape sequence, a carriage return) would act
// on the terminal instead of being seen. Each one is shown as its code instead: "\x1b", "\u009b".
#include <streambuf>
#include <string>
#include <string_view>

namespace morvane::cli {

// The text with every control character as its code; line feed and tab too, unless `linhas`.
std::string TextoVisivel(std::string_view texto, bool linhas = false);

// A stream buffer that writes into `destino` with TextoVisivel(..., true) applied.
class SaidaSegura : public std::streambuf {
public:
    explicit SaidaSegura(std::streambuf* destino) : destino_(destino) {}
    ~SaidaSegura() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void Poe(unsigned char c);
    std::streambuf* destino_;
    bool c2_ = false; // a 0xC2 held back: with the next byte it may be a C1 control
};

} // namespace morvane::cli
