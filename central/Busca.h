#pragma once
// How a cheque is found at the central by what the clerk typed, as it is found in the register
// (cadastro/Procura.h): in the band's digits, the account, the cheque number, or the issuer with case
// and accents ignored. Each row sent carries one text of those four, folded (lower case, without
// accents), which a trigram index serves; the typed text is folded the same way.
#include <string>
#include <string_view>

namespace morvane::central {

// The row's searchable text: digits, account, cheque number and the folded issuer, each apart.
std::string TextoDeBusca(std::string_view digitos, std::string_view conta, std::string_view cheque,
                         std::string_view emitente);

// The LIKE pattern ("%...%", with \ % _ escaped) that finds what the clerk typed; a band typed with
// its separators looks for its digits. "%" for an empty text.
std::string PadraoDeBusca(std::string_view texto);

// The digits of a band, in order.
std::string DigitosDaBanda(std::string_view banda);

} // namespace morvane::central
