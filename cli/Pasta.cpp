#include "cli/Pasta.h"

#include "data/Tables.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::cli {

std::string PastaExigida(const Contexto& contexto) {
    if (!contexto.linha.pasta) throw ErroDeUso("falta a opção --pasta");
    return *contexto.linha.pasta;
}

std::string ArquivoDaPasta(const std::string& pasta, const std::string& nome) {
    return pasta.back() == '/' ? pasta + nome : pasta + "/" + nome;
}

bool ExisteArquivo(const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0;
}

void ExigePasta(const std::string& pasta) {
    struct stat st {};
    if (::stat(pasta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error("a pasta não existe: " + pasta);
}

std::unique_ptr<data::Dataset> AbreRegistro(const std::string& pasta) {
    ExigePasta(pasta);
    auto tabela = data::makeChequesTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    // Two first openings at once would each make the index file, one replacing the other's
    // while it is in use, and an opening may find a table file whose creation is under way:
    // copies of this program take turns on the folder to open the register.
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw Error("não foi possível abrir a pasta " + pasta + ": " + std::strerror(errno));
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    try {
        tabela->open();
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd); // releases the lock
    return tabela;
}

std::unique_ptr<data::Dataset> AbreRegrasDaPasta(const std::string& pasta) {
    auto tabela = data::makeBancosTable();
    tabela->setFilePath(ArquivoDaPasta(pasta, ""));
    if (ExisteArquivo(tabela->fileName())) tabela->open();
    return tabela;
}

} // namespace morvane::cli
