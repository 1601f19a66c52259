// morvane-cli listar: the live rows of the register as CSV, in the order of one of its tags. Reading
// never changes the folder: the register is opened read-only, so a register on a read-only medium
// lists too, and a damaged end of the file is told about on the error output, not mended.
#include "cadastro/Procura.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/LinhaCsv.h"
#include "cli/ListaDeCheques.h"
#include "cli/Pasta.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace morvane::cli {
int ExecutaListar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("listar não aceita argumentos: " + contexto.linha.argumentos.front());
    ListaOsCheques(contexto, nullptr);
    return SaidaOk;
}

int64_t ListaOsCheques(Contexto& contexto, const cadastro::CriterioDeProcura* criterio) {
    RegistroParaLer lido = AbreRegistroParaLer(contexto, false);
    data::Dataset* const registro = lido.tabela.get();
    EscritorCsv csv(contexto.out);
    for (const auto& def : registro->fieldDefs())
        csv.campo(def.name);
    csv.fimDoRegistro();
    int64_t escritas = 0;
    if (registro->active()) {
        // Rows are written as they are read: the first screenful costs one path down the tag and
        // its own rows, not the whole register, and goes out at once (to a pager, or head).
        constexpr int kPrimeiraTela = 100;
        std::optional<cadastro::Procura> procura;
        if (criterio) procura.emplace(*registro, *criterio);
        const LinhaCsv formato(*registro);
        std::string texto; // one row's record, reused
        const auto escreve = [&](const data::RowView& linha) {
            if (procura && !procura->casa(linha)) return true;
            texto.clear();
            formato.acrescenta(texto, linha);
            csv.registrosProntos(texto);
            if (++escritas == kPrimeiraTela) csv.descarrega();
            return true;
        };
        if (procura && !lido.ordem.empty()) {
            // A search reads the rows once, in the file's sequence (one pass, the cheapest read there is,
            // also on a share), and keeps the text of the rows that answer; the order's sequence comes
            // from the tag alone. Walking the tag and reading each row where it lies costs several times
            // more for a search that answers few rows.
            constexpr size_t kTextoGuardado = 16u << 20;
            std::string guardadas;
            // Room for all of it at once: growing by doubling would copy it over and over, and the
            // pages not written cost nothing.
            guardadas.reserve(kTextoGuardado + 4096);
            std::vector<uint32_t> inicios; // of each answering row's text in guardadas
            std::vector<uint32_t> posicao; // row number -> 1 + its place in inicios; 0: does not answer
            bool demais = false;           // past kTextoGuardado: the order is walked as listar walks it
            registro->walkRows("", [&](const data::RowView& linha) {
                if (!procura->casa(linha)) return true;
                const uint32_t r = linha.recNo();
                if (r >= posicao.size()) posicao.resize(std::max<size_t>(size_t(r) + 1, posicao.size() * 2));
                posicao[r] = uint32_t(inicios.size() + 1);
                inicios.push_back(uint32_t(guardadas.size()));
                formato.acrescenta(guardadas, linha);
                if (guardadas.size() > kTextoGuardado) {
                    demais = true;
                    std::string().swap(guardadas);
                    return false; // the walk below reads what is left
                }
                return true;
            });
            inicios.push_back(uint32_t(guardadas.size()));
            if (demais) {
                // Most rows answer: the order's own walk, as listar's, with nothing kept meanwhile.
                std::vector<uint32_t>().swap(inicios);
                std::vector<uint32_t>().swap(posicao);
                lido.percorre(escreve);
            } else {
                const std::vector<uint32_t> sequencia = lido.calculada
                                                            ? std::move(lido.sequencia)
                                                            : registro->orderEntries(registro->indexName());
                csv.descarrega();
                std::string saida;
                for (const uint32_t r : sequencia) {
                    if (r >= posicao.size() || posicao[r] == 0) continue;
                    const size_t i = posicao[r] - 1;
                    saida.append(guardadas, inicios[i], inicios[i + 1] - inicios[i]);
                    ++escritas;
                    if (saida.size() >= (1u << 16)) {
                        contexto.out.write(saida.data(), std::streamsize(saida.size()));
                        saida.clear();
                    }
                }
                contexto.out.write(saida.data(), std::streamsize(saida.size()));
            }
        } else {
            lido.percorre(escreve);
        }
    }
    csv.descarrega();
    return escritas;
}

} // namespace morvane::cli
