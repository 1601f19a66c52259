#pragma once
// Comma-separated values as the command line reads them (RFC 4180; lib/Csv.h writes them): "\n" and
// "\r\n" both end a record.
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "lib/Csv.h"
#include "lib/Errors.h"

namespace morvane::cli {

using morvane::AcrescentaCampoCsv;
using morvane::EscritorCsv;
using morvane::PrecisaDeAspas;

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
