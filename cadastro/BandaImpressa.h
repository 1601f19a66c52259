#pragma once
// One cheque is its 30 digits, whatever way its band arrived: typed under the manual mask (other
// separators), read by a reader that leaves off the ":" or puts a stray one in front, or given to
// the command line. The register keeps the band as it is printed on the cheque and finds a cheque
// by its digits, so a row stored earlier in another form is found again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/Dataset.h"

namespace morvane::cadastro {

// The cheque a band text is: its 30 digits, whatever the separators; empty for a text that does not
// hold exactly 30.
std::string DigitosDaBanda(std::string_view bandaUtf8);

// "<" 8 digits "<" 10 digits ">" 12 digits ":" for a text holding exactly 30 digits; any other
// text as the register keeps it (BandaParaGuardar).
std::string BandaImpressa(std::string_view bandaUtf8);

// The texts under which the register may hold the same cheque, the printed form first: the other
// forms earlier versions and the manual mask stored. A text without 30 digits has only itself.
std::vector<std::string> FormasDaBanda(std::string_view bandaUtf8);

// The live row of the cheque (the first of its forms that is found), without moving; 0 when none.
uint32_t LinhaDoCheque(data::Dataset& tbCheques, std::string_view bandaUtf8);

// Makes the row of the cheque current; false (the current row stays) when none.
bool LocalizaCheque(data::Dataset& tbCheques, std::string_view bandaUtf8);

} // namespace morvane::cadastro
