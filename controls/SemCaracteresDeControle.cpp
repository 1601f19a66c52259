#include "controls/SemCaracteresDeControle.h"

#include "lib/TextoUtf8.h"

#include <algorithm>

namespace morvane {

QValidator::State SemCaracteresDeControle::validate(QString& texto, int& posicao) const {
    const auto controle = [](QChar c) { return EhCaractereDeControle(c.unicode()); };
    if (std::none_of(texto.begin(), texto.end(), controle)) return Acceptable;
    QString limpo;
    limpo.reserve(texto.size());
    int novaPosicao = -1;
    bool quebra = false; // a line break or tab since the last character kept
    for (qsizetype i = 0; i < texto.size(); ++i) {
        if (i == posicao) novaPosicao = int(limpo.size());
        const QChar c = texto[i];
        if (controle(c)) {
            quebra = quebra || c.isSpace();
            continue;
        }
        if (quebra && !limpo.isEmpty() && !limpo.back().isSpace() && !c.isSpace()) limpo += u' ';
        quebra = false;
        limpo += c;
    }
    posicao = novaPosicao < 0 ? int(limpo.size()) : novaPosicao;
    texto = limpo;
    return Acceptable;
}

} // namespace morvane
