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
#include "lib/ArquivoNovo.h"
#include "lib/ErroDoSistema.h"
#include "lib/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace morvane::cli {
namespace {

// The text of the rows a search keeps: in memory up to a limit, then in a temporary file of this
// machine that is never put in place (lib/ArquivoNovo.h: it goes with this object, and with the
// program when it is stopped), mapped back whole once the pass is over.
class TextoGuardado {
public:
    explicit TextoGuardado(size_t naMemoria) : naMemoria_(naMemoria) {}
    ~TextoGuardado() {
        if (mapa_) ::munmap(mapa_, noArquivo_);
    }
    TextoGuardado(const TextoGuardado&) = delete;
    TextoGuardado& operator=(const TextoGuardado&) = delete;

    uint64_t tamanho() const { return noArquivo_ + memoria_.size(); }
    // False when the text could not be kept (no temporary file could be written): falha() says why.
    bool acrescenta(std::string_view texto) {
        memoria_ += texto;
        return memoria_.size() <= naMemoria_ || descarrega();
    }
    // Everything kept, in the sequence it came; valid while this object lives. Nothing when the
    // temporary file cannot be read back.
    std::optional<std::string_view> tudo() {
        if (!falha_.empty()) return std::nullopt;
        if (!arquivo_) return std::string_view(memoria_);
        if (!descarrega()) return std::nullopt;
        if (noArquivo_ == 0) return std::string_view();
        void* m = ::mmap(nullptr, noArquivo_, PROT_READ, MAP_PRIVATE, arquivo_->fd(), 0);
        if (m == MAP_FAILED) {
            falha_ = TextoDoErroDoSistema(errno);
            return std::nullopt;
        }
        mapa_ = m;
        return std::string_view(static_cast<const char*>(m), noArquivo_);
    }
    const std::string& falha() const { return falha_; }

private:
    bool descarrega() {
        try {
            if (!arquivo_) {
                const char* tmp = std::getenv("TMPDIR");
                arquivo_.emplace(std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-procura");
            }
            arquivo_->Escreve(memoria_);
        } catch (const Error& e) {
            falha_ = e.what();
            return false;
        }
        noArquivo_ += memoria_.size();
        memoria_.clear();
        return true;
    }

    size_t naMemoria_;
    std::string memoria_;
    uint64_t noArquivo_ = 0;
    std::optional<ArquivoNovo> arquivo_;
    void* mapa_ = nullptr;
    std::string falha_;
};

// The answering rows (posicao: row number -> 1 + their place among them) in that sequence of row
// numbers, each once, as their places among them.
std::vector<size_t> NaSequencia(const std::vector<uint32_t>& sequencia,
                                const std::vector<uint32_t>& posicao) {
    std::vector<size_t> lugares;
    std::vector<bool> dado(posicao.size(), false);
    for (const uint32_t r : sequencia) {
        if (r >= posicao.size() || posicao[r] == 0 || dado[r]) continue;
        dado[r] = true;
        lugares.push_back(posicao[r] - 1);
    }
    return lugares;
}

// The same in the order of the tag, each row at the place its key (in `chaves`, in the sequence of
// their places) gives, after the rows of an equal key: the tag's place for the rows whose entry
// holds their key, another for those another program changed without keeping the index, told of. A
// row the tag holds twice (under the key it had and the one it has) is listed once.
std::vector<size_t> NoLugarDosValores(const RegistroParaLer& lido, const std::vector<uint32_t>& posicao,
                                      const std::string& chaves) {
    std::string daEtiqueta;
    const data::TableReader& leitor = lido.tabela->reader();
    const std::vector<uint32_t> entradas = leitor.orderEntries(lido.ordem, daEtiqueta);
    const size_t tamanho = entradas.empty() ? 0 : daEtiqueta.size() / entradas.size();
    std::vector<size_t> lugares;
    std::vector<bool> dado(posicao.size(), false);
    bool foraDoLugar = false;
    for (size_t e = 0; e < entradas.size(); ++e) {
        const uint32_t r = entradas[e];
        if (r >= posicao.size() || posicao[r] == 0 || dado[r]) continue;
        const size_t i = posicao[r] - 1;
        const std::string_view chave = std::string_view(chaves).substr(i * tamanho, tamanho);
        const std::string_view entrada = std::string_view(daEtiqueta).substr(e * tamanho, tamanho);
        if (chave != entrada) {
            foraDoLugar = true;
            lido.avisaForaDoLugar({r, std::string(entrada), std::string(chave), false});
        }
        dado[r] = true;
        lugares.push_back(i);
    }
    if (foraDoLugar)
        std::stable_sort(lugares.begin(), lugares.end(), [&](size_t a, size_t b) {
            return chaves.compare(a * tamanho, tamanho, chaves, b * tamanho, tamanho) < 0;
        });
    return lugares;
}

} // namespace

int ExecutaListar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("listar não aceita argumentos: " + contexto.linha.argumentos.front());
    ListaOsCheques(contexto, nullptr);
    return SaidaOk;
}

