#include "lib/PlanilhaXlsx.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "lib/ArquivoNovo.h"
#include "lib/ErroDoSistema.h"
#include "lib/Errors.h"

namespace morvane {
namespace {

constexpr std::uint32_t kColunasPorPlanilha = 16384;
constexpr double kLarguraMaxima = 255; // the widest column a sheet allows

// Characters the clerk sees (UTF-8 continuation bytes do not count).
std::size_t Caracteres(std::string_view t) {
    return std::count_if(t.begin(), t.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

bool Hexa(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// "_xHHHH_" (x in either case, as some readers take it so): what a sheet reads as one character.
bool PareceEscape(std::string_view t, std::size_t i) {
    return i + 7 <= t.size() && t[i] == '_' && (t[i + 1] == 'x' || t[i + 1] == 'X') && Hexa(t[i + 2]) &&
           Hexa(t[i + 3]) && Hexa(t[i + 4]) && Hexa(t[i + 5]) && t[i + 6] == '_';
}

// A cell's text as the sheet format carries it: a control character (NUL too) has no place in the
// file's XML and goes as "_xHHHH_", which the sheet reads back as that character; the underscore of
// a text that already looks like such an escape goes as "_x005F_", so the text reads back as it was.
// Tab and line feed are XML's own and go as they are.
void EscapaTexto(std::string_view t, std::string& saida) {
    const bool comum = std::none_of(t.begin(), t.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '_'; });
    if (comum) { // nearly every text: nothing to look at twice
        saida.assign(t);
        return;
    }
    saida.clear();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || (c == '_' && PareceEscape(t, i))) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "_x%04X_", c);
            saida += escape;
        } else {
            saida += static_cast<char>(c);
        }
    }
}

// Sheets count days from 1 January 1900 and hold a 29 February 1900 that never was; one reader counts
// that day and another does not, so they show the dates before 1 March 1900 one day apart. Those, and
// any earlier date, go as the text the column shows ("dd/mm/aaaa").
bool DataComoTexto(const std::chrono::year_month_day& d) {
    return d < std::chrono::year(1900) / 3 / 1;
}

std::string DiaPrimeiro(const std::chrono::year_month_day& d) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%02u/%02u/%04d", static_cast<unsigned>(d.day()),
                  static_cast<unsigned>(d.month()), static_cast<int>(d.year()));
    return texto;
}

