#include "lib/PastaQueNaoResponde.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace morvane {

std::string PorQueNaoResponde(int erro) {
    switch (erro) {
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
        return "a ligação com a partilha de rede caiu";
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
        return "o servidor da partilha de rede não está ao alcance";
    case ETIMEDOUT:
        return "o servidor da partilha de rede não respondeu a tempo";
    case ESTALE:
        return "a partilha de rede foi montada de novo; abra a pasta outra vez";
    case EIO:
        return "erro de leitura no disco ou na rede";
    default:
        return {};
    }
}

std::string PastaQueNaoResponde(const std::string& pasta) {
    // The folder's attributes may still come from the share client's cache after its server went
    // away; its file system is always asked of the server.
    struct stat st {};
    struct statfs fs {};
    if (::stat(pasta.c_str(), &st) == 0 && ::statfs(pasta.c_str(), &fs) == 0) return {};
    const std::string motivo = PorQueNaoResponde(errno);
    return motivo.empty() ? std::string() : PastaNaoResponde(pasta, motivo);
}

std::string PastaNaoResponde(const std::string& pasta, const std::string& motivo) {
    return "a pasta não responde: " + pasta + " (" + motivo + ")";
}

} // namespace morvane
