#pragma once
// The cheque's typed upper line (Compe, bank, branch, C1, account, C2, cheque, C3) derived
// from a band and the bank rules, as plain values: the window shows it in its eight fields
// and the command line tool prints it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A bank-rules row as read from the table: the account prefix and the extra-digit flag.
struct RegraBanco {
    std::string razao;
    std::string dv;
};

// Finds the bank-rules row of a three-digit bank code. An empty function means no rules
// (the bank-rules table is closed), as does a lookup that finds nothing.
using BuscaRegra = std::function<std::optional<RegraBanco>(const std::string& banco)>;

// The account of the upper line: the band's account with its start replaced by the bank's
// RAZAO (trimmed) and, when DV is "S", the extra digit appended (11 characters then).
std::string ContaCorrigida(std::string_view banda, const BuscaRegra& buscaRegra);

// C2: Modulo11 of the corrected account, extra digit included.
char DigitoConta(std::string_view banda, const BuscaRegra& buscaRegra);

// The eight fields as they show their text.
struct LinhaSuperior {
    std::string compe, banco, agencia, c1, conta, c2, cheque, c3;
};

// Widths of the eight fields; a field never holds more characters than its width.
inline constexpr std::uint16_t LarguraCompe = 3;
inline constexpr std::uint16_t LarguraBanco = 3;
inline constexpr std::uint16_t LarguraAgencia = 4;
inline constexpr std::uint16_t LarguraC1 = 1;
inline constexpr std::uint16_t LarguraConta = 10;
inline constexpr std::uint16_t LarguraC2 = 1;
inline constexpr std::uint16_t LarguraCheque = 6;
inline constexpr std::uint16_t LarguraC3 = 1;

// Fills the upper line from a band (its first 255 characters), in the window's order: the
// band fields, C1 from the three fields as they then stand, the corrected account (first 10
// characters shown), C2 over the whole corrected account, the cheque and C3. Meant for a
// valid band; an invalid one gives the invalid marker cut to each field's width.
LinhaSuperior DerivaLinhaSuperior(std::string_view banda, const BuscaRegra& buscaRegra);

// After the clerk edited a field: C1, C2 and C3 again from the fields as shown (C2 from the
// shown account alone: no bank rule, no extra digit).
void RecalculaDigitos(LinhaSuperior& linha);

// An edited field's text on leaving it: cut to the field's width, then padded on the left
// with "0" up to it ("18" -> "018" for Compe, "" -> "0000000000" for the account).
std::string CompletaCampo(std::string_view texto, std::uint16_t largura);

// The five fields the clerk can edit, for SaidaDeCampo.
enum class CampoEditavel { Compe, Banco, Agencia, Conta, Cheque };

// Leaving an editable field: complete it with zeros, then recompute the check digits.
void SaidaDeCampo(LinhaSuperior& linha, CampoEditavel campo);

} // namespace morvane
