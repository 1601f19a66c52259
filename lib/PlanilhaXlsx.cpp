#include "lib/PlanilhaXlsx.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace morvane {
namespace {

constexpr std::uint32_t kColunasPorPlanilha = 16384;
constexpr double kLarguraMaxima = 255;     // the widest column a sheet allows
constexpr std::size_t kDigitosExatos = 15; // a double keeps no more

bool SoDigitos(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Numero2(std::string_view t) {
    return (t[0] - '0') * 10 + (t[1] - '0');
}

bool LeNumero(std::string_view t, Celula& celula) {
    std::string_view resto = t;
    if (!resto.empty() && resto.front() == '-') resto.remove_prefix(1);
    const std::size_t ponto = resto.find('.');
    const std::string_view inteira = resto.substr(0, ponto);
    const std::string_view fracao =
        ponto == std::string_view::npos ? std::string_view() : resto.substr(ponto + 1);
    if (!SoDigitos(inteira) || (ponto != std::string_view::npos && !SoDigitos(fracao))) return false;
    // Digits a double would not keep stay a text, so nothing the register holds is silently rounded.
    const std::size_t zeros = std::min(inteira.find_first_not_of('0'), inteira.size());
    if (inteira.size() - zeros + fracao.size() > kDigitosExatos) return false;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), celula.numero);
    if (erro != std::errc() || fim != t.data() + t.size()) return false;
    celula.tipo = Celula::Numero;
    return true;
}

bool LeData(std::string_view t, Celula& celula) {
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return false;
    if (!SoDigitos(t.substr(0, 2)) || !SoDigitos(t.substr(3, 2)) || !SoDigitos(t.substr(6, 4))) return false;
    const int mes = Numero2(t.substr(0, 2));
    const int dia = Numero2(t.substr(3, 2));
    const int ano = Numero2(t.substr(6, 2)) * 100 + Numero2(t.substr(8, 2));
    using namespace std::chrono;
    // Sheets count days from 1900 on; an earlier date stays the text it was.
    if (ano < 1900 || !year_month_day(year(ano), month(mes), day(dia)).ok()) return false;
    celula.tipo = Celula::Data;
    celula.ano = ano;
    celula.mes = mes;
    celula.dia = dia;
    return true;
}

// Characters the clerk sees (UTF-8 continuation bytes do not count).
std::size_t Caracteres(std::string_view t) {
    return std::count_if(t.begin(), t.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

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

// The process's file-creation mask, read without setting it (setting it would race other threads).
mode_t Mascara() {
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(linha.substr(6), nullptr, 8));
    return 022;
}

std::string Motivo(lxw_error erro) {
    return errno != 0 ? std::strerror(errno) : lxw_strerror(erro);
}

} // namespace

Celula LeCelula(std::string_view texto) {
    Celula celula;
    if (texto.empty()) return celula;
    if (texto.front() == '\'') {
        texto.remove_prefix(1);
        if (!texto.empty()) {
            celula.tipo = Celula::Texto;
            celula.texto = texto;
        }
        return celula;
    }
    if (LeNumero(texto, celula) || LeData(texto, celula)) return celula;
    celula.tipo = Celula::Texto;
    celula.texto = texto;
    return celula;
}

struct PlanilhaXlsx::Livro {
    std::string temporario;
    std::string pasta;
    lxw_workbook* livro = nullptr;
    lxw_worksheet* folha = nullptr;
    lxw_format* formatoTexto = nullptr;
    lxw_format* formatoData = nullptr;
    std::vector<std::size_t> larguras; // widest text of each column, in characters
    std::string buffer;
};

PlanilhaXlsx::PlanilhaXlsx(std::string destino, std::function<void(const std::string&)> mostrar)
    : destino_(std::move(destino)), mostrar_(std::move(mostrar)) {}

PlanilhaXlsx::~PlanilhaXlsx() {
    Descarta();
}

void PlanilhaXlsx::AdicionaPasta() {
    Descarta();
    auto l = std::make_unique<Livro>();
    const std::filesystem::path destino(destino_);
    l->pasta = destino.has_parent_path() ? destino.parent_path().string() : std::string(".");
    // Hidden and beside the destination, so the rename that finishes the file never crosses disks.
    std::string modelo = l->pasta + "/." + destino.filename().string() + "-XXXXXX";
    const int fd = mkstemp(modelo.data());
    if (fd < 0) throw Error("Não foi possível criar a planilha em " + l->pasta + ": " + std::strerror(errno));
    // mkstemp makes the file private; the finished workbook gets a new file's usual permissions.
    fchmod(fd, 0666 & ~Mascara());
    ::close(fd);
    l->temporario = modelo;

    lxw_workbook_options opcoes{};
    opcoes.constant_memory = LXW_TRUE;
    opcoes.tmpdir = l->pasta.data(); // the rows wait on the destination's disk, not in a memory /tmp
    l->livro = workbook_new_opt(l->temporario.c_str(), &opcoes);
    if (l->livro) l->folha = workbook_add_worksheet(l->livro, "Planilha1");
    if (!l->livro || !l->folha) {
        if (l->livro) lxw_workbook_free(l->livro);
        unlink(l->temporario.c_str());
        throw Error("Não foi possível criar a planilha em " + l->pasta);
    }
    l->formatoTexto = workbook_add_format(l->livro);
    format_set_num_format(l->formatoTexto, "@");
    l->formatoData = workbook_add_format(l->livro);
    format_set_num_format(l->formatoData, "dd/mm/yyyy");
    livro_ = std::move(l);
}

