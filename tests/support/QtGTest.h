#pragma once
// Lets GoogleTest print Qt texts readably when a comparison fails.
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& texto, std::ostream* saida) {
    *saida << '"' << texto.toStdString() << '"';
}
inline void PrintTo(const QStringList& textos, std::ostream* saida) {
    *saida << '{';
    for (const QString& t : textos)
        *saida << " \"" << t.toStdString() << '"';
    *saida << " }";
}
