#include "app/config/StrToInt.h"

#include "app/config/TextoResumido.h"
#include "lib/Errors.h"

#include <limits>

namespace morvane {

int StrToInt(const QString& texto) {
    auto falha = [&] {
        return Error(
            QStringLiteral("'%1' is not a valid integer value").arg(TextoResumido(texto)).toStdString());
    };
    qsizetype i = 0;
    const bool negativo = texto.startsWith(u'-');
    if (negativo || texto.startsWith(u'+')) i = 1;
    if (i == texto.size()) throw falha();
    // Accumulated as a negative number, which reaches the most negative int as well.
    long long valor = 0;
    for (; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c < u'0' || c > u'9') throw falha();
        valor = valor * 10 - (c.unicode() - u'0');
        if (valor < std::numeric_limits<int>::min()) throw falha();
    }
    if (!negativo) {
        valor = -valor;
        if (valor > std::numeric_limits<int>::max()) throw falha();
    }
    return static_cast<int>(valor);
}

} // namespace morvane
