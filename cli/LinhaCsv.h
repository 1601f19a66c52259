#pragma once
// One row of an open table as a CSV record, in the form listar writes: the fields in the order of the
// table's field objects; text in UTF-8; numbers as the plain decimal digits the file keeps, with ".";
// dates as "AAAA-MM-DD"; empty for a field without value. Meant for millions of rows: it works on the
// row's bytes, converts the code page through a table of the 256 bytes made once, and allocates
// nothing per row beyond what the destination needs to grow.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Dataset.h"

namespace morvane::cli {

class LinhaCsv {
public:
    // The table must be open; it must stay open, with the same field objects, while this is used.
    explicit LinhaCsv(data::Dataset& tabela);

    // Appends the record of a row read from that table, "\n" included.
    void acrescenta(std::string& destino, const data::RowView& linha) const;

private:
    enum class Forma : uint8_t { Texto, Numero, Data, Outra };
    struct Campo {
        const data::Field* campo;
        Forma forma;
        size_t inicio, largura; // of its bytes in the row
    };
    // A byte of the table's code page in UTF-8: up to three bytes, and whether a CSV field holding it
    // must be quoted.
    struct Caractere {
        char utf8[3];
        uint8_t tamanho;
        bool pedeAspas;
    };

    void acrescentaTexto(std::string& destino, std::string_view bytes) const;
    void acrescentaCampo(std::string& destino, const Campo& c, const data::RowView& linha) const;

    const data::Dataset& tabela_;
    std::vector<Campo> campos_;
    size_t tamanhoDaLinha_ = 0;
    std::array<Caractere, 256> caracteres_{};
    std::array<bool, 256> simples_{}; // ASCII that needs no quotes: copied as it is
    bool tabelaDeCaracteres_ = false; // false: the code page is converted field by field
};

} // namespace morvane::cli
