#include "cli/EtiquetasDoRegistro.h"

#include "data/IndexKey.h"
#include "lib/Errors.h"

#include <algorithm>
#include <optional>

namespace morvane::cli {
namespace {

constexpr std::size_t kProblemasPorEtiqueta = 10;

std::optional<data::IndexKey> ChaveDa(const data::DbfFile& tabela, const data::TagDef& etiqueta) {
    return data::IndexKey::compile(etiqueta.expression, tabela.fields(), etiqueta.keyLength);
}

std::string NomeDaLinha(uint32_t recno) { return "linha " + std::to_string(recno); }

} // namespace

void PercorreLinhas(const data::DbfFile& tabela, const std::function<void(uint32_t, const char*)>& linha) {
    const uint32_t linhas = tabela.rowCount();
    const std::size_t tamanho = tabela.rowLength();
    const uint32_t porVez = uint32_t(std::max<std::size_t>(1, (4u << 20) / tamanho));
    std::vector<char> buffer(std::size_t(porVez) * tamanho);
    for (uint32_t primeira = 1; primeira <= linhas;) {
        const uint32_t lidas = tabela.readRows(primeira, std::min(porVez, linhas - primeira + 1), buffer.data());
        if (lidas == 0) throw Error("erro ao ler " + tabela.path());
        for (uint32_t i = 0; i < lidas; ++i)
            linha(primeira + i, &buffer[std::size_t(i) * tamanho]);
        primeira += lidas;
    }
}

std::vector<std::string> ReconstroiEtiquetas(const data::DbfFile& tabela, data::MdxFile& indice) {
    std::vector<std::string> deixadas;
    for (std::size_t tag = 0; tag < indice.tags().size(); ++tag) {
        const data::TagDef& def = indice.tags()[tag];
        const auto chave = ChaveDa(tabela, def);
        if (!chave) {
            deixadas.push_back(def.name);
            continue;
        }
        std::vector<data::KeyEntry> chaves;
        chaves.reserve(tabela.rowCount());
        PercorreLinhas(tabela, [&](uint32_t recno, const char* linha) { chaves.push_back({chave->of(linha), recno}); });
        indice.rebuildTag(int(tag), std::move(chaves));
    }
    return deixadas;
}

std::vector<std::string> VerificaEtiquetas(const data::DbfFile& tabela, data::MdxFile& indice,
                                           std::vector<std::string>& resumo) {
    std::vector<std::string> problemas;
    if (indice.wasInterrupted())
        problemas.push_back("uma gravação no índice ficou pela metade (reindexar refaz as etiquetas)");
    const uint32_t linhas = tabela.rowCount();
    for (std::size_t tag = 0; tag < indice.tags().size(); ++tag) {
        const data::TagDef& def = indice.tags()[tag];
        std::vector<std::string> daEtiqueta;
        const auto problema = [&](const std::string& texto) {
            if (daEtiqueta.size() < kProblemasPorEtiqueta) daEtiqueta.push_back(texto);
        };
        std::size_t encontrados = 0;
        for (const std::string& p : indice.verify(int(tag))) {
            problema(p);
            ++encontrados;
        }
        const auto chave = ChaveDa(tabela, def);
        if (!chave) problema("expressão que este sistema não calcula: " + def.expression);
        uint64_t contadas = 0;
        if (daEtiqueta.empty()) {
            std::vector<std::string> esperadas(linhas);
            PercorreLinhas(tabela, [&](uint32_t recno, const char* linha) { esperadas[recno - 1] = chave->of(linha); });
            std::vector<bool> vista(linhas, false);
            std::string anterior;
            data::MdxFile::Cursor cursor = indice.cursor(int(tag));
            for (bool ok = cursor.first(); ok; ok = cursor.next()) {
                // A sound tree holds one entry per row; more means entries that belong to no row.
                if (++contadas > uint64_t(linhas) + kProblemasPorEtiqueta) break;
                const uint32_t recno = cursor.recno();
                if (cursor.key() < anterior) {
                    problema("chave fora de ordem na " + NomeDaLinha(recno));
                    ++encontrados;
                }
                anterior = cursor.key();
                if (recno == 0 || recno > linhas) {
                    problema("chave de uma linha que não existe (" + std::to_string(recno) + ")");
                    ++encontrados;
                } else if (vista[recno - 1]) {
                    problema(NomeDaLinha(recno) + " aparece mais de uma vez");
                    ++encontrados;
                } else {
                    vista[recno - 1] = true;
                    if (cursor.key() != esperadas[recno - 1]) {
                        problema(NomeDaLinha(recno) + " com a chave \"" + cursor.key() + "\"; os valores dão \"" +
                                 esperadas[recno - 1] + "\"");
                        ++encontrados;
                    }
                }
            }
            for (uint32_t r = 1; r <= linhas; ++r)
                if (!vista[r - 1]) {
                    problema(NomeDaLinha(r) + " sem chave");
                    ++encontrados;
                }
        }
        resumo.push_back("etiqueta " + def.name + " (" + def.expression + "): " + std::to_string(contadas) + " chaves");
        if (encontrados > daEtiqueta.size())
            daEtiqueta.push_back("e mais " + std::to_string(encontrados - daEtiqueta.size()) + " problemas");
        for (const std::string& p : daEtiqueta)
            problemas.push_back("etiqueta " + def.name + ": " + p);
    }
    return problemas;
}

} // namespace morvane::cli
