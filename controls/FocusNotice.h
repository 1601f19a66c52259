#pragma once
// Widgets that tell when the clerk enters and leaves them, the way the window's "enter" and
// "exit" handlers expect: switching to another program or opening a popup is neither, and a
// widget that the focus only brushed past (it got a FocusOut with no FocusIn because the
// control being left took the focus back) does not report that it was left.
#include <QFocusEvent>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>

namespace morvane {

// The entered/left bookkeeping of one widget, and its two notices.
class FocusNotice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Called after the widget's own focus handling.
    void focusIn(const QFocusEvent* e);
    void focusOut(const QFocusEvent* e);

signals:
    void entered();
    void left();

private:
    bool dentro_ = false;
};

// Any widget with those notices. The base class handles the focus event first, so a
// handler that moves the focus again (giving it back from inside the exit) finds the widget
// in a settled state.
template <class Base> class WithFocusNotice : public Base {
public:
    using Base::Base;
    FocusNotice* Foco() { return &aviso_; }

protected:
    void focusInEvent(QFocusEvent* e) override {
        Base::focusInEvent(e);
        aviso_.focusIn(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        aviso_.focusOut(e);
    }

private:
    FocusNotice aviso_;
};

using FocusLineEdit = WithFocusNotice<QLineEdit>;
using FocusPushButton = WithFocusNotice<QPushButton>;

} // namespace morvane
