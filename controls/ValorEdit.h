#pragma once
// The value edit of a cheque: a number shown the Brazilian way with thousands and two
// decimals ("1.234,50"), read as a double, with a small calculator that drops down from the
// button at its right or with Alt+Down / F4. Entered from the keyboard or by the program, it
// selects its value, so the next one is typed over the last.
// The decimal key of the numeric keypad types the decimal comma whatever the keyboard layout says
// (a US layout gives "."). A "." from the main keyboard is the thousands separator where it stands
// as one ("1.234", "1.234.567", "1.234,50"); in a text without a comma, a "." that cannot be one
// ("1234.56", "12.5") is read as the decimal comma, never dropped to make the value a hundred
// times larger.
#include <QDoubleSpinBox>

#include "controls/FocusNotice.h"

class QToolButton;

namespace morvane {

class ValorEdit : public WithFocusNotice<QDoubleSpinBox> {
    Q_OBJECT
public:
    explicit ValorEdit(QWidget* parent = nullptr);

    // Opens the calculator under the field, starting from the field's value.
    void AbrirCalculadora();

    // A bound the clerk may leave out (a search's "from" or "to"): the field may be emptied, and
    // stays empty when left; an empty field has no value. Off by default: a cheque always has one.
    void setOpcional(bool opcional);
    bool opcional() const { return opcional_; }
    // Empty, in an optional field; otherwise never.
    bool vazio() const;
    // The text as typed, before the field is left and it is read (a search follows it keystroke by
    // keystroke).
    using QAbstractSpinBox::lineEdit;
    // Shows no value (optional fields only).
    void esvazia();

    QValidator::State validate(QString& texto, int& posicao) const override;
    double valueFromText(const QString& texto) const override;
    QString textFromValue(double valor) const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // A cheque value is typed, never stepped with the arrows or the wheel.
    StepEnabled stepEnabled() const override { return StepNone; }

private:
    QToolButton* botao_;
    bool opcional_ = false;
};

} // namespace morvane