// The cell reference the sheet's XML names a cell by: "J2".
std::string Referencia(std::uint32_t linha, std::uint32_t coluna) {
    std::string letras;
    for (std::uint32_t c = coluna; c > 0; c = (c - 1) / 26)
        letras.insert(letras.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letras + std::to_string(linha);
}

// The library writes a number with 16 significant digits ("99999999999.99001" for 99999999999.99),
// which is not the shortest text of the number and for some numbers not even the same number. Its rows
// pass through this stream on their way to the library's temporary file, and the text of each number
// that needs it is replaced by the shortest that reads back as the same number.
class NumerosExatos {
public:
    // The rows' temporary file; from now on the library writes and reads it through the stream this
    // gives (null when the stream cannot be made: the library's own texts are kept).
    // A failure to write or read the file is kept in `erro` (an errno): the library would not tell.
    // `fechado` turns true once the stream is closed, by the library or by us.
    static FILE* Sobre(FILE* real, int* erro, bool* fechado, NumerosExatos*& filtro) {
        auto* f = new NumerosExatos(real, erro, fechado);
        cookie_io_functions_t funcoes{&Le, &Escreve, &Posiciona, &Fecha};
        FILE* stream = fopencookie(f, "w+", funcoes);
        if (!stream) {
            delete f;
            return nullptr;
        }
        filtro = f;
        return stream;
    }

    // The cell at (linha, coluna) holds `numero`.
    void Numero(std::uint32_t linha, std::uint32_t coluna, double numero) {
        char dezesseis[40];
        std::snprintf(dezesseis, sizeof dezesseis, "%.16G", numero);
        std::string curto = TextoDoNumero(numero);
        if (!curto.empty() && curto != dezesseis) trocas_[Referencia(linha, coluna)] = std::move(curto);
    }

private:
    NumerosExatos(FILE* real, int* erro, bool* fechado) : real_(real), erro_(erro), fechado_(fechado) {}

    bool Falha() {
        if (*erro_ == 0) *erro_ = errno != 0 ? errno : EIO;
        return false;
    }

    static ssize_t Le(void* c, char* buffer, size_t n) {
        auto* f = static_cast<NumerosExatos*>(c);
        const size_t lidos = fread(buffer, 1, n, f->real_);
        if (lidos == 0 && ferror(f->real_)) {
            f->Falha();
            return -1;
        }
        return static_cast<ssize_t>(lidos);
    }
    static ssize_t Escreve(void* c, const char* buffer, size_t n) {
        auto* f = static_cast<NumerosExatos*>(c);
        // No number waiting for its text: nothing in these bytes is to be changed. (A number's cell
        // is written by the library only after it was told here, so it never starts in bytes that
        // went through this way.)
        if (f->trocas_.empty() && f->pendente_.empty()) {
            if (fwrite(buffer, 1, n, f->real_) == n) return static_cast<ssize_t>(n);
            f->Falha();
            return 0;
        }
        f->pendente_.append(buffer, n);
        return f->Passa(false) ? static_cast<ssize_t>(n) : 0;
    }
    static int Posiciona(void* c, off64_t* posicao, int de) {
        auto* f = static_cast<NumerosExatos*>(c);
        if (!f->Passa(true) || fflush(f->real_) != 0 || fseeko(f->real_, *posicao, de) != 0) {
            f->Falha();
            return -1;
        }
        *posicao = ftello(f->real_);
        return 0;
    }
    static int Fecha(void* c) {
        auto* f = static_cast<NumerosExatos*>(c);
        const bool passou = f->Passa(true);
        const bool fechou = fclose(f->real_) == 0 || f->Falha();
        *f->fechado_ = true;
        delete f;
        return passou && fechou ? 0 : -1;
    }

    // Hands the complete cells held so far (all of it at the end) to the file, numbers mended.
    bool Passa(bool tudo) {
        std::size_t fim = pendente_.size();
        if (!tudo) {
            const std::size_t ultima = pendente_.rfind("</c>");
            if (ultima == std::string::npos) return true;
            fim = ultima + 4;
        }
        const std::string_view xml(pendente_.data(), fim);
        std::size_t feito = 0;
        bool ok = true;
        const auto escreve = [&](std::string_view t) {
            ok = ok && fwrite(t.data(), 1, t.size(), real_) == t.size();
        };
        for (std::size_t c = 0; !trocas_.empty() && (c = xml.find("<c r=\"", c)) != std::string_view::npos;) {
            const std::size_t refInicio = c + 6, refFim = xml.find('"', refInicio);
            const std::size_t fimDaCelula = xml.find("</c>", refInicio);
            if (refFim == std::string_view::npos || fimDaCelula == std::string_view::npos) break;
            c = fimDaCelula;
            const std::size_t v = xml.find("<v>", refFim);
            if (v == std::string_view::npos || v > fimDaCelula) continue;
            const auto troca = trocas_.find(std::string(xml.substr(refInicio, refFim - refInicio)));
            if (troca == trocas_.end()) continue;
            const std::size_t vFim = xml.find("</v>", v);
            escreve(xml.substr(feito, v + 3 - feito));
            escreve(troca->second);
            feito = vFim;
            trocas_.erase(troca);
        }
        escreve(xml.substr(feito));
        pendente_.erase(0, fim);
        return ok || Falha();
    }

    FILE* real_;
    int* erro_;
    bool* fechado_;
    std::string pendente_;
    std::unordered_map<std::string, std::string> trocas_; // reference -> the number's shortest text
};

std::uint32_t Le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One part of the package holds what its header promises, and its XML is closed: the start of the
// root element's name, and how the text ends.
bool ParteInteira(const unsigned char* dados, std::size_t tamanho, std::uint32_t metodo, std::uint32_t crc,
                  std::uint32_t descomprimido, bool xml) {
    std::string inicio, fim;
    uLong crcLido = crc32(0, nullptr, 0);
    std::size_t total = 0;
    const auto recebe = [&](const unsigned char* p, std::size_t n) {
        crcLido = crc32(crcLido, p, static_cast<uInt>(n));
        total += n;
        if (inicio.size() < 256)
            inicio.append(reinterpret_cast<const char*>(p), std::min<std::size_t>(n, 256));
        fim.append(reinterpret_cast<const char*>(p), n);
        if (fim.size() > 64) fim.erase(0, fim.size() - 64);
    };
    if (metodo == 0) {
        recebe(dados, tamanho);
    } else if (metodo == Z_DEFLATED) {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        unsigned char saida[1 << 16];
        z.next_in = const_cast<unsigned char*>(dados);
        z.avail_in = static_cast<uInt>(tamanho);
        int r = Z_OK;
        while (r == Z_OK) {
            z.next_out = saida;
            z.avail_out = sizeof saida;
            r = inflate(&z, Z_NO_FLUSH);
            recebe(saida, sizeof saida - z.avail_out);
        }
        inflateEnd(&z);
        if (r != Z_STREAM_END) return false;
    } else {
        return false;
    }
    if (crcLido != crc || total != descomprimido) return false;
    if (!xml) return true;
    // The root element is the first one that is not the declaration.
    std::size_t abre = inicio.find('<');
    if (abre != std::string::npos && inicio.compare(abre, 2, "<?") == 0) abre = inicio.find('<', abre + 1);
    if (abre == std::string::npos) return false;
    const std::size_t nomeFim = inicio.find_first_of(" />\r\n\t", abre + 1);
    if (nomeFim == std::string::npos) return false;
    const std::string fecha = "</" + inicio.substr(abre + 1, nomeFim - abre - 1) + ">";
    while (!fim.empty() && std::isspace(static_cast<unsigned char>(fim.back())))
        fim.pop_back();
    return fim.size() >= fecha.size() && fim.compare(fim.size() - fecha.size(), fecha.size(), fecha) == 0;
}

// The library does not check its writes into the files it assembles the package from: on a full disk
// it makes a well-formed zip of cut parts and reports success. So the finished file is read back,
// every part inflated and checked against its size and CRC, and every XML part for its closing tag.
bool PacoteInteiro(const std::string& arquivo) {
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 22) {
        ::close(fd);
        return false;
    }
    const auto tamanho = static_cast<std::size_t>(st.st_size);
    void* mapa = mmap(nullptr, tamanho, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapa == MAP_FAILED) return false;
    const auto* z = static_cast<const unsigned char*>(mapa);
    bool inteiro = false;
    // The end-of-directory record is the last 22 bytes (the library writes no zip comment).
    const unsigned char* fimDir = z + tamanho - 22;
    if (Le32(fimDir) == 0x06054b50) {
        const std::uint32_t partes = Le16(fimDir + 10);
        const std::size_t dirTamanho = Le32(fimDir + 12), dirInicio = Le32(fimDir + 16);
        std::size_t p = dirInicio;
        inteiro = dirInicio + dirTamanho <= tamanho - 22 && partes > 0;
        for (std::uint32_t i = 0; inteiro && i < partes; ++i) {
            if (p + 46 > dirInicio + dirTamanho || Le32(z + p) != 0x02014b50) {
                inteiro = false;
                break;
            }
            const std::uint32_t metodo = Le16(z + p + 10), crc = Le32(z + p + 16);
            const std::size_t comprimido = Le32(z + p + 20);
            const std::uint32_t descomprimido = Le32(z + p + 24);
            const std::size_t n = Le16(z + p + 28), extra = Le16(z + p + 30), comentario = Le16(z + p + 32);
            const std::size_t local = Le32(z + p + 42);
            const std::string nome(reinterpret_cast<const char*>(z + p + 46), std::min(n, tamanho - p - 46));
            p += 46 + n + extra + comentario;
            if (local + 30 > tamanho || Le32(z + local) != 0x04034b50) {
                inteiro = false;
                break;
            }
            const std::size_t dados = local + 30 + Le16(z + local + 26) + Le16(z + local + 28);
            const bool xml = nome.ends_with(".xml") || nome.ends_with(".rels");
            inteiro = dados + comprimido <= tamanho &&
                      ParteInteira(z + dados, comprimido, metodo, crc, descomprimido, xml);
        }
    }
    munmap(mapa, tamanho);
    return inteiro;
}

