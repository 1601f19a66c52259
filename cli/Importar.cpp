// morvane-cli importar: appends rows from a CSV file to the register. The whole input is
// checked before anything is written, so a bad file leaves the register as it was.
#include "cadastro/Registro.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/FdStream.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "data/FieldText.h"
#include "data/LanguageDriver.h"
#include "data/TableBulkLoad.h"
#include "data/TurnWitness.h"
#include "lib/ArquivoNovo.h"
#include "lib/CodePage.h"
#include "lib/ErroDoSistema.h"
#include "lib/FullIo.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>

namespace morvane::cli {
namespace {

using data::FieldType;

// Problems shown before the rest are only counted.
constexpr int kProblemasMostrados = 50;

// The input, gone over twice (checked, then written): a named regular file as it is; standard input,
// a pipe, a process substitution or a device read once into an unnamed temporary file.
class Fonte {
public:
    explicit Fonte(const std::string& caminho) : fd_(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0)
            throw Error("não foi possível ler " + caminho + ": " + morvane::TextoDoErroDoSistema(errno));
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) return;
        const int entrada = std::exchange(fd_, -1);
        try {
            Temporario();
            std::vector<char> bloco(1 << 16);
            for (;;) {
                const ssize_t n = morvane::readOnce(entrada, bloco.data(), bloco.size());
                if (n < 0)
                    throw Error("não foi possível ler " + caminho + ": " +
                                morvane::TextoDoErroDoSistema(errno));
                if (n == 0) break;
                temporario_->Escreve(std::string_view(bloco.data(), std::size_t(n)));
            }
        } catch (...) {
            ::close(entrada);
            throw;
        }
        ::close(entrada);
    }
    explicit Fonte(std::istream& in) {
        Temporario();
        std::vector<char> bloco(1 << 16);
        while (in.read(bloco.data(), std::streamsize(bloco.size())) || in.gcount() > 0)
            temporario_->Escreve(std::string_view(bloco.data(), std::size_t(in.gcount())));
        if (in.bad()) throw Error("erro ao ler a entrada");
    }
    ~Fonte() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fonte(const Fonte&) = delete;
    Fonte& operator=(const Fonte&) = delete;

    // A fresh pass from the start.
    int inicio() const {
        const int fd = temporario_ ? temporario_->fd() : fd_;
        if (::lseek(fd, 0, SEEK_SET) != 0) throw Error("a entrada não pode ser lida duas vezes");
        return fd;
    }

private:
    // Never put in place: it goes with this object, and with the program however it ends.
    void Temporario() {
        std::error_code semPasta;
        const auto temporarios = std::filesystem::temp_directory_path(semPasta);
        if (semPasta)
            throw Error(std::string("não foi possível criar um arquivo temporário: ") +
                        morvane::TextoDoErroDoSistema(semPasta.value()));
        temporario_ = std::make_unique<ArquivoNovo>((temporarios / "morvane-importar").string());
    }

    int fd_ = -1;
    std::unique_ptr<ArquivoNovo> temporario_;
};

// The value of one field of the register in a CSV record.
struct ValorDeCampo {
    bool presente = false;
    std::string_view texto;
    std::optional<double> numero;
    bool decimal = false; // a number kept digit for digit, as `texto` gives it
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
            return std::to_string(campos.size()) + " campos; o cabeçalho tem " +
                   std::to_string(colunas_.size());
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
                if (std::string p = ProblemaDoTexto(v.texto, def.name, std::size_t(def.size), pagina_);
                    !p.empty())
                    return p;
                break;
            case FieldType::Float:
                // Digit for digit when the digits fit the field: a value another tool stored, listed by
                // "listar", comes back as it was (a double would round a 17-digit value, and its text
                // would then no longer fit).
                {
                    // A number field defined without a width is created 18 wide with 8 decimals.
                    const int largura = def.size > 0 ? def.size : 18;
                    v.decimal = data::decimalToStore(v.texto, largura, def.precision > 0 ? def.precision : 8)
                                    .has_value();
                    if (v.decimal) break;
                    v.numero = LeValor(v.texto); // more decimals than fit: rounded, as typed values are
                    if (v.numero) break;
                    if (data::decimalToStore(v.texto, 1000, 0))
                        return def.name + " não cabe nas " + std::to_string(largura) +
                               " posições do campo: " + campos[j];
                    return def.name + " inválido: " + campos[j] + " (use ponto decimal, ex.: 1234.5)";
                }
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

// After an import's writes: another machine had the writers' turn meanwhile (its locks did not keep
// it out), so rows of both may have met on the same row numbers.
void ConfirmaAVez(const std::function<void()>& confere, const std::string& pasta) {
    try {
        confere();
    } catch (const data::LocksNotShared&) {
        throw Error(cadastro::TravasQueNaoChegam(pasta) +
                    "; as linhas importadas podem não ter ficado todas gravadas: confira.");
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
                case FieldType::Float:
                    if (v.decimal) {
                        if (!campo.setAsDecimalText(v.texto))
                            throw Error("a entrada mudou durante a importação: " + campo.fieldName() +
                                        " não cabe: " + std::string(v.texto));
                    } else {
                        v.numero ? campo.setAsFloat(*v.numero) : campo.clear();
                    }
                    break;
                case FieldType::Date:
                    campo.setAsDate(v.data);
                    break;
                default:
                    campo.setAsString(v.texto);
                    break;
                }
            }
            registro.post();
        },
        [](std::size_t, const std::string& p) { throw Error("a entrada mudou durante a importação: " + p); });
}

