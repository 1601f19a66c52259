#pragma once
// The spreadsheet as an .xlsx file written with libxlsxwriter, a row at a time (constant memory:
// rows must come in order), so a register of a million rows costs a few megabytes, not hundreds.
//
// The file is written in the destination's folder without a name (or, where the file system cannot
// do that, under a hidden temporary name removed on failure and on SIGTERM, SIGHUP and SIGINT) and
// takes the destination's name only when complete: a failure, an export that is abandoned or a
// killed program leaves no file behind, and a workbook it replaces keeps its permissions.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/Planilha.h"

namespace morvane {

// How a text put into a cell is read, the way a clerk's typing would be read by a spreadsheet:
// - "'" then anything: a text cell with the rest ("'" alone: an empty cell), so digit strings keep
//   their leading zeros;
// - a number with a point as decimal separator ("-12.5", "7"; at most 15 digits): a number;
// - a month-first date "mm/dd/aaaa" that exists: a date, shown dd/mm/aaaa (before March 1900, where
//   spreadsheet programs disagree about the day, the text dd/mm/aaaa);
// - the empty text: an empty cell;
// - anything else: a text cell with the text as it is, every character kept (control characters
//   too). Never a formula.
struct Celula {
    enum Tipo { Vazia, Texto, Numero, Data } tipo = Vazia;
    std::string_view texto;        // Texto: the cell's text (a view into the text read)
    double numero = 0;             // Numero
    int ano = 0, mes = 0, dia = 0; // Data
};
Celula LeCelula(std::string_view texto);

class PlanilhaXlsx : public Planilha {
public:
    // `destino`: where the workbook will be saved; its folder takes the temporary file. `mostrar`
    // hands the finished file to the clerk (the desktop's program for .xlsx); it is called by Mostra
    // after the file is in place.
    explicit PlanilhaXlsx(std::string destino, std::function<void(const std::string&)> mostrar = {});
    ~PlanilhaXlsx() override; // an unfinished workbook is thrown away with its temporary file

    void AdicionaPasta() override;
    void PoeCelula(std::uint32_t linha, std::uint32_t coluna, std::string_view texto) override;
    void AjustaColunas() override;
    void Mostra() override;                           // saves under the destination, then shows it
    void SalvaComo(const std::string& nome) override; // nome must lie in the destination's folder
    void Fecha() override;                            // without a save first: discards the workbook

    const std::string& destino() const { return destino_; }

    // The hidden temporary name even where the file system can do without one (what a file system
    // without unnamed files gets), so that way can be tried anywhere.
    static void SempreComNome(bool sim);

private:
    struct Livro;
    void Termina(const std::string& nome);
    void Descarta() noexcept;

    std::string destino_;
    std::function<void(const std::string&)> mostrar_;
    std::unique_ptr<Livro> livro_;
};

} // namespace morvane
