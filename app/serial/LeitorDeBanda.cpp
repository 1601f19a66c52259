#include "app/serial/LeitorDeBanda.h"

namespace morvane {

std::vector<LeitorDeBanda::Evento> LeitorDeBanda::Receber(char byte) {
    std::vector<Evento> eventos;
    Receber(byte, eventos);
    return eventos;
}

std::vector<LeitorDeBanda::Evento> LeitorDeBanda::Receber(std::string_view bytes) {
    std::vector<Evento> eventos;
    for (const char byte : bytes)
        Receber(byte, eventos);
    return eventos;
}

void LeitorDeBanda::Esvaziar() {
    // A ":" still to come after a completed band remains that band's: the window empties its field
    // as it records the band, before the ":" has been read.
    texto_.clear();
    digitos_ = 0;
}

void LeitorDeBanda::Receber(char byte, std::vector<Evento>& eventos) {
    const bool logoAposUmaBanda = acabouDeCompletar_;
    acabouDeCompletar_ = false;
    if (logoAposUmaBanda && byte == ':') return; // the printed band ends in ":", after its 30th digit
    if (byte == ',' && texto_ == "N") {
        Esvaziar();
        eventos.push_back({Evento::Rejeitado, {}});
        return;
    }
    if (texto_.size() >= MaximoDaBanda) return;
    texto_ += byte;
    if (byte >= '0' && byte <= '9') ++digitos_;
    eventos.push_back({Evento::Caractere, texto_});
    if (digitos_ == DigitosDaBanda) {
        eventos.push_back({Evento::BandaCompleta, texto_});
        Esvaziar();
        acabouDeCompletar_ = true;
    }
}

} // namespace morvane
