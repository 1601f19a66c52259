#pragma once
// Edits and buttons that tell when the clerk enters and leaves them, the way the window's
// "enter" and "exit" handlers expect: switching to another program or opening a popup is
// neither, and a widget that the focus only brushed past (it got a FocusOut with no FocusIn
// because the control being left took the focus back) does not report that it was left.
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

namespace morvane {

// Keeps the entered/left bookkeeping shared by every focus-reporting widget.
class FocusTracker {
public:
    // True when the FocusIn is a real entry to report.
    bool entra(const QFocusEvent* e);
    // True when the FocusOut is a real exit to report.
    bool sai(const QFocusEvent* e);

private:
    bool dentro_ = false;
};

class FocusLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void entered();
    void left();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    FocusTracker foco_;
};

class FocusPushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

signals:
    void entered();
    void left();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    FocusTracker foco_;
};

} // namespace morvane
