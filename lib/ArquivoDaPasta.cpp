#include "lib/ArquivoDaPasta.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace morvane {
namespace {

bool MesmoNome(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The folder resolved through every link and "..", or the path as given when it cannot be.
std::filesystem::path Resolvida(const std::filesystem::path& pasta) {
    std::error_code erro;
    const auto r = std::filesystem::weakly_canonical(std::filesystem::absolute(pasta, erro), erro);
    return erro ? pasta : r;
}

} // namespace

std::string ArquivoDaPastaNomeado(const std::string& saida, const std::string& pasta,
                                  const std::vector<std::string>& nomes) {
    const std::filesystem::path daPasta(pasta.empty() ? std::string(".") : pasta);
    struct stat st {};
    if (::stat(saida.c_str(), &st) == 0) {
        for (const std::string& nome : nomes) {
            struct stat dado {};
            if (::stat((daPasta / nome).c_str(), &dado) == 0 && dado.st_dev == st.st_dev &&
                dado.st_ino == st.st_ino)
                return nome;
        }
    }
    // A name ending in "/" names no file: its last part is its folder's, not a file's.
    std::filesystem::path caminho(saida);
    if (!caminho.has_filename()) return {};
    const std::filesystem::path pastaDaSaida = caminho.has_parent_path() ? caminho.parent_path() : ".";
    if (Resolvida(pastaDaSaida) != Resolvida(daPasta)) return {};
    const std::string nomeDaSaida = caminho.filename().string();
    for (const std::string& nome : nomes)
        if (MesmoNome(nomeDaSaida, nome)) return nome;
    return {};
}

} // namespace morvane
