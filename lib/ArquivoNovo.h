#pragma once
// A file written beside its destination and put in the destination's place only when complete.
//
// It is written without a name (O_TMPFILE) or, where the file system cannot do that, under a hidden
// name removed on failure and on SIGTERM, SIGHUP and SIGINT: a failure, a writing that is abandoned or
// a killed program leaves no file behind. It takes the destination's name in one step, replacing
// whatever had it, and a file it replaces keeps its permissions.
#include <memory>
#include <string>
#include <string_view>

namespace morvane {

class ArquivoNovo {
public:
    // Refuses (Error, with the system's reason) a destination that names a folder or whose folder
    // cannot take the file.
    explicit ArquivoNovo(std::string destino);
    ~ArquivoNovo(); // not yet in place: the file goes
    ArquivoNovo(const ArquivoNovo&) = delete;
    ArquivoNovo& operator=(const ArquivoNovo&) = delete;

    int fd() const;
    // A name the file can be opened by meanwhile (for a library that wants a name, not a descriptor).
    const std::string& caminho() const;
    // The destination's folder (where a library may keep its own temporary files).
    const std::string& pasta() const;
    const std::string& destino() const { return destino_; }

    // The bytes at the end of what is written so far, all of them; a refusal throws Error as
    // PoeNoLugar does.
    void Escreve(std::string_view bytes);

    // On the disk (fsync), then in the destination's place. Throws Error ("Não foi possível gravar
    // <destino>: <reason>"); the file is then left out, and nothing else changes.
    void PoeNoLugar();

    // The hidden temporary name even where the file system can do without one (what a file system
    // without unnamed files gets), so that way can be tried anywhere.
    static void SempreComNome(bool sim);

private:
    struct Estado;
    std::string destino_;
    std::unique_ptr<Estado> estado_;
};

// A file whose bytes are all at hand, written so: `destino` is left as it was unless all of them are
// on the disk under its name.
void GravaInteiro(const std::string& destino, std::string_view bytes);

// "Não foi possível gravar <destino>: <the system's text for erro>".
[[noreturn]] void FalhaAoGravar(const std::string& destino, int erro);

} // namespace morvane
