#pragma once
// What the serial cheque reader's bytes mean, apart from any window: the characters of a band in
// printed order, the band complete at its 30th digit, and "N," for a cheque the reader rejects.
// Bytes go in as they arrive, in bursts cut anywhere; events come out in order.
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class LeitorDeBanda {
public:
    struct Evento {
        enum Tipo {
            Caractere,     // a character joined the band being read (texto: the band so far)
            BandaCompleta, // the 30th digit arrived (texto: the whole band)
            Rejeitado,     // "N," with no band begun: the reader refused the cheque
        };
        Tipo tipo;
        std::string texto;
        bool operator==(const Evento&) const = default;
    };

    // The band rules read no further than this; a longer text (line noise) stops growing here.
    static constexpr std::size_t MaximoDaBanda = 255;
    static constexpr std::size_t DigitosDaBanda = 30;

    // The events of one received byte, or of a burst, in order.
    std::vector<Evento> Receber(char byte);
    std::vector<Evento> Receber(std::string_view bytes);

    // The band read so far (empty between bands).
    const std::string& Texto() const { return texto_; }
    // Drops the band begun: the window emptied its field (a rejection shown, the clerk starting over).
    void Esvaziar();

private:
    void Receber(char byte, std::vector<Evento>& eventos);

    std::string texto_;
    std::size_t digitos_ = 0;
    // The band just completed: a ":" right after it is the end of that band, not the start of the next.
    bool acabouDeCompletar_ = false;
};

} // namespace morvane
