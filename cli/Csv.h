#pragma once
// Comma-separated values as RFC 4180 has them: a field holding a comma, a quote, a carriage
// return or a line feed is written between quotes, with its quotes doubled. Records end with
// "\n" on writing; on reading "\n" and "\r\n" both end a record.
#include <cstddef>
#include <initializer_list>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/Errors.h"

namespace morvane::cli {

bool PrecisaDeAspas(std::string_view campo);

// Appends one field, quoted when needed, to `destino`.
void AcrescentaCampoCsv(std::string& destino, std::string_view campo);

// Writes records through a large buffer: suited to millions of records.
class EscritorCsv {
public:
    explicit EscritorCsv(std::ostream& out, std::size_t tamanhoDoBuffer = 1 << 16);
    // Writes out what is still buffered; errors there go unreported (call descarrega()).
    ~EscritorCsv();
    EscritorCsv(const EscritorCsv&) = delete;
    EscritorCsv& operator=(const EscritorCsv&) = delete;

    void campo(std::string_view valor);
    void fimDoRegistro();
    void registro(std::initializer_list<std::string_view> campos);
    // Whole records already in CSV form, each ended by "\n".
    void registrosProntos(std::string_view texto);

    // Hands the buffer to the stream and flushes it; throws morvane::Error when writing fails.
    void descarrega();

private:
    void talvezDescarregue();

    std::ostream& out_;
    std::size_t limite_;
    std::string buffer_;
    bool inicioDoRegistro_ = true;
};

// A malformed CSV input: the message names the line.
class ErroCsv : public Error {
public:
    using Error::Error;
};

// Reads records one at a time from a stream, in blocks. Fields may hold commas, doubled
// quotes and line ends inside quotes. A UTF-8 byte-order mark at the start is dropped.
class LeitorCsv {
public:
    static constexpr std::size_t LimitePadrao = 1 << 20;

    explicit LeitorCsv(std::istream& in, std::size_t limiteDoRegistro = LimitePadrao);

    // The next record's fields; false at the end of the input. An empty line is a record of
    // one empty field. Throws ErroCsv for a quote left open, text after a closing quote or a
    // record longer than the limit.
    bool proximo(std::vector<std::string>& campos);

    // Line on which the record last returned started, from 1.
    std::size_t linhaDoRegistro() const { return linhaDoRegistro_; }

private:
    int proximoCaractere();
    int espiaCaractere();
    [[noreturn]] void falha(const std::string& motivo) const;

    std::istream& in_;
    std::size_t limite_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, fim_ = 0;
    bool acabou_ = false;
    bool inicio_ = true;
    std::size_t linha_ = 1;
    std::size_t linhaDoRegistro_ = 0;
};

} // namespace morvane::cli