void PlanilhaXlsx::PoeCelula(std::uint32_t linha, std::uint32_t coluna, std::string_view texto) {
    if (!livro_) throw Error("Nenhuma pasta de trabalho aberta");
    if (linha < 1 || linha > kLinhasPorPlanilha || coluna < 1 || coluna > kColunasPorPlanilha)
        throw Error("A planilha não tem a célula da linha " + std::to_string(linha) + ", coluna " +
                    std::to_string(coluna));
    Livro& l = *livro_;
    const auto r = static_cast<lxw_row_t>(linha - 1);
    const auto c = static_cast<lxw_col_t>(coluna - 1);
    const Celula celula = LeCelula(texto);
    std::size_t largura = 0;
    lxw_error erro = LXW_NO_ERROR;
    switch (celula.tipo) {
    case Celula::Vazia:
        break;
    case Celula::Texto:
        l.buffer.assign(celula.texto);
        erro = worksheet_write_string(l.folha, r, c, l.buffer.c_str(), l.formatoTexto);
        largura = Caracteres(celula.texto);
        break;
    case Celula::Numero:
        erro = worksheet_write_number(l.folha, r, c, celula.numero, nullptr);
        largura = texto.size();
        break;
    case Celula::Data: {
        lxw_datetime data{celula.ano, celula.mes, celula.dia, 0, 0, 0};
        erro = worksheet_write_datetime(l.folha, r, c, &data, l.formatoData);
        largura = 10;
        break;
    }
    }
    if (erro != LXW_NO_ERROR)
        throw Error("Erro ao escrever a célula da linha " + std::to_string(linha) + ", coluna " +
                    std::to_string(coluna) + ": " + lxw_strerror(erro));
    if (l.larguras.size() < coluna) l.larguras.resize(coluna, 0);
    l.larguras[coluna - 1] = std::max(l.larguras[coluna - 1], largura);
}

void PlanilhaXlsx::AjustaColunas() {
    if (!livro_) throw Error("Nenhuma pasta de trabalho aberta");
    Livro& l = *livro_;
    for (std::size_t c = 0; c < l.larguras.size(); ++c) {
        if (l.larguras[c] == 0) continue;
        // Widths count the widths of digits; capitals and the cell's margins need some more.
        const double largura =
            std::min(kLarguraMaxima, std::ceil(static_cast<double>(l.larguras[c]) * 1.15) + 2);
        worksheet_set_column(l.folha, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), largura, nullptr);
    }
}

void PlanilhaXlsx::Termina(const std::string& nome) {
    if (!livro_) throw Error("Nenhuma pasta de trabalho aberta");
    std::unique_ptr<Livro> l = std::move(livro_);
    errno = 0;
    const lxw_error erro = workbook_close(l->livro); // frees the workbook, whatever the outcome
    l->livro = nullptr;
    const int erroAoFechar = errno;
    if (erro != LXW_NO_ERROR) {
        const std::string motivo = Motivo(erro);
        unlink(l->temporario.c_str());
        throw Error("Não foi possível gravar " + nome + ": " + motivo);
    }
    if (!PacoteInteiro(l->temporario)) {
        unlink(l->temporario.c_str());
        const bool doDisco =
            erroAoFechar == ENOSPC || erroAoFechar == EFBIG || erroAoFechar == EDQUOT || erroAoFechar == EIO;
        throw Error("Não foi possível gravar " + nome + ": " +
                    (doDisco ? std::strerror(erroAoFechar) : "o arquivo ficou incompleto (disco cheio?)"));
    }
    // On the disk before it takes the name, so a crash leaves the old file or the whole new one.
    const int fd = ::open(l->temporario.c_str(), O_RDONLY | O_CLOEXEC);
    const bool gravado = fd >= 0 && fsync(fd) == 0;
    const int erroFsync = errno;
    if (fd >= 0) ::close(fd);
    if (!gravado) {
        unlink(l->temporario.c_str());
        throw Error("Não foi possível gravar " + nome + ": " + std::strerror(erroFsync));
    }
    if (rename(l->temporario.c_str(), nome.c_str()) != 0) {
        const int e = errno;
        unlink(l->temporario.c_str());
        throw Error("Não foi possível gravar " + nome + ": " + std::strerror(e));
    }
}

void PlanilhaXlsx::Mostra() {
    Termina(destino_);
    if (mostrar_) mostrar_(destino_);
}

void PlanilhaXlsx::SalvaComo(const std::string& nome) {
    Termina(nome);
}

void PlanilhaXlsx::Fecha() {
    Descarta();
}

void PlanilhaXlsx::Descarta() noexcept {
    if (!livro_) return;
    // Freeing a workbook never closed leaves the rows' temporary file open: closed here.
    if (livro_->folha && livro_->folha->optimize_tmpfile) {
        fclose(livro_->folha->optimize_tmpfile);
        livro_->folha->optimize_tmpfile = nullptr;
    }
    if (livro_->livro) lxw_workbook_free(livro_->livro);
    unlink(livro_->temporario.c_str());
    livro_.reset();
}

} // namespace morvane
