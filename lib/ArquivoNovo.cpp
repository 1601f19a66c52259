#include "lib/ArquivoNovo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "lib/ErroDoSistema.h"
#include "lib/Errors.h"
#include "lib/FullIo.h"
#include "lib/RemoveOnSignal.h"

namespace morvane {
namespace {

std::atomic<bool> sempreComNome{false};

// The process's file-creation mask, read without setting it (setting it would race other threads).
mode_t Mascara() {
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(linha.substr(6), nullptr, 8));
    return 022;
}

// The temporary name beside the destination: hidden, named after it, and still a legal name (255
// bytes) when the destination's is: the name is shortened, never in the middle of a character.
std::string NomeTemporario(const std::string& pasta, const std::string& nome, std::string_view sufixo) {
    constexpr std::size_t kMaiorNome = 255;
    std::size_t cabe = std::min(nome.size(), kMaiorNome - 1 - sufixo.size());
    while (cabe > 0 && cabe < nome.size() && (static_cast<unsigned char>(nome[cabe]) & 0xC0) == 0x80)
        --cabe;
    return pasta + "/." + nome.substr(0, cabe) + std::string(sufixo);
}

std::string SufixoAleatorio() {
    static constexpr char kLetras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 gerador{std::random_device{}()};
    std::string sufixo = "-";
    for (int i = 0; i < 6; ++i)
        sufixo += kLetras[gerador() % (sizeof kLetras - 1)];
    return sufixo;
}

// A destination that names a folder, or ends as one does: no file can take that name.
bool NomeDePasta(const std::string& destino) {
    if (destino.empty() || destino.back() == '/') return true;
    const std::string nome = std::filesystem::path(destino).filename().string();
    if (nome == "." || nome == "..") return true;
    struct stat st {};
    return ::stat(destino.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void FalhaAoGravar(const std::string& destino, int erro) {
    throw Error("Não foi possível gravar " + destino + ": " + TextoDoErroDoSistema(erro));
}

struct ArquivoNovo::Estado {
    int fd = -1;
    std::string temporario; // the hidden name, while the file has one
    std::string caminho;    // the hidden name or the unnamed file's path
    std::string pasta;
    std::string nome; // the destination's own name, without its folder
    RemoveOnSignal guarda;

    ~Estado() {
        if (fd >= 0) ::close(fd);
        if (!temporario.empty()) ::unlink(temporario.c_str());
    }

    void AbreSemNome() {
        fd = ::open(pasta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) return;
        caminho = "/proc/self/fd/" + std::to_string(fd);
        if (::access(caminho.c_str(), W_OK) == 0) return;
        ::close(fd); // no /proc: the file could not be opened by a name
        fd = -1;
    }

    void AbreComNome(const std::string& destino) {
        std::string modelo = NomeTemporario(pasta, nome, "-XXXXXX");
        RemoveOnSignal::Hold semSinais;
        fd = ::mkostemp(modelo.data(), O_CLOEXEC);
        if (fd < 0) FalhaAoGravar(destino, errno);
        guarda.Guard(modelo);
        temporario = caminho = modelo;
    }

    // The finished file takes `destino`, replacing whatever had it in one step.
    void DaONome(const std::string& destino) {
        if (temporario.empty()) {
            // Linked under a hidden name first: a link cannot replace an existing file, a rename can.
            for (int tentativa = 0;; ++tentativa) {
                const std::string oculto = NomeTemporario(pasta, nome, SufixoAleatorio());
                RemoveOnSignal::Hold semSinais;
                if (::linkat(AT_FDCWD, caminho.c_str(), AT_FDCWD, oculto.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    guarda.Guard(oculto);
                    temporario = oculto;
                    break;
                }
                const int erro = errno;
                if (erro != EEXIST || tentativa == 100) FalhaAoGravar(destino, erro);
            }
        }
        if (::rename(temporario.c_str(), destino.c_str()) != 0) FalhaAoGravar(destino, errno);
        temporario.clear();
        guarda.Release();
    }
};

ArquivoNovo::ArquivoNovo(std::string destino) : destino_(std::move(destino)) {
    if (NomeDePasta(destino_)) FalhaAoGravar(destino_, EISDIR);
    auto e = std::make_unique<Estado>();
    const std::filesystem::path caminho(destino_);
    // Beside the destination, so the rename that finishes the file never crosses disks.
    e->pasta = caminho.has_parent_path() ? caminho.parent_path().string() : std::string(".");
    e->nome = caminho.filename().string();
    if (!sempreComNome) e->AbreSemNome();
    if (e->fd < 0) e->AbreComNome(destino_);
    estado_ = std::move(e);
}

ArquivoNovo::~ArquivoNovo() = default;

int ArquivoNovo::fd() const {
    return estado_->fd;
}

const std::string& ArquivoNovo::caminho() const {
    return estado_->caminho;
}

const std::string& ArquivoNovo::pasta() const {
    return estado_->pasta;
}

void ArquivoNovo::Escreve(std::string_view bytes) {
    if (!writeFull(estado_->fd, bytes.data(), bytes.size())) FalhaAoGravar(destino_, errno);
}

void ArquivoNovo::SempreComNome(bool sim) {
    sempreComNome = sim;
}

void ArquivoNovo::PoeNoLugar() {
    // A file that replaces another keeps its permissions (the register holds names and accounts: a
    // private file stays private); a new one gets a new file's usual permissions.
    struct stat antigo {};
    const mode_t modo = ::stat(destino_.c_str(), &antigo) == 0 && S_ISREG(antigo.st_mode)
                            ? antigo.st_mode & 0777
                            : 0666 & ~Mascara();
    // On the disk before it takes the name, so a crash leaves the old file or the whole new one.
    if (::fchmod(estado_->fd, modo) != 0 || ::fsync(estado_->fd) != 0) FalhaAoGravar(destino_, errno);
    estado_->DaONome(destino_);
}

void GravaInteiro(const std::string& destino, std::string_view bytes) {
    ArquivoNovo arquivo(destino);
    arquivo.Escreve(bytes);
    arquivo.PoeNoLugar();
}

} // namespace morvane
