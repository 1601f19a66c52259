#pragma once
// Finding cheques: which live rows of the register answer what the clerk typed. The window's filter
// and the command line's search both ask here, so a row is found the same way everywhere.
//
// A row answers the text when its band digits, its account or its cheque number contain it as typed,
// or its issuer contains it with case and accents ignored ("joao" finds "JOÃO", and so do "JOÃO"
// and "joa" U+0303 "o" typed with a combining tilde). A text of digits and the band's separators
// ("<", ">", ":", blanks) also answers when the band's digits contain its digits ("<42286192<").
// An empty text answers every row. The optional value and deposit-date ranges, both ends included, narrow it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cadastro/Agenda.h"
#include "data/Dataset.h"
#include "data/OrderSnapshot.h"

namespace morvane::cadastro {
using data::Dataset;

struct CriterioDeProcura {
    CriterioDeProcura() = default;
    explicit CriterioDeProcura(std::string t) : texto(std::move(t)) {}
    std::string texto;                        // UTF-8; blanks around it are dropped
    std::optional<int64_t> valorDe, valorAte; // in cents
    std::optional<std::chrono::year_month_day> depositoDe, depositoAte;

    // No text (blanks are none) and no bound: every live row answers.
    bool vazio() const;
    bool operator==(const CriterioDeProcura&) const = default;
};

class Procura {
public:
    // The register must be open; the rows given to casa() are read from it.
    Procura(Dataset& tbCheques, const CriterioDeProcura& criterio);

    bool casa(const data::RowView& linha) const;

    // True when the criterion lets every row through.
    bool todas() const;

private:
    struct Trecho {
        size_t inicio = 0, largura = 0;
    };
    std::string_view trecho(const data::RowView& linha, Trecho t) const;

    data::Field* deposito_ = nullptr;
    LeitorDeValor valor_;
    CriterioDeProcura criterio_;
    std::string digitos_;  // the digits the band digits must contain; empty: never
    std::string naTabela_; // the text in the table's code page, for account and cheque; empty: never
    std::string dobrado_;  // the text folded as the issuer is; empty: never
    bool semTexto_ = true;
    bool textoImpossivel_ = false;
    char dobra_[256]; // a byte of the table's code page, without case or accent
    Trecho cmc7_, conta_, cheque_, emitente_;
};

// The rows that answer `criterio`, as a grid's worker filters them with a dataset of its own; none
// (empty) when it lets every row through.
data::RowFilterMaker FiltroDaProcura(const CriterioDeProcura& criterio);

// The base letter of an accented Latin letter, lower case ('Ã' -> 'a', 'ç' -> 'c'); 0 for any other
// character. ASCII letters are only lowered.
char LetraSemAcento(char32_t caractere);

} // namespace morvane::cadastro
