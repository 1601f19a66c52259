#pragma once
// The rules of the CMC7 band that depend on neither the window nor the tables: which
// characters count, when a band is valid, where its fields lie among its 30 digits, and the
// check-digit arithmetic of the band and of the cheque's upper line.
//
// Texts are single-byte ANSI text (see lib/TextoAnsi.h for the crossing from UTF-8). Every
// routine looks at the first 255 characters of each argument only, keeps no state and never
// fails: a bad input yields a defined result.
#include <string>
#include <string_view>

namespace morvane {

// Number of digits in a band.
inline constexpr std::size_t DigitosDaBanda = 30;

// What the field routines return for a band without exactly 30 digits: "CMC7 Inválido !" in
// code page 1252 (15 bytes, the "á" is the single byte 0xE1). For display, convert it like any
// other band-side text: DeAnsi(CMC7Invalido) from lib/TextoAnsi.h.
inline constexpr std::string_view CMC7Invalido = "CMC7 Inv\xE1lido !";

// The characters "0".."9" of the text, in their order.
std::string SoNumeros(std::string_view texto);

// True when the band has exactly 30 digits and its three modulo-10 digits agree.
bool ValidaCMC7(std::string_view banda);

// Fields of the band digits, or CMC7Invalido when the band has not exactly 30 digits. The
// check digits are not looked at; validate first.
std::string CMC7Banco(std::string_view banda);   // digits 1-3
std::string CMC7Agencia(std::string_view banda); // digits 4-7
std::string CMC7Compe(std::string_view banda);   // digits 9-11
std::string CMC7Cheque(std::string_view banda);  // digits 12-17
std::string CMC7Conta(std::string_view banda);   // digits 20-29

// The band's own check digit: weights 2,1,2,1... from the last digit, products above 9
// replaced by the sum of their tens and units, "0" when the complement to 10 is 10.
char Modulo10(std::string_view digitos);

// The upper line's C1, C2, C3: weights 2..9 from the last digit, repeating; the complement
// to 11, "0" when it is 10 or 11.
char Modulo11(std::string_view digitos);

// The extra account digit of the bank rules: weights 9..2 from the last digit, repeating;
// the remainder itself, and for remainder 10 "X" when `banco` is exactly "001", else "0".
char Modulo11Conta(std::string_view digitos, std::string_view banco);

// The value of a character: its code, taken as a signed 8-bit number, minus 48. Characters
// that are not digits enter the sums through it ("X" counts 40, byte 0xE1 counts -79).
int DigitoValor(char c);

// The character of a value: the value plus 48, as a byte.
char ValorDigito(int valor);

} // namespace morvane
