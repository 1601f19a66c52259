#pragma once
// What the register may store. A row is found again by its band text alone, so a text the
// field cannot give back unchanged would make every later reading of the same cheque add a
// row: such texts are refused before anything is written, with the reason in Portuguese.
#include <cstddef>
#include <string>
#include <string_view>

#include "cadastro/Cheque.h"

namespace morvane::cadastro {

// The status text of a band that fails the check digits.
inline constexpr std::string_view kBandaInvalida = "Banda Magnética Inválida !";

// The band text as given (UTF-8) passes the check digits, judged on its first 255 characters
// as the band routines see them.
bool BandaValida(std::string_view bandaUtf8);
// The band as those routines read it: its first 255 characters, in code page 1252.
std::string BandaAnsi(std::string_view bandaUtf8);

// The band text as the register keeps it: a character field gives its text back without
// trailing blanks, so they are dropped before storing and before looking the band up.
std::string BandaParaGuardar(std::string_view bandaUtf8);

// Why `utf8` cannot go into the character field `campo` of `largura` characters of a table of
// code page `paginaDeCodigo`: longer than the field (it would be stored cut), or holding a
// character the code page lacks. Empty when it can.
std::string ProblemaDoTexto(std::string_view utf8, std::string_view campo, std::size_t largura,
                            int paginaDeCodigo);

// Why the issuer as the clerk gave it cannot be recorded, whatever the register: a control character
// (a line break, a tab, any of U+0000 to U+001F, U+007F to U+009F) that a paste or a script brought
// along would be stored, and the slip and the grid would then show the issuer without it.
// "O emitente não pode ter caracteres de controle (posição N)", N counted in characters from 1;
// empty when there is none.
std::string ProblemaDoEmitente(std::string_view emitenteUtf8);

// Why the cheque cannot be recorded in a register of that code page (band or issuer that the
// register could not keep as given, an issuer ProblemaDoEmitente refuses); empty when it can. The band is
// taken as BandaImpressa gives it.
std::string MotivoDeRecusa(const ChequeParaGravar& cheque, int paginaDeCodigo);

} // namespace morvane::cadastro
