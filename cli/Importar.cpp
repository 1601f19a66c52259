// morvane-cli importar: appends rows from a CSV file to the register. The whole input is
// checked before anything is written, so a bad file leaves the register as it was.
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/EtiquetasDoRegistro.h"
#include "cli/FdStream.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "data/FieldText.h"
#include "data/LanguageDriver.h"
#include "data/Tables.h"
#include "lib/CodePage.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>

namespace morvane::cli {
namespace {

using data::FieldType;

// Problems shown before the rest are only counted.
constexpr int kProblemasMostrados = 50;
// Rows written to the file per write call on the bulk path.
constexpr std::size_t kBytesPorEscrita = 8u << 20;

// The input, read twice: a named file, or standard input copied into an unnamed temporary file.
class Fonte {
public:
    explicit Fonte(const std::string& caminho) : fd_(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) throw Error("não foi possível ler " + caminho + ": " + std::strerror(errno));
    }
    explicit Fonte(std::istream& in) {
        std::string modelo = (std::filesystem::temp_directory_path() / "morvane-importar-XXXXXX").string();
        fd_ = ::mkstemp(modelo.data());
        if (fd_ < 0) throw Error(std::string("não foi possível criar um arquivo temporário: ") + std::strerror(errno));
        ::unlink(modelo.c_str());
        std::vector<char> bloco(1 << 16);
        while (in.read(bloco.data(), std::streamsize(bloco.size())) || in.gcount() > 0)
            Escreve(bloco.data(), std::size_t(in.gcount()));
        if (in.bad()) throw Error("erro ao ler a entrada");
    }
    ~Fonte() { ::close(fd_); }
    Fonte(const Fonte&) = delete;
    Fonte& operator=(const Fonte&) = delete;

    // A fresh pass from the start.
    int inicio() const {
        if (::lseek(fd_, 0, SEEK_SET) != 0) throw Error("a entrada não pode ser lida duas vezes");
        return fd_;
    }

private:
    void Escreve(const char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw Error(std::string("erro ao gravar o arquivo temporário: ") + std::strerror(errno));
            p += w;
            n -= std::size_t(w);
        }
    }
    int fd_ = -1;
};

// The value of one field of the register in a CSV record.
struct ValorDeCampo {
    bool presente = false;
    std::string_view texto;
    std::optional<double> numero;
    std::optional<std::chrono::year_month_day> data;
};

// Reads the header and the records against the register's field definitions.
class Leitura {
public:
    Leitura(std::vector<data::FieldDef> definicoes, int paginaDeCodigo)
        : defs_(std::move(definicoes)), pagina_(paginaDeCodigo), valores_(defs_.size()) {}

    const std::vector<data::FieldDef>& definicoes() const { return defs_; }
    const std::vector<ValorDeCampo>& valores() const { return valores_; }

    std::string cabecalho(const std::vector<std::string>& nomes) {
        for (const std::string& nome : nomes) {
            int achado = -1;
            for (std::size_t k = 0; k < defs_.size(); ++k)
                if (strcasecmp(nome.c_str(), defs_[k].name.c_str()) == 0) achado = int(k);
            if (achado < 0) return "coluna desconhecida: " + nome;
            if (std::find(colunas_.begin(), colunas_.end(), achado) != colunas_.end())
                return "coluna repetida: " + nome;
            colunas_.push_back(achado);
        }
        return {};
    }

