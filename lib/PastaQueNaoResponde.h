#pragma once
// A folder that exists but does not answer: a network share whose server went away, a disk that
// fails. The window and the command line tell it in the same words.
#include <string>

namespace morvane {

// Why a folder does not answer, for an error number of a look at it; empty when that error is no
// sign of it (a missing folder, no permission).
std::string PorQueNaoResponde(int erro);

// "a pasta não responde: DIR (why)", or empty when the folder answers (or is simply missing). A look
// at the folder and at its file system, no read of any file.
std::string PastaQueNaoResponde(const std::string& pasta);

// "a pasta não responde: DIR (motivo)".
std::string PastaNaoResponde(const std::string& pasta, const std::string& motivo);

} // namespace morvane