// The library writes its own diagnostics to the standard error (several lines naming its source files
// and the file descriptor it was given) and then returns the error, which is told in one line of ours:
// while one of these lives, those lines go nowhere.
class SemDiagnosticosDaBiblioteca {
public:
    SemDiagnosticosDaBiblioteca() {
        std::fflush(stderr);
        const int nulo = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nulo < 0) return;
        salvo_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (salvo_ >= 0) ::dup2(nulo, STDERR_FILENO);
        ::close(nulo);
    }
    ~SemDiagnosticosDaBiblioteca() {
        if (salvo_ < 0) return;
        std::fflush(stderr);
        ::dup2(salvo_, STDERR_FILENO);
        ::close(salvo_);
    }
    SemDiagnosticosDaBiblioteca(const SemDiagnosticosDaBiblioteca&) = delete;
    SemDiagnosticosDaBiblioteca& operator=(const SemDiagnosticosDaBiblioteca&) = delete;

private:
    int salvo_ = -1;
};

std::string Motivo(lxw_error erro) {
    return errno != 0 ? TextoDoErroDoSistema(errno) : lxw_strerror(erro);
}

} // namespace

struct PlanilhaXlsx::Livro {
    explicit Livro(const std::string& destino) : arquivo(destino) {}
    ~Livro() {
        // Freeing a workbook never closed leaves the rows' temporary file open: closed here.
        if (folha && folha->optimize_tmpfile && !linhasFechadas) {
            fclose(folha->optimize_tmpfile);
            folha->optimize_tmpfile = nullptr;
        }
        if (livro) lxw_workbook_free(livro);
    }