int64_t ListaOsCheques(Contexto& contexto, const cadastro::CriterioDeProcura* criterio,
                       size_t memoriaDaProcura) {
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
            // more for a search that answers few rows, and reading the register again for one that
            // answers many costs a second pass over the link: what does not fit in memory is kept in a
            // temporary file of this machine instead.
            TextoGuardado guardadas(memoriaDaProcura);
            std::vector<uint64_t> inicios; // of each answering row's text in guardadas
            std::vector<uint32_t> posicao; // row number -> 1 + its place in inicios; 0: does not answer
            // Each answering row's key in the order, one after the other, as inicios: a row another
            // program changed without keeping the index goes where its values put it.
            std::string chaves;
            registro->reader().walkRows("", [&](const data::RowView& linha) {
                if (!procura->casa(linha)) return true;
                const uint32_t r = linha.recNo();
                if (r >= posicao.size()) posicao.resize(std::max<size_t>(size_t(r) + 1, posicao.size() * 2));
                posicao[r] = uint32_t(inicios.size() + 1);
                inicios.push_back(guardadas.tamanho());
                if (!lido.calculada) chaves += registro->reader().keyOf(lido.ordem, linha);
                texto.clear();
                formato.acrescenta(texto, linha);
                return guardadas.acrescenta(texto);
            });
            inicios.push_back(guardadas.tamanho());
            const std::optional<std::string_view> todo = guardadas.tudo();
            if (!todo) {
                // Nowhere to keep them: the order's own walk, as listar's, reading the register again.
                contexto.err << "aviso: sem lugar para o arquivo temporário da procura (" << guardadas.falha()
                             << "); as linhas foram lidas de novo na ordem pedida\n";
                std::vector<uint64_t>().swap(inicios);
                std::vector<uint32_t>().swap(posicao);
                lido.percorre(escreve);
            } else {
                const std::vector<size_t> sequencia = lido.calculada
                                                          ? NaSequencia(lido.sequencia, posicao)
                                                          : NoLugarDosValores(lido, posicao, chaves);
                csv.descarrega();
                std::string saida;
                for (const size_t i : sequencia) {
                    saida.append(todo->substr(inicios[i], inicios[i + 1] - inicios[i]));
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

namespace {

constexpr OpcaoDeComando kOpcoesListar[] = {kOpcaoOrdem};

} // namespace

Comando ComandoListar() {
    return {
        "listar",
        "escreve as linhas do registro em CSV",
        "listar [--ordem DEPOSITO|INCLUSAO|BANCO|VALOR|NENHUMA]",
        "Escreve as linhas não excluídas do registro da PASTA em CSV (UTF-8), com os {numero de campos}\n"
        "campos na ordem da tabela e os seus nomes como cabeçalho. Datas AAAA-MM-DD\n"
        "(vazias quando em branco), VALOR com ponto decimal (1234.5). A ordem é a da\n"
        "etiqueta do índice escolhida (DEPOSITO se nada for dito); NENHUMA é a ordem de\n"
        "gravação. Uma linha que outro programa mudou sem acompanhar o índice vai onde\n"
        "os seus valores a põem (ou, se a leitura já passou desse lugar, onde o índice\n"
        "a guarda), com um aviso na saída de erros. Sem registro na pasta, só o\n"
        "cabeçalho.\n",
        kOpcoesListar,
        &ExecutaListar,
    };
}

} // namespace morvane::cli
