#include "central/EstadoDoEnvio.h"

#include "cadastro/Tables.h"
#include "lib/ErroDoSistema.h"
#include "lib/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::central {
namespace {

// Layout: a header of kCabecalho bytes, then one little-endian 8-byte hash per row from row 1.
//   0   "MVCENTR1" ("MVCENTR0" while being made again: read as absent)
//   8   the central's identity, 40 bytes, zero-filled
//   48  the office's name, 128 bytes, zero-filled
//   176 the register's size, its modification time (ns), the last send (Unix time): 8 bytes each
constexpr size_t kCabecalho = 256;
constexpr char kMarca[] = "MVCENTR1";
constexpr char kMarcaIncompleta[] = "MVCENTR0";
constexpr size_t kCentral = 8, kFilial = 48, kAssinatura = 176;
constexpr size_t kLargCentral = 40, kLargFilial = 128;

std::string Caminho(const std::string& pasta, const std::string& nome) {
    return pasta.empty() || pasta.back() == '/' ? pasta + nome : pasta + "/" + nome;
}

void Poe64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint64_t Le64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
std::string Texto(const unsigned char* p, size_t n) {
    size_t fim = 0;
    while (fim < n && p[fim])
        ++fim;
    return std::string(reinterpret_cast<const char*>(p), fim);
}

} // namespace

EstadoDoEnvio::EstadoDoEnvio(const std::string& pasta, bool soParaLer, bool inteiro, const char* arquivo)
    : arquivo_(Caminho(pasta, arquivo)) {
    if (soParaLer) {
        fd_ = ::open(arquivo_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ >= 0) le(inteiro);
        return;
    }
    // Never through a link, and never as another thing than a plain file.
    fd_ = ::open(arquivo_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) throw Error("não foi possível abrir " + arquivo_ + ": " + TextoDoErroDoSistema(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw Error(arquivo_ + " não é um arquivo comum: apague-o");
    }
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) break; // a share without flock: the central's own lock still orders senders
    le(inteiro);
}

EstadoDoEnvio::~EstadoDoEnvio() {
    if (fd_ >= 0) ::close(fd_);
}

void EstadoDoEnvio::le(bool inteiro) {
    central_.clear();
    filial_.clear();
    hashes_.clear();
    lidos_.clear();
    parcial_ = false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || size_t(st.st_size) < kCabecalho) return;
    std::vector<unsigned char> tudo(inteiro ? size_t(st.st_size) : kCabecalho);
    size_t lido = 0;
    while (lido < tudo.size()) {
        const ssize_t n = ::pread(fd_, tudo.data() + lido, tudo.size() - lido, off_t(lido));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        lido += size_t(n);
    }
    if (std::memcmp(tudo.data(), kMarca, 8) != 0) return;
    central_ = Texto(&tudo[kCentral], kLargCentral);
    filial_ = Texto(&tudo[kFilial], kLargFilial);
    assinatura_.tamanho = int64_t(Le64(&tudo[kAssinatura]));
    assinatura_.modificadoNs = int64_t(Le64(&tudo[kAssinatura + 8]));
    ultimoEnvio_ = std::time_t(Le64(&tudo[kAssinatura + 16]));
    const size_t linhas = (size_t(st.st_size) - kCabecalho) / 8;
    if (!inteiro) {
        parcial_ = true;
        linhasNoArquivo_ = uint32_t(linhas);
        return;
    }
    hashes_.resize(linhas);
    for (size_t i = 0; i < linhas; ++i)
        hashes_[i] = Le64(&tudo[kCabecalho + 8 * i]);
    // Rows cut off at the end of the file (a send that ended there) are rows the central may not have.
    while (!hashes_.empty() && hashes_.back() == 0)
        hashes_.pop_back();
}

uint64_t EstadoDoEnvio::hash(uint32_t recno) const {
    if (recno < 1 || recno > linhas()) return 0;
    if (!parcial_) return hashes_[recno - 1];
    if (const auto it = lidos_.find(recno); it != lidos_.end()) return it->second;
    unsigned char b[8] = {};
    for (size_t lido = 0; lido < sizeof b;) {
        const ssize_t n =
            ::pread(fd_, b + lido, sizeof b - lido, off_t(kCabecalho + 8 * (size_t(recno) - 1) + lido));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw Error("não foi possível ler " + arquivo_ + ": " +
                        TextoDoErroDoSistema(n < 0 ? errno : EIO));
        lido += size_t(n);
    }
    return lidos_[recno] = Le64(b);
}

bool EstadoDoEnvio::valePara(const std::string& central, const std::string& filial) const {
    // A name longer than the file keeps never matches: the file is then made again each time,
    // which costs a read of the central's hashes but loses nothing.
    return !central_.empty() && central_ == central && filial_ == filial && filial.size() <= kLargFilial;
}

