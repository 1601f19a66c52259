#pragma once
// The window's size and place between runs. They are the desktop's business, not the register's:
// they live in the user's desktop settings (QSettings, ~/.config/Morvane/janela.conf on Linux),
// never in MORVANE.INI beside the tables, which holds the clerk's options alone and may be shared.
class QWidget;

namespace morvane {

// The size and place last kept, when there are any and they still fit a screen; otherwise the
// window keeps the size and place it was given.
void RestaurarGeometria(QWidget* janela);
// Keeps the window's size and place (a maximised window's normal ones, and that it was maximised).
void GuardarGeometria(const QWidget* janela);

} // namespace morvane
