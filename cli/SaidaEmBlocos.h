#pragma once
// An output stream buffer that hands what is written to its destination in blocks: kept in a buffer
// (none when its size is 0: every write goes at once) and handed over when the buffer is full, when a
// block larger than the buffer comes, and on flush. What the destination is, is the subclass's.
#include <cstddef>
#include <streambuf>
#include <vector>

namespace morvane::cli {

class SaidaEmBlocos : public std::streambuf {
public:
    explicit SaidaEmBlocos(std::size_t tamanho);

protected:
    // Hands n bytes to the destination; false when it failed.
    virtual bool Entrega(const char* p, std::size_t n) = 0;
    // After a flush has handed everything over: what the destination itself must flush.
    virtual bool Conclui() { return true; }

    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    // A subclass's destructor calls it: the base's cannot reach the subclass's Entrega any more.
    int sync() override;

private:
    bool EntregaOPendente();
    std::vector<char> buffer_;
};

} // namespace morvane::cli
