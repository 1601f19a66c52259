#pragma once
// Comma-separated values as RFC 4180 has them: a field holding a comma, a quote, a carriage
// return or a line feed is written between quotes, with its quotes doubled. Records end with "\n".
#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace morvane {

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

} // namespace morvane
