#pragma once
// Stream buffers straight over file descriptors for the command line tool. Reads return what
// the descriptor has (a line typed at the terminal is answered at once, a pipe is read in
// large blocks) and a failed read is reported instead of looking like the end of the input.
#include <cstddef>
#include <streambuf>
#include <vector>

#include "cli/SaidaEmBlocos.h"

namespace morvane::cli {

class FdInputBuffer : public std::streambuf {
public:
    explicit FdInputBuffer(int fd, std::size_t size = 1 << 16);

protected:
    // Throws morvane::Error when the read fails (a directory given as input, say).
    int_type underflow() override;

private:
    int fd_;
    std::vector<char> buffer_;
};

class FdOutputBuffer : public SaidaEmBlocos {
public:
    explicit FdOutputBuffer(int fd, std::size_t size = 1 << 16);
    ~FdOutputBuffer() override;

protected:
    bool Entrega(const char* p, std::size_t n) override;

private:
    int fd_;
};

// Copies into `dst` up to `max` bytes that `in` can give without waiting for more input than
// one read; returns 0 only at the end of the input.
std::size_t readAvailable(std::streambuf& in, char* dst, std::size_t max);

} // namespace morvane::cli
