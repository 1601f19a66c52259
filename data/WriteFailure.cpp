/*
 * Picks the text for a refused write by its error number. The variant for exceptions recovers that
 * number from a WriteFailed and so comes back to the same choice.
 */
#include "data/WriteFailure.h"

#include <cerrno>

#include "lib/ErroDoSistema.h"

namespace morvane::data {
namespace {

bool diskFull(int err) {
    return err == ENOSPC || err == EDQUOT;
}

std::string indexFailure(const std::string& path, const std::string& cause) {
    return "Erro ao gravar no índice " + path + " (as etiquetas podem ter ficado erradas): " + cause;
}

} // namespace

std::string writeFailedMessage(const std::string& path, int err) {
    if (diskFull(err)) return kWriteFailed;
    return "Erro ao gravar em " + path + ": " + TextoDoErroDoSistema(err);
}

std::string indexWriteFailedMessage(const std::string& path, int err) {
    if (diskFull(err)) return kIndexWriteFailed;
    return indexFailure(path, TextoDoErroDoSistema(err));
}

std::string indexChangeFailedMessage(const std::string& path, const std::exception& e) {
    // Told apart by type, because what() of a WriteFailed can already be a whole message with the
    // path in it.
    if (const auto* refused = dynamic_cast<const WriteFailed*>(&e))
        return indexWriteFailedMessage(path, refused->error());
    return indexFailure(path, e.what());
}

} // namespace morvane::data