    // Fills valores() from a record; returns what is wrong with it, or empty.
    std::string le(const std::vector<std::string>& campos) {
        if (campos.size() != colunas_.size())
            return std::to_string(campos.size()) + " campos; o cabeçalho tem " + std::to_string(colunas_.size());
        for (ValorDeCampo& v : valores_)
            v = {};
        for (std::size_t j = 0; j < campos.size(); ++j) {
            const data::FieldDef& def = defs_[std::size_t(colunas_[j])];
            ValorDeCampo& v = valores_[std::size_t(colunas_[j])];
            v.presente = true;
            v.texto = campos[j];
            if (v.texto.empty()) continue; // a blank field
            switch (def.type) {
            case FieldType::String:
                if (std::string p = ProblemaDoTexto(v.texto, def.name, std::size_t(def.size), pagina_); !p.empty())
                    return p;
                break;
            case FieldType::Float:
                v.numero = LeValor(v.texto);
                if (!v.numero) return def.name + " inválido: " + campos[j] + " (use ponto decimal, ex.: 1234.5)";
                break;
            case FieldType::Date:
                v.data = LeData(v.texto);
                if (!v.data) return def.name + " inválida: " + campos[j] + " (use AAAA-MM-DD)";
                break;
            default:
                return "campo " + def.name + " sem leitura";
            }
        }
        return {};
    }

private:
    std::vector<data::FieldDef> defs_;
    int pagina_;
    std::vector<int> colunas_; // field of each CSV column
    std::vector<ValorDeCampo> valores_;
};

// One pass over the input: `linha` for each sound record, `problema` for each bad one. A
// broken header or CSV syntax ends the pass.
template <class AoLer, class AoFalhar>
void Percorre(const Fonte& fonte, Leitura& leitura, AoLer linha, AoFalhar problema) {
    FdInputBuffer buffer(fonte.inicio());
    std::istream in(&buffer);
    LeitorCsv leitor(in);
    std::vector<std::string> campos;
    try {
        if (!leitor.proximo(campos)) return;
        if (std::string p = leitura.cabecalho(campos); !p.empty()) return problema(1, p);
        while (leitor.proximo(campos)) {
            if (campos.size() == 1 && campos[0].empty()) continue; // a blank line
            if (std::string p = leitura.le(campos); !p.empty())
                problema(leitor.linhaDoRegistro(), p);
            else
                linha();
        }
    } catch (const ErroCsv& e) {
        problema(0, e.what());
    }
}

// Through the dataset, one row at a time: for a register that others have open, or when a few
// rows join many.
void AcrescentaPeloRegistro(data::Dataset& registro, const Fonte& fonte, Leitura& leitura) {
    Percorre(
        fonte, leitura,
        [&] {
            registro.insert();
            for (std::size_t k = 0; k < leitura.valores().size(); ++k) {
                const ValorDeCampo& v = leitura.valores()[k];
                data::Field& campo = registro.field(int(k));
                switch (campo.type()) {
                case FieldType::Float: v.numero ? campo.setAsFloat(*v.numero) : campo.clear(); break;
                case FieldType::Date: campo.setAsDate(v.data); break;
                default: campo.setAsString(v.texto); break;
                }
            }
            registro.post();
        },
        [](std::size_t, const std::string& p) { throw Error("a entrada mudou durante a importação: " + p); });
}

void EscreveTudo(int fd, const char* p, std::size_t n, uint64_t onde) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, off_t(onde));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw Error(data::kWriteFailed);
        p += w;
        n -= std::size_t(w);
        onde += uint64_t(w);
    }
}

