// The reader's byte stream, cut into bursts as the port delivers it: which bands, rejections and
// band texts come out.
#include "app/serial/LeitorDeBanda.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using morvane::LeitorDeBanda;
using Evento = LeitorDeBanda::Evento;

namespace {

const std::string Banda = "<34120212<0184444455>200000444455:";
const std::string Ate30 = Banda.substr(0, Banda.size() - 1); // up to its 30th digit
const std::string Outra = "<00123451<0180001235>500000123455:";

struct Caso {
    const char* nome;
    std::vector<std::string> rajadas;
    // Bands ("B" + text) and rejections ("N,") in order; characters are left out.
    std::vector<std::string> saida;
    std::string resto; // the band begun when the stream ends
};

std::vector<std::string> Resumo(const std::vector<Evento>& eventos) {
    std::vector<std::string> r;
    for (const Evento& e : eventos) {
        if (e.tipo == Evento::BandaCompleta) r.push_back("B" + e.texto);
        if (e.tipo == Evento::Rejeitado) r.push_back("N,");
    }
    return r;
}

class Fluxo : public ::testing::TestWithParam<Caso> {};

TEST_P(Fluxo, GivesItsBandsAndRejections) {
    LeitorDeBanda leitor;
    std::vector<Evento> eventos;
    for (const std::string& rajada : GetParam().rajadas)
        for (Evento& e : leitor.Receber(rajada))
            eventos.push_back(std::move(e));
    EXPECT_EQ(Resumo(eventos), GetParam().saida);
    EXPECT_EQ(leitor.Texto(), GetParam().resto);
}

const std::string Ruido = "\r\n\x7f?";

INSTANTIATE_TEST_SUITE_P(
    Leitor, Fluxo,
    ::testing::Values(Caso{"OneBurst", {Banda}, {"B" + Ate30}, ""},
                      Caso{"SplitBursts",
                           {Banda.substr(0, 3), Banda.substr(3, 9), Banda.substr(12, 20), Banda.substr(32)},
                           {"B" + Ate30},
                           ""},
                      // The ":" is the end of the band it follows, in the same burst or the next.
                      Caso{"ColonInTheNextBurst", {Ate30, ":", Banda}, {"B" + Ate30, "B" + Ate30}, ""},
                      Caso{"ColonThenRejection", {Banda, "N,"}, {"B" + Ate30, "N,"}, ""},
                      // Only the first ":" belongs to the band; anything else begins the next one.
                      Caso{"SecondColon", {Banda + ":"}, {"B" + Ate30}, ":"},
                      Caso{"OtherCharacterAfterTheBand", {Ate30 + "x:"}, {"B" + Ate30}, "x:"},
                      Caso{"DigitsBeyondThirtyBeginTheNextBand", {Ate30 + "789"}, {"B" + Ate30}, "789"},
                      Caso{"SecondBandBeforeTheFirstWasTaken",
                           {Banda + Outra},
                           {"B" + Ate30, "B" + Outra.substr(0, 33)},
                           ""},
                      Caso{"Rejected", {"N,"}, {"N,"}, ""},
                      Caso{"RejectedInTwoBursts", {"N", ","}, {"N,"}, ""},
                      Caso{"RejectedTwice", {"N,N,"}, {"N,", "N,"}, ""},
                      Caso{"RejectionThenBand", {"N,", Banda}, {"N,", "B" + Ate30}, ""},
                      // "N," is a rejection only before a band begins; in the middle it is part of the text.
                      Caso{"RejectionInTheMiddle",
                           {"<3412N,0212<0184444455>200000444455:"},
                           {"B<3412N,0212<0184444455>200000444455"},
                           ""},
                      Caso{"AfterOtherCharacters", {"12N,"}, {}, "12N,"}, Caso{"LowerCase", {"n,"}, {}, "n,"},
                      // Noise before a band stays in its text; only the digits count.
                      Caso{"NoiseBeforeTheBand", {Ruido, Banda}, {"B" + Ruido + Ate30}, ""},
                      // Line noise stops growing where the band rules stop reading.
                      Caso{"EndlessNoise", {std::string(300, '-')}, {}, std::string(255, '-')}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(LeitorDeBanda, EachCharacterShowsTheBandSoFar) {
    LeitorDeBanda leitor;
    EXPECT_EQ(leitor.Receber("<3"),
              (std::vector<Evento>{{Evento::Caractere, "<"}, {Evento::Caractere, "<3"}}));
    // The window emptied its field: what was begun is gone, and "N," is a rejection again.
    leitor.Esvaziar();
    EXPECT_EQ(leitor.Texto(), "");
    EXPECT_EQ(leitor.Receber("N,"), (std::vector<Evento>{{Evento::Caractere, "N"}, {Evento::Rejeitado, ""}}));
    // A ":" after an emptied field is an ordinary character.
    EXPECT_EQ(leitor.Receber(":"), (std::vector<Evento>{{Evento::Caractere, ":"}}));
    // The field emptied as the band is recorded, before its ":" came: the ":" is still the band's.
    leitor.Esvaziar();
    EXPECT_EQ(leitor.Receber(Ate30).back(), (Evento{Evento::BandaCompleta, Ate30}));
    leitor.Esvaziar();
    EXPECT_TRUE(leitor.Receber(":").empty());
    EXPECT_EQ(leitor.Texto(), "");
}

} // namespace
