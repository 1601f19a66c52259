#include "controls/FocusNotice.h"

namespace morvane {

namespace {
// Focus that leaves for another window or a popup comes back to the same control: the
// control was never left as far as the clerk's work goes.
bool ForaDaJanela(const QFocusEvent* e) {
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}
} // namespace

bool FocusNotice::entra(const QFocusEvent* e) const {
    return !(dentro_ && ForaDaJanela(e));
}

void FocusNotice::focusIn(const QFocusEvent* e) {
    if (!entra(e)) return;
    dentro_ = true;
    emit entered();
}

void FocusNotice::focusOut(const QFocusEvent* e) {
    if (!dentro_ || ForaDaJanela(e)) return;
    dentro_ = false;
    emit left();
}

} // namespace morvane
