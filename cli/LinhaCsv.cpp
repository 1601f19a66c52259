#include "cli/LinhaCsv.h"

#include "cli/Csv.h"
#include "data/FieldText.h"
#include "lib/CodePage.h"

#include <cstring>
#include <exception>

namespace morvane::cli {
namespace {

bool Especial(char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}

// Without the trailing blanks and zero bytes, as the field objects read a stored value.
std::string_view SemFinal(std::string_view bytes) {
    size_t fim = bytes.size();
    while (fim > 0 && (bytes[fim - 1] == ' ' || bytes[fim - 1] == '\0'))
        --fim;
    return bytes.substr(0, fim);
}

bool Bissexto(unsigned ano) {
    return ano % 4 == 0 && (ano % 100 != 0 || ano % 400 == 0);
}

// A stored date "yyyymmdd" as "yyyy-mm-dd"; nothing for blanks and for what is no valid date.
void AcrescentaData(std::string& destino, std::string_view guardada) {
    if (guardada.size() < 8) return;
    for (size_t i = 0; i < 8; ++i)
        if (guardada[i] < '0' || guardada[i] > '9') return;
    const auto numero = [&](size_t de, size_t n) {
        unsigned v = 0;
        for (size_t i = de; i < de + n; ++i)
            v = v * 10 + unsigned(guardada[i] - '0');
        return v;
    };
    const unsigned ano = numero(0, 4), mes = numero(4, 2), dia = numero(6, 2);
    static constexpr unsigned kDias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mes < 1 || mes > 12 || dia < 1) return;
    if (dia > kDias[mes - 1] + (mes == 2 && Bissexto(ano) ? 1 : 0)) return;
    const char texto[10] = {guardada[0], guardada[1], guardada[2], guardada[3], '-',
                            guardada[4], guardada[5], '-',         guardada[6], guardada[7]};
    destino.append(texto, sizeof texto);
}

} // namespace

LinhaCsv::LinhaCsv(data::Dataset& tabela) : tabela_(tabela) {
    for (int k = 0; k < tabela.fieldCount(); ++k) {
        const data::Field& campo = tabela.field(k);
        Forma forma = Forma::Outra;
        switch (campo.type()) {
        case data::FieldType::String:
            forma = Forma::Texto;
            break;
        case data::FieldType::Float:
            forma = Forma::Numero;
            break;
        case data::FieldType::Date:
            forma = Forma::Data;
            break;
        default:
            break;
        }
        const data::Field::Place lugar = campo.place();
        campos_.push_back({&campo, forma, lugar.offset, lugar.length});
        tamanhoDaLinha_ = std::max(tamanhoDaLinha_, lugar.offset + lugar.length);
    }
    // Each byte on its own converts as it does inside a text: the code pages a table may have are
    // single-byte and keep no state between characters. A byte the code page leaves undefined
    // reads as "?", as everywhere else a row's text is shown.
    try {
        tabelaDeCaracteres_ = true;
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            Caractere& c = caracteres_[size_t(b)];
            const bool definido = fromCodePage(tabela.codePage(), std::string(1, char(b)), utf8);
            if (!definido) utf8.assign(1, '?');
            if (utf8.empty() || utf8.size() > sizeof c.utf8) {
                tabelaDeCaracteres_ = false;
                break;
            }
            std::memcpy(c.utf8, utf8.data(), utf8.size());
            c.tamanho = uint8_t(utf8.size());
            c.pedeAspas = false;
            for (const char u : utf8)
                c.pedeAspas = c.pedeAspas || Especial(u);
            simples_[size_t(b)] = utf8.size() == 1 && utf8[0] == char(b) && !c.pedeAspas;
        }
    } catch (const std::exception&) {
        tabelaDeCaracteres_ = false; // the field objects say what is wrong with the code page
    }
}

void LinhaCsv::acrescentaTexto(std::string& destino, std::string_view bytes) const {
    size_t simples = 0;
    while (simples < bytes.size() && simples_[static_cast<unsigned char>(bytes[simples])])
        ++simples;
    if (simples == bytes.size()) {
        destino.append(bytes);
        return;
    }
    bool aspas = false;
    for (size_t i = simples; i < bytes.size(); ++i)
        aspas = aspas || caracteres_[static_cast<unsigned char>(bytes[i])].pedeAspas;
    if (aspas) destino += '"';
    for (const char b : bytes) {
        const Caractere& c = caracteres_[static_cast<unsigned char>(b)];
        for (uint8_t i = 0; i < c.tamanho; ++i) {
            if (aspas && c.utf8[i] == '"') destino += '"';
            destino += c.utf8[i];
        }
    }
    if (aspas) destino += '"';
}

// What the field objects give, for a row this cannot read on its own.
void LinhaCsv::acrescentaCampo(std::string& destino, const Campo& c, const data::RowView& linha) const {
    if (c.forma == Forma::Data) {
        if (const auto dia = c.campo->asDate(linha)) {
            std::string guardada = data::dateKeyText(*dia);
            AcrescentaData(destino, guardada);
        }
        return;
    }
    AcrescentaCampoCsv(destino, c.campo->asDecimalText(linha));
}

void LinhaCsv::acrescenta(std::string& destino, const data::RowView& linha) const {
    const std::string_view bytes = linha.bytes();
    const bool direta = linha.readFrom(tabela_.reader()) && bytes.size() >= tamanhoDaLinha_;
    bool primeiro = true;
    for (const Campo& c : campos_) {
        if (!primeiro) destino += ',';
        primeiro = false;
        if (!direta || c.largura == 0) {
            acrescentaCampo(destino, c, linha);
            continue;
        }
        const std::string_view guardado = SemFinal(bytes.substr(c.inicio, c.largura));
        switch (c.forma) {
        case Forma::Texto:
            if (tabelaDeCaracteres_)
                acrescentaTexto(destino, guardado);
            else
                acrescentaCampo(destino, c, linha);
            break;
        case Forma::Numero:
            // The digits as stored (another tool may keep more than a double holds), so importar
            // takes them back unchanged; what is no plain decimal reads as the field object reads it.
            if (!data::appendStoredDecimalText(destino, guardado)) acrescentaCampo(destino, c, linha);
            break;
        case Forma::Data:
            AcrescentaData(destino, guardado);
            break;
        case Forma::Outra:
            acrescentaCampo(destino, c, linha);
            break;
        }
    }
    destino += '\n';
}

} // namespace morvane::cli
