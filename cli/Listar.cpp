// morvane-cli listar: the live rows of the register as CSV, in the order of one of its tags. Reading
// never changes the folder: the register is opened read-only, so a register on a read-only medium
// lists too, and a damaged end of the file is told about on the error output, not mended.
#include "cadastro/Procura.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/ListaDeCheques.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace morvane::cli {
namespace {

// What a writer would mend at the end of the table: rows that are not rows are not listed.
void AvisaDoFimDanificado(const std::string& caminho, std::ostream& err) {
    const data::DbfHeaderReport h = data::DbfFile::inspect(caminho);
    const std::string nome = std::filesystem::path(caminho).filename().string();
    if (h.zeroRows > 0)
        err << "aviso: " << nome << ": depois das " << h.rowsInFile - h.zeroRows << " linhas há "
            << h.zeroRows
            << " linhas só de zeros (o arquivo cresceu sem que fossem gravadas); não são linhas e não são "
               "listadas; a próxima gravação as corta\n";
    if (h.extraBytes > 0)
        err << "aviso: " << nome << ": o arquivo termina no meio de uma linha (" << h.extraBytes
            << " bytes a mais); ela não é listada; a próxima gravação a guarda como linha excluída\n";
}

} // namespace

int ExecutaListar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("listar não aceita argumentos: " + contexto.linha.argumentos.front());
    ListaOsCheques(contexto, nullptr);
    return SaidaOk;
}

int64_t ListaOsCheques(Contexto& contexto, const cadastro::CriterioDeProcura* criterio) {
    auto [pasta, registro, ordem] = RegistroSoParaLer(contexto);
    const bool existe = ExisteArquivo(registro->fileName());
    if (existe) {
        registro->setIndexName(ordem); // empty: row-number order
        registro->open();              // before any output: a register that cannot be read gives none
        AvisaDoFimDanificado(registro->fileName(), contexto.err);
    }
    EscritorCsv csv(contexto.out);
    for (const auto& def : registro->fieldDefs())
        csv.campo(def.name);
    csv.fimDoRegistro();
    int64_t escritas = 0;
    if (existe) {
        // Rows are written as they are read: the first screenful costs one path down the tag and
        // its own rows, not the whole register, and goes out at once (to a pager, or head).
        constexpr int kPrimeiraTela = 100;
        std::optional<cadastro::Procura> procura;
        if (criterio) procura.emplace(*registro, *criterio);
        const auto escreve = [&](const data::RowView& linha) {
            if (procura && !procura->casa(linha)) return true;
            for (int k = 0; k < registro->fieldCount(); ++k) {
                const data::Field& campo = registro->field(k);
                // Numbers as plain decimals with ".", digit for digit as stored (another tool may keep
                // more than a double holds), so importar takes them back unchanged.
                csv.campo(campo.type() == data::FieldType::Date ? TextoDaData(campo.asDate(linha))
                                                                : campo.asDecimalText(linha));
            }
            csv.fimDoRegistro();
            if (++escritas == kPrimeiraTela) csv.descarrega();
            return true;
        };
        const bool calculada = !ordem.empty() && registro->indexName().empty();
        if (calculada)
            contexto.err << "aviso: o índice não tem a etiqueta " << ordem
                         << " em condições de uso; a ordem foi calculada a partir das linhas\n";
        if (procura && !ordem.empty()) {
            // A search reads the rows once, in the file's sequence (one pass, the cheapest read there is,
            // also on a share), and keeps the text of the rows that answer; the order's sequence comes
            // from the tag alone. Walking the tag and reading each row where it lies costs several times
            // more for a search that answers few rows.
            constexpr size_t kTextoGuardado = 16u << 20;
            std::string guardadas;
            std::vector<uint32_t> inicios; // of each answering row's text in guardadas
            std::vector<uint32_t> posicao; // row number -> 1 + its place in inicios; 0: does not answer
            bool demais = false;           // past kTextoGuardado: the order is walked as listar walks it
            registro->walkRows("", [&](const data::RowView& linha) {
                if (!procura->casa(linha)) return true;
                const uint32_t r = linha.recNo();
                if (r >= posicao.size()) posicao.resize(std::max<size_t>(size_t(r) + 1, posicao.size() * 2));
                posicao[r] = uint32_t(inicios.size() + 1);
                inicios.push_back(uint32_t(guardadas.size()));
                for (int k = 0; k < registro->fieldCount(); ++k) {
                    const data::Field& campo = registro->field(k);
                    AcrescentaCampoCsv(guardadas, campo.type() == data::FieldType::Date
                                                      ? TextoDaData(campo.asDate(linha))
                                                      : campo.asString(linha));
                    guardadas += k + 1 < registro->fieldCount() ? ',' : '\n';
                }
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
                if (calculada)
                    registro->walkRecNos(OrdemCalculada(*registro, ordem), escreve);
                else
                    registro->walkRows(registro->indexName(), escreve);
            } else {
                const std::vector<uint32_t> sequencia = calculada
                                                            ? OrdemCalculada(*registro, ordem)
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
        } else if (calculada) {
            registro->walkRecNos(OrdemCalculada(*registro, ordem), escreve);
        } else {
            registro->walkRows(registro->indexName(), escreve);
        }
    }
    csv.descarrega();
    return escritas;
}

} // namespace morvane::cli