void EstadoDoEnvio::grava(size_t onde, const void* bytes, size_t n) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd_, p, n, off_t(onde));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            throw Error("não foi possível gravar " + arquivo_ + ": " +
                        TextoDoErroDoSistema(w < 0 ? errno : ENOSPC));
        p += w;
        onde += size_t(w);
        n -= size_t(w);
    }
}

void EstadoDoEnvio::gravaCabecalho(bool valido) {
    unsigned char c[kCabecalho] = {};
    std::memcpy(c, valido ? kMarca : kMarcaIncompleta, 8);
    std::memcpy(&c[kCentral], central_.data(), std::min(central_.size(), kLargCentral));
    std::memcpy(&c[kFilial], filial_.data(), std::min(filial_.size(), kLargFilial));
    Poe64(&c[kAssinatura], uint64_t(assinatura_.tamanho));
    Poe64(&c[kAssinatura + 8], uint64_t(assinatura_.modificadoNs));
    Poe64(&c[kAssinatura + 16], uint64_t(ultimoEnvio_));
    grava(0, c, sizeof c);
}

void EstadoDoEnvio::recomeca(const std::string& central, const std::string& filial,
                             const std::vector<std::pair<uint32_t, uint64_t>>& hashes) {
    central_ = central;
    filial_ = filial;
    assinatura_ = {};
    ultimoEnvio_ = 0;
    hashes_.clear();
    lidos_.clear();
    parcial_ = false;
    // Marked incomplete until every hash is in: a file cut short by a crash is then taken as absent.
    gravaCabecalho(false);
    if (::ftruncate(fd_, off_t(kCabecalho)) != 0)
        throw Error("não foi possível gravar " + arquivo_ + ": " + TextoDoErroDoSistema(errno));
    for (const auto& [recno, h] : hashes)
        if (recno >= 1) {
            if (hashes_.size() < recno) hashes_.resize(recno, 0);
            hashes_[recno - 1] = h;
        }
    std::vector<unsigned char> bytes(hashes_.size() * 8);
    for (size_t i = 0; i < hashes_.size(); ++i)
        Poe64(&bytes[8 * i], hashes_[i]);
    if (!bytes.empty()) grava(kCabecalho, bytes.data(), bytes.size());
    ::fdatasync(fd_);
    gravaCabecalho(true);
}

void EstadoDoEnvio::guarda(const std::vector<std::pair<uint32_t, uint64_t>>& aceitas) {
    for (const auto& [recno, h] : aceitas) {
        if (recno < 1) continue;
        if (parcial_) {
            // Past the end of the file the rows between read as zero (nothing at the central).
            unsigned char b[8];
            Poe64(b, h);
            grava(kCabecalho + 8 * (size_t(recno) - 1), b, 8);
            lidos_[recno] = h;
            linhasNoArquivo_ = std::max(linhasNoArquivo_, recno);
            continue;
        }
        if (hashes_.size() < recno) {
            // Rows between the end and this one are rows the central has nothing of.
            const size_t de = hashes_.size();
            hashes_.resize(recno, 0);
            std::vector<unsigned char> zeros((recno - 1 - de) * 8, 0);
            if (!zeros.empty()) grava(kCabecalho + 8 * de, zeros.data(), zeros.size());
        }
        hashes_[recno - 1] = h;
        unsigned char b[8];
        Poe64(b, h);
        grava(kCabecalho + 8 * (size_t(recno) - 1), b, 8);
    }
}

void EstadoDoEnvio::corta(uint32_t linhas) {
    if (linhas >= this->linhas()) return;
    if (parcial_) {
        linhasNoArquivo_ = linhas;
        lidos_.erase(lidos_.upper_bound(linhas), lidos_.end());
    } else {
        hashes_.resize(linhas);
    }
    if (::ftruncate(fd_, off_t(kCabecalho + 8 * size_t(linhas))) != 0)
        throw Error("não foi possível gravar " + arquivo_ + ": " + TextoDoErroDoSistema(errno));
}

void EstadoDoEnvio::guardaAssinatura(Assinatura a, std::time_t envio) {
    assinatura_ = a;
    ultimoEnvio_ = envio;
    ::fdatasync(fd_);
    gravaCabecalho(true);
}

EstadoDoEnvio::Assinatura EstadoDoEnvio::AssinaturaDoRegistro(const std::string& pasta) {
    return AssinaturaDaTabela(pasta, cadastro::cheques::kTableName);
}

EstadoDoEnvio::Assinatura EstadoDoEnvio::AssinaturaDaTabela(const std::string& pasta,
                                                            const std::string& tabela) {
    struct stat st {};
    if (::stat(Caminho(pasta, tabela).c_str(), &st) != 0) return {};
    return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace morvane::central
