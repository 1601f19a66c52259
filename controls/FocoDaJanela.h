#pragma once
// Focus moves that the program makes on its own (a serial reader's band completing, the cheque
// recorded) while its window is not the active one. Qt only records such a move as the window's
// focus widget and delivers no focus events until the clerk comes back to the window, so the
// "enter" and "exit" handlers would wait for a click. These helpers give the window's controls
// the same leave and enter they get when the window is active.
class QWidget;

namespace morvane {

// Whether the control holds the focus of its window: the application's focus while the window is
// active, the focus the window will give back when it is activated otherwise.
bool TemFoco(const QWidget* controle);

// setFocus() while the window is active or hidden. Otherwise the window's focus moves to the
// control and the control left, then the control entered, receive the focus events of a move made
// by the program, in that order; when the control left takes the focus back (or elsewhere) from its
// exit, the control never receives its focus-in, as with an active window.
void MoverFoco(QWidget* controle);

} // namespace morvane
