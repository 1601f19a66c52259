#pragma once
// What the central acknowledged of one of this folder's tables, kept beside it: Cheques.central for
// the register, Devolucoes.central for the returns. For each row, the hash of the bytes the central holds for
// it (0: nothing there), and which central and office that is. The register is the queue: a row whose bytes
// hash otherwise is still to be sent. Losing the file loses nothing (the central keeps each row's hash, and
// the file is made again from them); the register itself is never written by the sending.
//
// The file is locked (flock) while one sender works on it, so two senders of the same folder on
// this machine take turns.
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace morvane::central {

inline constexpr const char* kArquivoDoEstado = "Cheques.central";
inline constexpr const char* kArquivoDoEstadoDasDevolucoes = "Devolucoes.central";

class EstadoDoEnvio {
public:
    // Opens (creating it when missing) and locks the file of `pasta`; Error when it cannot be.
    // `soParaLer`: only reads it, neither locked nor created (for a look at what waits): empty when
    // absent.
    // `inteiro`: every row's hash is read at once (for a comparison of every row); otherwise each
    // is read as it is asked for (a send of the new rows reads a few bytes of the file, not all of it).
    // `arquivo`: the file's name in the folder (the register's by default).
    explicit EstadoDoEnvio(const std::string& pasta, bool soParaLer = false, bool inteiro = true,
                           const char* arquivo = kArquivoDoEstado);
    ~EstadoDoEnvio();
    EstadoDoEnvio(const EstadoDoEnvio&) = delete;
    EstadoDoEnvio& operator=(const EstadoDoEnvio&) = delete;

    // Whether the file speaks of that central and that office (else it is to be made again).
    bool valePara(const std::string& central, const std::string& filial) const;
    // Whether the file was read whole (it speaks of some central).
    bool lido() const { return !central_.empty(); }
    // Starts it again for that central and office with the hashes the central holds (row -> hash).
    void recomeca(const std::string& central, const std::string& filial,
                  const std::vector<std::pair<uint32_t, uint64_t>>& hashes);

    uint32_t linhas() const {
        return parcial_ ? linhasNoArquivo_ : uint32_t(hashes_.size());
    } // rows it speaks of
    uint64_t hash(uint32_t recno) const;
    // Rows the central took in one transaction: (row, hash, 0 for a row no longer there).
    void guarda(const std::vector<std::pair<uint32_t, uint64_t>>& aceitas);
    // The register holds `linhas` rows now; the central no longer has the rows past them.
    void corta(uint32_t linhas);

    // The register's size and modification time when it was last read whole and everything it
    // held was acknowledged: a register that still has them has nothing to send.
    struct Assinatura {
        int64_t tamanho = -1, modificadoNs = -1;
        bool operator==(const Assinatura&) const = default;
    };
    Assinatura assinatura() const { return assinatura_; }
    void guardaAssinatura(Assinatura a, std::time_t envio);
    std::time_t ultimoEnvio() const { return ultimoEnvio_; } // 0: never
    static Assinatura AssinaturaDoRegistro(const std::string& pasta);
    // The same of another table of the folder (its file name): of the returns, say.
    static Assinatura AssinaturaDaTabela(const std::string& pasta, const std::string& tabela);

private:
    void le(bool inteiro);
    void gravaCabecalho(bool valido);
    void grava(size_t onde, const void* bytes, size_t n);

    std::string arquivo_;
    int fd_ = -1;
    std::string central_, filial_;
    std::vector<uint64_t> hashes_;
    // Read row by row: the hashes read or written so far, and the rows the file holds.
    bool parcial_ = false;
    uint32_t linhasNoArquivo_ = 0;
    mutable std::map<uint32_t, uint64_t> lidos_;
    Assinatura assinatura_;
    std::time_t ultimoEnvio_ = 0;
};

} // namespace morvane::central