    ArquivoNovo arquivo;
    lxw_workbook* livro = nullptr;
    lxw_worksheet* folha = nullptr;
    lxw_format* formatoTexto = nullptr;
    lxw_format* formatoData = nullptr;
    std::map<int, lxw_format*> formatosDeNumero; // by decimals shown; the workbook owns them
    NumerosExatos* numeros = nullptr;            // owned by the rows' stream
    FILE* linhas = nullptr;                      // the rows' stream through NumerosExatos, when there is one
    bool linhasFechadas = false;                 // closed by the library or by us
    int erroDasLinhas = 0;                       // how writing or reading the rows failed
    std::uint32_t proxima = 1;                   // the sheet's row the next Linha takes
    std::vector<std::size_t> larguras;           // widest text of each column, in characters
    std::string buffer;
};

namespace {

// A number shown with `casas` decimals and thousands separators ("#,##0.00"), which the spreadsheet
// program shows in the reader's own separators; the cell keeps the whole number.
std::string FormatoComCasas(int casas) {
    return casas > 0 ? "#,##0." + std::string(static_cast<std::size_t>(casas), '0') : "#,##0";
}

// The characters the number shows with in that format.
std::size_t CaracteresComCasas(double numero, int casas) {
    const double inteiro = std::floor(std::fabs(numero));
    const std::size_t digitos = inteiro < 1 ? 1 : static_cast<std::size_t>(std::log10(inteiro)) + 1;
    return (numero < 0 ? 1 : 0) + digitos + (digitos - 1) / 3 +
           (casas > 0 ? static_cast<std::size_t>(casas) + 1 : 0);
}

} // namespace

