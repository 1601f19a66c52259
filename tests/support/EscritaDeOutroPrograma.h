#pragma once
// Writes into a .dbf in place, as another dBase program does, without Morvane's engine: a row's
// field changed, a row's deletion flag set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tests/support/TempFolder.h"

namespace morvane::teste {

// Where a row's field lies in a .dbf, from its header: for the writes of "another program".
struct LugarNoDbf {
    size_t linha0 = 0, tamanhoDaLinha = 0, campo = 0, largura = 0;
    size_t de(uint32_t recno) const { return linha0 + (recno - 1) * tamanhoDaLinha; }
};
inline LugarNoDbf Lugar(const std::string& dbf, const std::string& campo) {
    const auto b = data::testing::readBytes(dbf);
    LugarNoDbf l;
    l.linha0 = size_t(b[8] | b[9] << 8);
    l.tamanhoDaLinha = size_t(b[10] | b[11] << 8);
    size_t deslocamento = 1;
    for (size_t d = 32; b[d] != 0x0D; d += 32) {
        const std::string nome(reinterpret_cast<const char*>(&b[d]));
        if (nome == campo) {
            l.campo = deslocamento;
            l.largura = b[d + 16];
        }
        deslocamento += b[d + 16];
    }
    return l;
}
// Writes bytes into the file in place, as another dBase program does.
inline void EscreveNoLugar(const std::string& arquivo, size_t onde, const std::string& bytes) {
    const int fd = ::open(arquivo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(onde)), ssize_t(bytes.size()));
    ::close(fd);
}

} // namespace morvane::teste
