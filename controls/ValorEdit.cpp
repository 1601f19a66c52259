#include "controls/ValorEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "controls/Calculadora.h"

namespace morvane {

namespace {
// Far beyond any cheque, and still exact to the cent in a double.
constexpr double ValorMaximo = 999999999999.99;
} // namespace

ValorEdit::ValorEdit(QWidget* parent)
    : WithFocusNotice<QDoubleSpinBox>(parent), botao_(new QToolButton(this)) {
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    setGroupSeparatorShown(true);
    setDecimals(2);
    setRange(-ValorMaximo, ValorMaximo);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(false);
    botao_->setText(QStringLiteral("▾"));
    botao_->setFocusPolicy(Qt::NoFocus);
    botao_->setCursor(Qt::ArrowCursor);
    botao_->setToolTip(QStringLiteral("Calculadora (Alt+Seta para baixo)"));
    connect(botao_, &QToolButton::clicked, this, &ValorEdit::AbrirCalculadora);
}

void ValorEdit::AbrirCalculadora() {
    auto* calc = new Calculadora(this);
    calc->setAttribute(Qt::WA_DeleteOnClose);
    calc->Iniciar(value());
    connect(calc, &Calculadora::aceito, this, [this](double v) {
        setValue(v);
        selectAll();
    });
    calc->adjustSize();
    calc->move(mapToGlobal(QPoint(width() - calc->width(), height())));
    calc->show();
}

void ValorEdit::resizeEvent(QResizeEvent* e) {
    QDoubleSpinBox::resizeEvent(e);
    const int lado = height() - 4;
    botao_->setGeometry(width() - lado - 2, 2, lado, lado);
    // Keep typed digits clear of the button.
    lineEdit()->setTextMargins(0, 0, lado, 0);
}

void ValorEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        AbrirCalculadora();
        return;
    }
    QDoubleSpinBox::keyPressEvent(e);
}

} // namespace morvane
