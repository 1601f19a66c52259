#include "cli/FdStream.h"
#include "lib/ErroDoSistema.h"

#include "lib/Errors.h"
#include "lib/FullIo.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace morvane::cli {

FdInputBuffer::FdInputBuffer(int fd, std::size_t size) : fd_(fd), buffer_(size) {}

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const ssize_t n = readOnce(fd_, buffer_.data(), buffer_.size());
    if (n < 0) throw Error(std::string("erro ao ler a entrada: ") + morvane::TextoDoErroDoSistema(errno));
    if (n == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
}

FdOutputBuffer::FdOutputBuffer(int fd, std::size_t size) : SaidaEmBlocos(size), fd_(fd) {}

FdOutputBuffer::~FdOutputBuffer() {
    sync();
}

bool FdOutputBuffer::Entrega(const char* p, std::size_t n) {
    return writeFull(fd_, p, n);
}

std::size_t readAvailable(std::streambuf& in, char* dst, std::size_t max) {
    if (max == 0 || std::streambuf::traits_type::eq_int_type(in.sgetc(), std::streambuf::traits_type::eof()))
        return 0;
    const std::streamsize buffered = in.in_avail();
    // An unbuffered stream has nothing to tell; then ask for the whole block.
    const std::size_t want = buffered > 0 ? std::min(max, static_cast<std::size_t>(buffered)) : max;
    return static_cast<std::size_t>(in.sgetn(dst, static_cast<std::streamsize>(want)));
}

} // namespace morvane::cli
