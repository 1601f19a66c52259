#pragma once
// The size of one tag of an index file (.mdx): its header block and every node of its tree, read
// straight from the file, for tests and benchmarks that weigh what an order read against the tag.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "data/mdx/MdxStore.h"

namespace morvane::testing {

// In bytes; 0 when the file has no tag of that name. `mdx` a path outside any simulated share.
inline uint64_t TamanhoDaEtiqueta(const std::string& mdx, const std::string& nome) {
    using namespace morvane::data::mdx;
    std::ifstream f(mdx, std::ios::binary);
    const auto bloco = [&](uint32_t pagina, size_t tamanho) {
        std::vector<uint8_t> b(tamanho);
        f.seekg(std::streamoff(pagina) * kPageSize);
        f.read(reinterpret_cast<char*>(b.data()), std::streamsize(tamanho));
        return b;
    };
    const std::vector<uint8_t> cabecalho = bloco(0, kHeaderSize);
    const int etiquetas = get16(&cabecalho[kHdrTagsInUse]);
    for (int t = 0; t < etiquetas; ++t) {
        const uint8_t* entrada = &cabecalho[kTagTableOffset + size_t(t) * kTagEntrySize];
        if (nome != reinterpret_cast<const char*>(entrada + kTagName)) continue;
        const std::vector<uint8_t> th = bloco(get32(entrada + kTagHeaderPage), kBlockSize);
        const uint16_t tamanhoDaEntrada = get16(&th[kThEntryLength]);
        uint64_t nos = 0;
        std::vector<uint32_t> pendentes{get32(&th[kThRoot])};
        while (!pendentes.empty()) {
            const std::vector<uint8_t> no = bloco(pendentes.back(), kBlockSize);
            pendentes.pop_back();
            ++nos;
            const uint32_t chaves = get32(no.data());
            const size_t depois = 8 + size_t(chaves) * tamanhoDaEntrada;
            if (depois + 4 > kBlockSize || get32(&no[depois]) == 0) continue; // a leaf
            for (uint32_t i = 0; i <= chaves; ++i)
                pendentes.push_back(get32(&no[8 + size_t(i) * tamanhoDaEntrada]));
        }
        return (nos + 1) * kBlockSize;
    }
    return 0;
}

} // namespace morvane::testing
