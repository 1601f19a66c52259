#include "controls/FocusLineEdit.h"

namespace morvane {

namespace {
// Focus that leaves for another window or a popup comes back to the same control: the
// control was never left as far as the clerk's work goes.
bool ForaDaJanela(const QFocusEvent* e) {
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}
} // namespace

bool FocusTracker::entra(const QFocusEvent* e) {
    if (dentro_ && ForaDaJanela(e)) return false;
    dentro_ = true;
    return true;
}

bool FocusTracker::sai(const QFocusEvent* e) {
    if (!dentro_ || ForaDaJanela(e)) return false;
    dentro_ = false;
    return true;
}

// The base class runs first in both directions, so a handler that moves the focus again
// (giving it back from inside the exit) finds the widget in a settled state.
void FocusLineEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (foco_.entra(e)) emit entered();
}

void FocusLineEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (foco_.sai(e)) emit left();
}

void FocusPushButton::focusInEvent(QFocusEvent* e) {
    QPushButton::focusInEvent(e);
    if (foco_.entra(e)) emit entered();
}

void FocusPushButton::focusOutEvent(QFocusEvent* e) {
    QPushButton::focusOutEvent(e);
    if (foco_.sai(e)) emit left();
}

} // namespace morvane
