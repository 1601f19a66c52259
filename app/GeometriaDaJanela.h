#pragma once
// The window's size and place between runs, and the widths the clerk dragged its grids' columns to.
// They are the desktop's business, not the register's: they live in the user's desktop settings
// (QSettings, ~/.config/Morvane/janela.conf on Linux), never in MORVANE.INI beside the tables, which
// holds the clerk's options alone and may be shared.
#include <QMap>
#include <QString>

class QWidget;

namespace morvane {

// The size and place last kept, when there are any and they still fit a screen; otherwise the
// window keeps the size and place it was given. Whether some were kept.
bool RestaurarGeometria(QWidget* janela);
// Keeps the window's size and place (a maximised window's normal ones, and that it was maximised).
void GuardarGeometria(const QWidget* janela);

// Column widths of the grid named `grade`, by column (its field's name), in pixels.
using LargurasDasColunas = QMap<QString, int>;
LargurasDasColunas LargurasGuardadas(const QString& grade);
// Keeps them in place of those kept before for that grid.
void GuardarLarguras(const QString& grade, const LargurasDasColunas& larguras);

} // namespace morvane
