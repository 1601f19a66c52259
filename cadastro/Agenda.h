#pragma once
// The deposit schedule: how many cheques fall due on each deposit day of a period, and for how much.
// Read from the register's DEPOSITO order, starting at the period's first day, so its cost follows the
// cheques of the period and not the size of the register. Money is counted in whole cents, so a sum
// of any number of cheques is exact.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cadastro/ExportaExcel.h"
#include "data/Dataset.h"
#include "lib/EscritorDeLinhas.h"

namespace morvane::cadastro {
using data::Dataset;

struct DiaDaAgenda {
    std::chrono::year_month_day dia;
    int64_t cheques = 0;
    int64_t centavos = 0;
};

struct Agenda {
    std::chrono::year_month_day de, ate;
    std::vector<DiaDaAgenda> dias; // only days with cheques, in date order
    // What came back of each day (by the deposit date the cheque had), apart from what is to be
    // deposited; filled by AplicaDevolucoes (DevolucoesNaAgenda.h). Only days with returns, in date order.
    std::vector<DiaDaAgenda> devolvidos;
    int64_t cheques = 0; // of the period
    int64_t centavos = 0;
    // Rows without a deposit date, in the whole register: they belong to no day and to no period.
    int64_t semDataCheques = 0;
    int64_t semDataCentavos = 0;
    // Why the schedule was computed from every row instead of the DEPOSITO tag: the index has no
    // such tag it can trust, or a row read on the way holds another date than its key (another
    // program changed it without keeping the index). Empty when the tag was used.
    std::string calculadaDasLinhas;
};

// The schedule of the days from `de` to `ate`, both included. Live rows only; values as stored
// (negative ones subtract), each taken to the nearest cent. A closed register gives an empty schedule.
// Each row read is checked against its key; see Agenda::calculadaDasLinhas.
Agenda AgendaDeDepositos(Dataset& tbCheques, std::chrono::year_month_day de, std::chrono::year_month_day ate);

// The row a walk of the DEPOSITO order reaches first among the live cheques of that day; 0 when the day
// has none or the register is closed. Moves nothing.
uint32_t PrimeiroChequeDoDia(Dataset& tbCheques, std::chrono::year_month_day dia);

// The notice of a band the register holds already: "Cheque já registrado: depósito dd/mm/aaaa, valor
// R$ 1.234,50", from the row that recording the band would update; empty when there is none or the
// register is closed. Moves nothing and leaves a row being edited alone.
std::string AvisoDeChequeRegistrado(Dataset& tbCheques, std::string_view bandaUtf8);
// The same notice for row `linha`, found already (ProcuraNoRegistro); empty for 0 or a closed register.
std::string AvisoDoChequeDaLinha(Dataset& tbCheques, uint32_t linha);

// The cheques of the period (live, with a deposit date from `de` to `ate`) copied into a new workbook
// as the register's export copies rows: a header of the field names, then one row per cheque in
// deposit order with the same cells; then put in place and shown (mostra given) or only put in place. The
// register's current row and any row being edited stay as they are: the rows are read as stored, past both.
// Errors as ExportaExcel's.
void ExportaAgenda(Dataset& tbCheques, EscritorDeLinhas& escritor, std::chrono::year_month_day de,
                   std::chrono::year_month_day ate, const EntregaDoArquivo& mostra);

// The value of VALOR of a row read from the register, in cents (half a cent and more away from zero).
int64_t CentavosDoValor(Dataset& tbCheques, const data::RowView& linha);

// The same for many rows: the field's place is looked up once. Reads VALOR straight from the row's
// stored digits: a value written as 0.10 is ten cents, not the double nearest to a tenth.
class LeitorDeValor {
public:
    explicit LeitorDeValor(Dataset& tbCheques);
    int64_t centavos(const data::RowView& linha) const;

private:
    int64_t porAproximacao(const data::RowView& linha) const;

    data::Field& campo_;
    size_t inicio_ = 0;
    size_t largura_ = 0;
};

// 123450 -> "R$ 1.234,50"; -5 -> "-R$ 0,05".
std::string EmReais(int64_t centavos);
// 123450 -> "1234.50"; -5 -> "-0.05".
std::string ComPontoDecimal(int64_t centavos);
// "dd/mm/aaaa".
std::string DataBrasileira(std::chrono::year_month_day dia);

} // namespace morvane::cadastro