// With the table to ourselves: every row written after the last one in large writes, then the
// tags built once from all rows. The index's write section is held throughout, so a run that
// dies half-way leaves the marker that makes the next opening rebuild the tags.
void AcrescentaEmBloco(data::DbfFile& tabela, const std::string& caminhoDoIndice, const Fonte& fonte,
                       Leitura& leitura) {
    auto indice = data::MdxFile::open(caminhoDoIndice, false);
    auto secao = indice->lockForWrite();
    const int pagina = data::codePageOfLanguageDriver(tabela.languageDriver());
    std::vector<const data::DbfFieldDef*> doArquivo;
    for (const data::FieldDef& def : leitura.definicoes())
        doArquivo.push_back(&tabela.fields()[std::size_t(tabela.findField(def.name))]);

    const uint64_t inicio = tabela.headerLength() + uint64_t(tabela.rowCount()) * tabela.rowLength();
    uint64_t onde = inicio;
    std::string bloco, linha(tabela.rowLength(), ' '), bytes;
    const auto descarrega = [&] {
        EscreveTudo(tabela.fd(), bloco.data(), bloco.size(), onde);
        onde += bloco.size();
        bloco.clear();
    };
    try {
        Percorre(
            fonte, leitura,
            [&] {
                linha.assign(tabela.rowLength(), ' ');
                for (std::size_t k = 0; k < doArquivo.size(); ++k) {
                    const ValorDeCampo& v = leitura.valores()[k];
                    const data::DbfFieldDef& f = *doArquivo[k];
                    char* p = &linha[f.offset];
                    if (v.numero)
                        data::putFloat(p, f.length, f.decimals, *v.numero);
                    else if (v.data)
                        data::putDate(p, *v.data);
                    else if (!v.texto.empty() && leitura.definicoes()[k].type == FieldType::String) {
                        toCodePage(pagina, v.texto, bytes);
                        data::putText(p, f.length, bytes);
                    }
                }
                bloco += linha;
                if (bloco.size() >= kBytesPorEscrita) descarrega();
            },
            [](std::size_t, const std::string& p) { throw Error("a entrada mudou durante a importação: " + p); });
        bloco.push_back(0x1A);
        descarrega();
        tabela.rewriteHeader();
    } catch (...) {
        // Back to the rows there were; the tags were not touched yet.
        if (::ftruncate(tabela.fd(), off_t(inicio)) == 0) {
            const char fim = 0x1A;
            (void)!::pwrite(tabela.fd(), &fim, 1, off_t(inicio));
        }
        tabela.rewriteHeader();
        throw;
    }
    ReconstroiEtiquetas(tabela, *indice);
}

} // namespace

int ExecutaImportar(Contexto& contexto) {
    const auto& args = contexto.linha.argumentos;
    if (args.size() > 1) throw ErroDeUso("importar aceita um só ARQUIVO");
    const std::string pasta = PastaExigida(contexto);
    auto registro = data::makeChequesTable();
    registro->setFilePath(ArquivoDaPasta(pasta, ""));

    // The code page the texts must fit: the register's, or the one a new register gets.
    int pagina = data::codePageOfLanguageDriver(data::kDefaultLanguageDriver);
    if (ExisteArquivo(registro->fileName())) {
        registro->open();
        if (registro->readOnly()) throw Error(registro->name() + ": Cannot modify a read-only dataset");
        pagina = registro->codePage();
        registro->close();
    }

    const std::unique_ptr<Fonte> fonte = args.empty() ? std::make_unique<Fonte>(contexto.in)
                                                       : std::make_unique<Fonte>(args.front());
    Leitura leitura(registro->fieldDefs(), pagina);
    std::size_t boas = 0;
    int ruins = 0;
    Percorre(
        *fonte, leitura, [&] { ++boas; },
        [&](std::size_t linha, const std::string& p) {
            if (ruins++ < kProblemasMostrados) {
                if (linha > 0) contexto.err << "linha " << linha << ": ";
                contexto.err << p << '\n';
            }
        });
    if (ruins > 0) {
        if (ruins > kProblemasMostrados) contexto.err << "e mais " << ruins - kProblemasMostrados << " linhas com problemas\n";
        contexto.err << "nada foi importado\n";
        return SaidaInvalida;
    }

    registro = AbreRegistro(pasta); // created when missing
    registro->close();
    Leitura escrita(registro->fieldDefs(), pagina);
    bool emBloco = false;
    if (boas > 0) {
        auto tabela = data::DbfFile::open(registro->fileName());
        // Rebuilding the tags costs a pass over every row: worth it when the new rows are not
        // a small part of the table.
        if (boas * 64 >= tabela->rowCount() && tabela->tryExclusive()) {
            emBloco = true;
            AcrescentaEmBloco(*tabela, registro->indexFileName(), *fonte, escrita);
            tabela->endExclusive();
        }
    }
    if (!emBloco && boas > 0) {
        registro->open();
        AcrescentaPeloRegistro(*registro, *fonte, escrita);
        registro->close();
    }
    contexto.out << "importadas: " << boas << " linhas\n";
    return SaidaOk;
}

} // namespace morvane::cli
