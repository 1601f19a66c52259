#pragma once
// Recording one cheque in the register, as the Next button does with recording on, without
// any window: the window fills the values from its controls, the command line from the band
// and its derived upper line.
#include <chrono>
#include <optional>
#include <string>

#include "cadastro/Cheque.h"
#include "cadastro/ChequeRecusado.h"
#include "cmc7/LinhaSuperior.h"
#include "data/Dataset.h"

namespace morvane::cadastro {
using data::Dataset;

// The upper line as the dataset speaks (UTF-8), from band-side text (code page 1252) as the
// upper-line derivation gives it.
LinhaSuperior LinhaEmUtf8(const LinhaSuperior& linhaAnsi);

// The row of a band and its upper line, both UTF-8.
ChequeParaGravar ChequeDaLinha(std::string banda, const LinhaSuperior& linha, double valor,
                               std::optional<std::chrono::year_month_day> deposito,
                               std::optional<std::chrono::year_month_day> inclusao, std::string emitente);

// Finds the live row of the cheque by its band's digits, in any of the forms the register may
// hold it (BandaImpressa.h); edits it when found, inserts a new row otherwise; stores the band in
// its printed form; assigns the thirteen fields in
// the register's order and posts. The band's check digits are the caller's business; a band or
// issuer the register cannot keep is refused with ChequeRecusado before anything is touched.
// Other copies of the program recording at the same moment wait their turn, so one band stays one
// row whatever the timing. Errors of the register (closed, locked row, write failure) propagate; the pending
// change is dropped first, so the register is left browsing and no row lock stays held.
// A lock another copy holds is waited for up to a bound (data/ByteLock.h); given up, the cheque is not
// recorded and the Error says so (DesistiuDeEsperar). A folder whose locks do not reach the other
// machines (found by the writers' turn, Dataset::WriterTurn) is said with TravasQueNaoChegam: before
// the row is written, nothing was; after, a new row is taken back and a changed one named.
// `linhaAchada`: the row a look-up for the band's notice found (ProcuraNoRegistro), written into while it
// is still live and still holds the band; 0 when none was found or none was looked for.
void GravaNoRegistro(Dataset& tbCheques, const ChequeParaGravar& cheque, uint32_t linhaAchada = 0);

// A row the clerk typed into the register's grid, judged as a recording judges a cheque, for the
// register's check before a row is written (Dataset::setBeforePost). A new row, or one whose band
// text changed, needs a band that passes the check digits and is no other live row's cheque; the
// band is then stored as printed and the upper line (COMP to C3) worked out from it with `regras`.
// A new row also needs a value and a deposit date, takes `hoje` as its date of entry when it has
// none, and may hold no band or issuer the register could not keep. Refused with ChequeRecusado
// (the row stays in editing); a row whose band did not change keeps its upper line as the clerk
// left it. The row GravaNoRegistro writes was judged already and is let through.
void JulgaLinhaDaGrade(Dataset& tbCheques, const BuscaRegra& regras, std::chrono::year_month_day hoje);

// What is said while a recording waits for another copy's lock on `arquivo`, and when it gave up
// ("Outra cópia do Morvane não liberou <arquivo> em 30 s").
std::string EsperandoOutraCopia(const std::string& arquivo);
std::string DesistiuDeEsperar(const std::string& arquivo, int limiteMs);

// Why recording stops in a folder whose byte locks stay on each machine (data/TurnWitness.h), and what
// to do about it; the recording's outcome follows it. Every machine's recordings in the folder are
// refused with it until `morvane-cli reindexar` runs there.
std::string TravasQueNaoChegam(const std::string& pasta);

// What is said once when the band's look-up file beside the register is no regular file (a link):
// recording goes on without it, reading the rows.
std::string ConsultaQueNaoEArquivo(const std::string& caminho);

} // namespace morvane::cadastro
