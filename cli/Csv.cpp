#include "cli/Csv.h"

#include "cli/FdStream.h"

namespace morvane::cli {

LeitorCsv::LeitorCsv(std::istream& in, std::size_t limiteDoRegistro)
    : in_(in), limite_(limiteDoRegistro), buffer_(1 << 16) {}

int LeitorCsv::espiaCaractere() {
    if (pos_ == fim_) {
        if (acabou_) return -1;
        std::streambuf* sb = in_.rdbuf();
        fim_ = sb ? readAvailable(*sb, buffer_.data(), buffer_.size()) : 0;
        pos_ = 0;
        if (fim_ == 0) {
            acabou_ = true;
            in_.setstate(std::ios::eofbit);
            return -1;
        }
    }
    return static_cast<unsigned char>(buffer_[pos_]);
}

int LeitorCsv::proximoCaractere() {
    const int c = espiaCaractere();
    if (c >= 0) {
        ++pos_;
        if (c == '\n') ++linha_;
    }
    return c;
}

void LeitorCsv::falha(const std::string& motivo) const {
    throw ErroCsv("CSV inválido na linha " + std::to_string(linha_) + ": " + motivo);
}

bool LeitorCsv::proximo(std::vector<std::string>& campos) {
    if (inicio_) {
        inicio_ = false;
        if (espiaCaractere() == 0xEF && fim_ - pos_ >= 3 &&
            std::string_view(buffer_.data() + pos_, 3) == "\xEF\xBB\xBF")
            pos_ += 3;
    }

    campos.clear();
    if (espiaCaractere() < 0) return false;
    linhaDoRegistro_ = linha_;

    std::size_t tamanho = 0;
    std::string campo;
    for (;;) {
        // One field: quoted or not.
        campo.clear();
        int c = proximoCaractere();
        if (c == '"') {
            const std::size_t linhaDasAspas = linha_;
            for (;;) {
                c = proximoCaractere();
                if (c < 0)
                    throw ErroCsv("CSV inválido: aspas abertas na linha " + std::to_string(linhaDasAspas) +
                                  " não foram fechadas");
                if (c == '"') {
                    if (espiaCaractere() != '"') break;
                    proximoCaractere();
                }
                campo.push_back(static_cast<char>(c));
                if (++tamanho > limite_) falha("registro com mais de " + std::to_string(limite_) + " bytes");
            }
            c = proximoCaractere();
            if (c == '\r' && espiaCaractere() == '\n') c = proximoCaractere();
            if (c >= 0 && c != ',' && c != '\n') falha("caractere depois das aspas de fechamento");
        } else {
            while (c >= 0 && c != ',' && c != '\n') {
                if (c == '\r' && espiaCaractere() == '\n') {
                    c = proximoCaractere();
                    break;
                }
                campo.push_back(static_cast<char>(c));
                if (++tamanho > limite_) falha("registro com mais de " + std::to_string(limite_) + " bytes");
                c = proximoCaractere();
            }
        }
        campos.push_back(std::move(campo));
        if (c != ',') return true; // line end or end of input
    }
}

} // namespace morvane::cli
