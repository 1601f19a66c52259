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

    // Whether this focus-in enters the widget: it does unless the widget is already entered and
    // the focus only comes back from another window or a popup.
    bool entra(const QFocusEvent* e) const;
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

    // An edit entered from the keyboard (Tab, Enter moving on, an accelerator) or by the
    // program takes its whole text selected, so what is typed next replaces it; a mouse click
    // leaves the cursor where it was clicked. The text is selected before `entered` is raised:
    // a handler that changes the text or the cursor has the last word.
    void SelecionarAoEntrar(bool ligado) requires requires(Base& b) { b.selectAll(); }
    { selecionar_ = ligado; }

protected:
    void focusInEvent(QFocusEvent* e) override {
        Base::focusInEvent(e);
        if constexpr (requires(Base & b) { b.selectAll(); }) {
            if (selecionar_ && e->reason() != Qt::MouseFocusReason && aviso_.entra(e)) this->selectAll();
        }
        aviso_.focusIn(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        aviso_.focusOut(e);
    }

private:
    FocusNotice aviso_;
    bool selecionar_ = false;
};

using FocusLineEdit = WithFocusNotice<QLineEdit>;
using FocusPushButton = WithFocusNotice<QPushButton>;

} // namespace morvane
