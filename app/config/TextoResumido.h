#pragma once
// A text from a file or a device name, cut short for a message or a label. Such a text can be as
// long as the file that holds it, and a message box or a label lays out every character it is
// given: a megabyte of text holds the window up for many seconds.
#include <QString>

namespace morvane {

inline constexpr qsizetype TamanhoDeResumo = 80;

// The text itself when it has at most `maximo` characters; otherwise its first `maximo` characters
// followed by "…".
inline QString TextoResumido(const QString& texto, qsizetype maximo = TamanhoDeResumo) {
    if (texto.size() <= maximo) return texto;
    // A pair of surrogates is never split.
    qsizetype corte = maximo;
    if (texto.at(corte - 1).isHighSurrogate()) --corte;
    return texto.left(corte) + QChar(0x2026);
}

} // namespace morvane
