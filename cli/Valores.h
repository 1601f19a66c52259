#pragma once
// Values as the command line writes and reads them: dates "AAAA-MM-DD", numbers with "." as
// decimal point whatever the locale, and the checks a text must pass before it is given to a
// character field.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "cadastro/Armazenamento.h"

namespace morvane::cli {

// "AAAA-MM-DD" exactly (four, two and two digits) naming a real day of the years 1 to 9999.
std::optional<std::chrono::year_month_day> LeData(std::string_view texto);
// "AAAA-MM-DD", or empty for no date.
std::string TextoDaData(const std::optional<std::chrono::year_month_day>& data);

// A decimal number with "." ("12.5", "-5", "0.01"). Refused: empty text, a comma, anything
// after the number, and values whose text with two decimals exceeds the 15 characters of the
// VALOR key (over a hundred billion): the register would sort them wrongly.
std::optional<double> LeValor(std::string_view texto);

// Today's date on this machine's clock and time zone.
std::chrono::year_month_day Hoje();

// The checks a text must pass before it is given to a character field are the register's own.
using cadastro::ProblemaDoTexto;

} // namespace morvane::cli