PlanilhaXlsx::PlanilhaXlsx(std::string destino) : EscritorDeLinhas(destino) {
    auto l = std::make_unique<Livro>(destino);
    lxw_workbook_options opcoes{};
    opcoes.constant_memory = LXW_TRUE;
    // The rows wait on the destination's disk, not in a memory /tmp.
    opcoes.tmpdir = const_cast<char*>(l->arquivo.pasta().c_str());
    {
        SemDiagnosticosDaBiblioteca silencio;
        l->livro = workbook_new_opt(l->arquivo.caminho().c_str(), &opcoes);
        if (l->livro) l->folha = workbook_add_worksheet(l->livro, "Planilha1");
    }
    if (!l->livro || !l->folha) throw Error("Não foi possível criar a planilha em " + l->arquivo.pasta());
    if (l->folha->optimize_tmpfile && l->folha->file == l->folha->optimize_tmpfile) {
        if (FILE* filtrado = NumerosExatos::Sobre(l->folha->optimize_tmpfile, &l->erroDasLinhas,
                                                  &l->linhasFechadas, l->numeros))
            l->folha->file = l->folha->optimize_tmpfile = l->linhas = filtrado;
    }
    l->formatoTexto = workbook_add_format(l->livro);
    format_set_num_format(l->formatoTexto, "@");
    l->formatoData = workbook_add_format(l->livro);
    format_set_num_format(l->formatoData, "dd/mm/yyyy");
    livro_ = std::move(l);
}

PlanilhaXlsx::~PlanilhaXlsx() = default;

lxw_format* PlanilhaXlsx::FormatoDeNumero(int casas) {
    if (casas < 0) return nullptr; // the sheet's general format
    lxw_format*& formato = livro_->formatosDeNumero[casas];
    if (!formato) {
        formato = workbook_add_format(livro_->livro);
        format_set_num_format(formato, FormatoComCasas(casas).c_str());
    }
    return formato;
}

std::uint32_t PlanilhaXlsx::LinhasQueCabem() const {
    return kLinhasPorPlanilha - 1;
}

void PlanilhaXlsx::Cabecalho(const std::vector<std::string>& nomes) {
    std::vector<Celula> celulas;
    for (const std::string& nome : nomes)
        celulas.push_back(Celula::DeTexto(nome));
    Linha(celulas);
}

