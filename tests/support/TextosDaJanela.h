#pragma once
// The band the window tests read again and again, its upper line, the status texts the window
// shows about a band, and the indices of the yes/no option lists.
#include <QString>

inline const QString BandaValida = QStringLiteral("<00123451<0180001235>500000123455:");
inline const QString LinhaDaBandaValida = QStringLiteral("018 001 2345 8 0000012345 5 000123 6");
inline const QString StatusInicial = QStringLiteral("Banda Magnética VAZIA !");
inline const QString StatusGravado = QStringLiteral("Banda Magnética VAZIA!");
inline const QString StatusInvalida = QStringLiteral("Banda Magnética Inválida !");
// A valid band in the field, not yet recorded: the status says nothing.
inline const QString StatusBandaValida;
enum { SIM = 0, NAO = 1 };
