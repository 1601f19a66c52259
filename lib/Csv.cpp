#include "lib/Csv.h"

#include "lib/Errors.h"

namespace morvane {

bool PrecisaDeAspas(std::string_view campo) {
    // A plain loop: find_first_of runs a search of the four characters for every byte.
    for (char c : campo)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

void AcrescentaCampoCsv(std::string& destino, std::string_view campo) {
    if (!PrecisaDeAspas(campo)) {
        destino.append(campo);
        return;
    }
    destino.push_back('"');
    for (char c : campo) {
        if (c == '"') destino.push_back('"');
        destino.push_back(c);
    }
    destino.push_back('"');
}

EscritorCsv::EscritorCsv(std::ostream& out, std::size_t tamanhoDoBuffer)
    : out_(out), limite_(tamanhoDoBuffer) {
    buffer_.reserve(limite_ + 1024);
}

EscritorCsv::~EscritorCsv() {
    try {
        descarrega();
    } catch (...) {
    }
}

void EscritorCsv::campo(std::string_view valor) {
    if (!inicioDoRegistro_) buffer_.push_back(',');
    inicioDoRegistro_ = false;
    AcrescentaCampoCsv(buffer_, valor);
}

void EscritorCsv::fimDoRegistro() {
    buffer_.push_back('\n');
    inicioDoRegistro_ = true;
    talvezDescarregue();
}

void EscritorCsv::registro(std::initializer_list<std::string_view> campos) {
    for (std::string_view c : campos)
        campo(c);
    fimDoRegistro();
}

void EscritorCsv::registrosProntos(std::string_view texto) {
    buffer_.append(texto);
    talvezDescarregue();
}

void EscritorCsv::talvezDescarregue() {
    if (buffer_.size() >= limite_) {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
        if (!out_) throw Error("erro ao gravar a saída");
    }
}

void EscritorCsv::descarrega() {
    if (!buffer_.empty()) out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
    out_.flush();
    if (!out_) throw Error("erro ao gravar a saída");
}

} // namespace morvane