void PlanilhaXlsx::Linha(const std::vector<Celula>& celulas) {
    if (!livro_) throw Error("O arquivo " + destino() + " já foi gravado");
    Livro& l = *livro_;
    if (l.proxima > kLinhasPorPlanilha)
        throw Error("A planilha não tem a linha " + std::to_string(l.proxima) + ": comporta " +
                    std::to_string(kLinhasPorPlanilha));
    if (celulas.size() > kColunasPorPlanilha)
        throw Error("A planilha não tem a coluna " + std::to_string(celulas.size()));
    if (l.larguras.size() < celulas.size()) l.larguras.resize(celulas.size(), 0);
    const auto r = static_cast<lxw_row_t>(l.proxima - 1);
    for (std::size_t i = 0; i < celulas.size(); ++i) {
        const Celula& celula = celulas[i];
        const auto c = static_cast<lxw_col_t>(i);
        std::size_t largura = 0;
        lxw_error erro = LXW_NO_ERROR;
        switch (celula.tipo) {
        case Celula::Vazia:
            break;
        case Celula::Texto:
            if (celula.texto.empty()) break; // an empty cell
            EscapaTexto(celula.texto, l.buffer);
            erro = worksheet_write_string(l.folha, r, c, l.buffer.c_str(), l.formatoTexto);
            largura = Caracteres(celula.texto);
            break;
        case Celula::Numero: {
            if (!std::isfinite(celula.numero)) {
                erro = worksheet_write_string(l.folha, r, c, std::to_string(celula.numero).c_str(),
                                              l.formatoTexto);
                break;
            }
            const int casas = std::min(celula.casas, 15);
            erro = worksheet_write_number(l.folha, r, c, celula.numero, FormatoDeNumero(casas));
            if (erro == LXW_NO_ERROR && l.numeros)
                l.numeros->Numero(l.proxima, static_cast<std::uint32_t>(i + 1), celula.numero);
            largura =
                casas >= 0 ? CaracteresComCasas(celula.numero, casas) : TextoDoNumero(celula.numero).size();
            break;
        }
        case Celula::Data:
            if (!celula.data.ok()) break;
            if (DataComoTexto(celula.data)) {
                erro =
                    worksheet_write_string(l.folha, r, c, DiaPrimeiro(celula.data).c_str(), l.formatoTexto);
            } else {
                lxw_datetime data{static_cast<int>(celula.data.year()),
                                  static_cast<int>(static_cast<unsigned>(celula.data.month())),
                                  static_cast<int>(static_cast<unsigned>(celula.data.day())),
                                  0,
                                  0,
                                  0};
                erro = worksheet_write_datetime(l.folha, r, c, &data, l.formatoData);
            }
            largura = 10;
            break;
        }
        if (erro != LXW_NO_ERROR)
            throw Error("Erro ao escrever a célula da linha " + std::to_string(l.proxima) + ", coluna " +
                        std::to_string(i + 1) + ": " + lxw_strerror(erro));
        l.larguras[i] = std::max(l.larguras[i], largura);
    }
    ++l.proxima;
}

void PlanilhaXlsx::AjustaColunas() {
    Livro& l = *livro_;
    for (std::size_t c = 0; c < l.larguras.size(); ++c) {
        if (l.larguras[c] == 0) continue;
        // Widths count the widths of digits; capitals and the cell's margins need some more.
        const double largura =
            std::min(kLarguraMaxima, std::ceil(static_cast<double>(l.larguras[c]) * 1.15) + 2);
        worksheet_set_column(l.folha, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), largura, nullptr);
    }
}

void PlanilhaXlsx::Termina() {
    if (!livro_) throw Error("O arquivo " + destino() + " já foi gravado");
    AjustaColunas();
    std::unique_ptr<Livro> l = std::move(livro_);
    const std::string& nome = destino();
    errno = 0;
    lxw_error erro;
    int erroAoFechar;
    {
        SemDiagnosticosDaBiblioteca silencio;
        erro = workbook_close(l->livro); // frees the workbook, whatever the outcome
        erroAoFechar = errno;
    }
    l->livro = nullptr;
    l->folha = nullptr;
    // On some failures (a full disk) the library returns without closing the rows' stream.
    if (l->linhas && !l->linhasFechadas) fclose(l->linhas);
    l->linhasFechadas = true;
    errno = erroAoFechar;
    if (erro != LXW_NO_ERROR) throw Error("Não foi possível gravar " + nome + ": " + Motivo(erro));
    if (l->erroDasLinhas != 0) FalhaAoGravar(nome, l->erroDasLinhas);
    if (!PacoteInteiro(l->arquivo.caminho())) {
        const bool doDisco =
            erroAoFechar == ENOSPC || erroAoFechar == EFBIG || erroAoFechar == EDQUOT || erroAoFechar == EIO;
        if (doDisco) FalhaAoGravar(nome, erroAoFechar);
        throw Error("Não foi possível gravar " + nome + ": o arquivo ficou incompleto (disco cheio?)");
    }
    l->arquivo.PoeNoLugar();
}

} // namespace morvane
