#pragma once
// The value edit of a cheque: a number shown the Brazilian way with thousands and two
// decimals ("1.234,50"), read as a double, with a small calculator that drops down from the
// button at its right or with Alt+Down / F4.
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

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // A cheque value is typed, never stepped with the arrows or the wheel.
    StepEnabled stepEnabled() const override { return StepNone; }

private:
    QToolButton* botao_;
};

} // namespace morvane