// With the table to ourselves: every row written after the last one in large blocks, then the
// tags made once (data/TableBulkLoad.h, and data/BulkAppend.h for what a failure leaves).
void AcrescentaEmBloco(data::TableBulkLoad& carga, const Fonte& fonte, Leitura& leitura) {
    carga.begin();
    try {
        Percorre(
            fonte, leitura,
            [&] {
                for (std::size_t k = 0; k < leitura.valores().size(); ++k) {
                    const ValorDeCampo& v = leitura.valores()[k];
                    const int campo = int(k);
                    if (v.decimal) {
                        if (!carga.setDecimalText(campo, v.texto))
                            throw Error("o campo " + leitura.definicoes()[k].name + " do registro não cabe " +
                                        std::string(v.texto));
                    } else if (v.numero)
                        carga.setFloat(campo, *v.numero);
                    else if (v.data)
                        carga.setDate(campo, *v.data);
                    else if (leitura.definicoes()[k].type == FieldType::String)
                        carga.setText(campo, v.texto);
                }
                carga.add();
            },
            [](std::size_t, const std::string& p) {
                throw Error("a entrada mudou durante a importação: " + p);
            });
    } catch (...) {
        carga.rollback(); // back to the rows there were, before the error is told
        throw;
    }
    carga.commit();
}

} // namespace

int ExecutaImportar(Contexto& contexto) {
    const auto& args = contexto.linha.argumentos;
    if (args.size() > 1) throw ErroDeUso("importar aceita um só ARQUIVO");
    const std::string pasta = PastaExigida(contexto);
    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(ArquivoDaPasta(pasta, ""));

    // The code page the texts must fit: the register's, or the one a new register gets.
    int pagina = data::codePageOfLanguageDriver(data::kDefaultLanguageDriver);
    if (ExisteArquivo(registro->fileName())) {
        // Only looked at: nothing is written before the whole input has been checked.
        registro->setOpenMode(data::OpenMode::ReadOnly);
        registro->open();
        const int doArquivo = data::codePageOfLanguageDriver(registro->languageDriver());
        if (doArquivo == 0 || !isSupported(doArquivo))
            throw Error(registro->name() + ": Cannot modify a read-only dataset");
        pagina = registro->codePage();
        registro->close();
        registro->setOpenMode(data::OpenMode::ReadWrite);
    }

    const std::unique_ptr<Fonte> fonte =
        args.empty() ? std::make_unique<Fonte>(contexto.in) : std::make_unique<Fonte>(args.front());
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
        if (ruins > kProblemasMostrados)
            contexto.err << "e mais " << ruins - kProblemasMostrados << " linhas com problemas\n";
        contexto.err << "nada foi importado\n";
        return SaidaInvalida;
    }

    // A folder found to keep its locks on each machine: nothing more is written into it until
    // reindexar clears the finding there.
    if (!data::TurnWitness::findingAt(registro->witnessFileName()).empty())
        throw Error(cadastro::TravasQueNaoChegam(pasta) + "; nada foi importado.");
    registro = AbreRegistro(pasta); // created when missing
    registro->close();
    Leitura escrita(registro->fieldDefs(), pagina);
    bool emBloco = false;
    if (boas > 0) {
        if (auto carga = data::TableBulkLoad::tryStart(*registro, boas, cadastro::cheques::CMC7)) {
            emBloco = true;
            // The table to ourselves is the writers' turn and more; on a folder whose locks stay on each
            // machine, a recording of another machine meanwhile leaves its witness over ours.
            data::TurnWitness testemunha(registro->witnessFileName());
            testemunha.claim();
            AcrescentaEmBloco(*carga, *fonte, escrita);
            ConfirmaAVez([&] { testemunha.check(); }, pasta);
            carga->end();
        }
    }
    if (!emBloco && boas > 0) {
        registro->open();
        // One turn for the whole input: each row checks it before it is written, and the end after.
        {
            data::Dataset::WriterTurn vez = registro->writerTurn();
            try {
                AcrescentaPeloRegistro(*registro, *fonte, escrita);
            } catch (const data::LocksNotShared&) {
                throw Error(
                    cadastro::TravasQueNaoChegam(pasta) +
                    "; a importação parou antes desta linha: as anteriores ficaram gravadas, confira.");
            }
            ConfirmaAVez([&] { vez.confirm(); }, pasta);
        }
        registro->close();
    }
    contexto.out << "importadas: " << boas << " linhas\n";
    return SaidaOk;
}

Comando ComandoImportar() {
    return {
        "importar",
        "acrescenta ao registro as linhas de um CSV",
        "importar [ARQUIVO.csv]",
        "Acrescenta ao registro da PASTA (criado se não existir) uma linha por registro\n"
        "do CSV (UTF-8) dado, ou da entrada padrão; o ARQUIVO pode ser também um pipe\n"
        "com nome ou uma substituição de processo, como <(zcat f.csv.gz), lidos uma vez.\n"
        "O cabeçalho nomeia as colunas com os\n"
        "nomes dos campos do registro, em qualquer ordem e sem distinguir maiúsculas:\n"
        "  {campos}\n"
        "Campos ausentes ou vazios ficam em branco. Datas AAAA-MM-DD; VALOR com ponto\n"
        "decimal, guardado dígito a dígito quando os dígitos cabem no campo. Nada é\n"
        "conferido além do formato (bandas e dígitos são gravados como vierem) — é o\n"
        "formato que \"listar\" escreve.\n"
        "\n"
        "O arquivo inteiro é conferido antes de gravar: se alguma linha tem problema\n"
        "(texto maior que o campo, caractere que a tabela não guarda, data ou valor\n"
        "inválidos), as linhas com problema são informadas e NADA é gravado.\n"
        "\n"
        "Saída: 0 importado, 1 arquivo recusado, 2 erro de uso, de leitura ou de gravação.\n",
        {},
        &ExecutaImportar,
    };
}

} // namespace morvane::cli
