#pragma once
// The system's text for an error number, in Portuguese for the errors a clerk meets with files
// (a missing folder, no permission, a full disk), since the messages around it are Portuguese too.
// Rarer errors keep the system's own text.
#include <string>

namespace morvane {

std::string TextoDoErroDoSistema(int erro);

} // namespace morvane
