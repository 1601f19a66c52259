#pragma once
// Reads a text stream line by line in large blocks, without holding more than one line and
// one block: "\n" and "\r\n" end a line, a last line without newline still counts, and a
// UTF-8 byte-order mark at the very start is dropped.
#include <cstddef>
#include <functional>
#include <istream>
#include <string_view>
#include <vector>

namespace morvane::cli {

class LeitorDeLinhas {
public:
    static constexpr std::size_t LimitePadrao = 1 << 20;

    // `antesDeEsperar` runs before every read that may wait for more input, so a caller
    // can flush its output first (a line typed at a terminal gets its answer at once).
    explicit LeitorDeLinhas(std::istream& in, std::function<void()> antesDeEsperar = {},
                            std::size_t limiteDaLinha = LimitePadrao);

    // The next line without its line end; false at the end of the input. The view stays
    // good until the next call. Throws morvane::Error for a line longer than the limit.
    bool proxima(std::string_view& linha);

    // Number of the line last returned, from 1.
    std::size_t numeroDaLinha() const { return numero_; }

private:
    bool enche();

    std::istream& in_;
    std::function<void()> antesDeEsperar_;
    std::size_t limite_;
    std::vector<char> buffer_;
    std::size_t inicio_ = 0, fim_ = 0;
    bool acabou_ = false;
    bool primeira_ = true;
    std::size_t numero_ = 0;
};

} // namespace morvane::cli
