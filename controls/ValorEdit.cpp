#include "controls/ValorEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "controls/Calculadora.h"

namespace morvane {

namespace {

// Far beyond any cheque, and still exact to the cent in a double.
constexpr double ValorMaximo = 999999999999.99;
// The value an optional field holds while empty: below any value that can be typed.
constexpr double Vazio = -ValorMaximo - 1;

// The decimal key of the numeric keypad: "." or "," by the layout, or Delete carrying the decimal
// character when the layout gives it that way.
bool EhDecimalDoTeclado(const QKeyEvent* e) {
    if (!(e->modifiers() & Qt::KeypadModifier)) return false;
    if (e->key() == Qt::Key_Period || e->key() == Qt::Key_Comma) return true;
    return e->key() == Qt::Key_Delete && (e->text() == QLatin1String(".") || e->text() == QLatin1String(","));
}

// Whether every "." of digits (and an optional sign) stands where a thousands separator may:
// 1 to 3 digits before the first, exactly 3 after each.
bool MilharesNoLugar(QStringView numero) {
    if (numero.startsWith(u'-') || numero.startsWith(u'+')) numero = numero.mid(1);
    const auto grupos = numero.split(u'.');
    if (grupos.size() < 2) return true;
    for (qsizetype i = 0; i < grupos.size(); ++i) {
        const qsizetype n = grupos[i].size();
        if (i == 0 ? (n < 1 || n > 3) : n != 3) return false;
    }
    return true;
}

// The text the Brazilian format reads: without a comma, the last "." that is no thousands separator
// becomes the decimal comma (the other ones are still separators).
QString ComoDigitado(const QString& texto) {
    if (texto.contains(u',') || !texto.contains(u'.') || MilharesNoLugar(texto)) return texto;
    QString lido = texto;
    lido[lido.lastIndexOf(u'.')] = u',';
    return lido;
}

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
    SelecionarAoEntrar(true);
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
    if (EhDecimalDoTeclado(e)) {
        QKeyEvent virgula(e->type(), Qt::Key_Comma, e->modifiers() & ~Qt::KeypadModifier,
                          QString(locale().decimalPoint()), e->isAutoRepeat(), ushort(e->count()));
        QDoubleSpinBox::keyPressEvent(&virgula);
        e->setAccepted(virgula.isAccepted());
        return;
    }
    QDoubleSpinBox::keyPressEvent(e);
}

void ValorEdit::setOpcional(bool opcional) {
    if (opcional == opcional_) return;
    const bool estavaVazio = vazio();
    opcional_ = opcional;
    // The spin box shows textFromValue() for its minimum; an empty text is that value.
    setMinimum(opcional ? Vazio : -ValorMaximo);
    if (opcional)
        esvazia();
    else if (estavaVazio)
        setValue(0);
}

bool ValorEdit::vazio() const {
    return opcional_ && value() < -ValorMaximo;
}

void ValorEdit::esvazia() {
    if (opcional_) setValue(Vazio);
}

QString ValorEdit::textFromValue(double valor) const {
    if (opcional_ && valor < -ValorMaximo) return {};
    return QDoubleSpinBox::textFromValue(valor);
}

QValidator::State ValorEdit::validate(QString& texto, int& posicao) const {
    if (opcional_ && texto.trimmed().isEmpty()) return QValidator::Acceptable;
    QString lido = ComoDigitado(texto);
    if (lido == texto) return QDoubleSpinBox::validate(texto, posicao);
    // Judged as it will be read; the field keeps what was typed until it is left.
    int p = posicao;
    return QDoubleSpinBox::validate(lido, p);
}

double ValorEdit::valueFromText(const QString& texto) const {
    if (opcional_ && texto.trimmed().isEmpty()) return Vazio;
    return QDoubleSpinBox::valueFromText(ComoDigitado(texto));
}

} // namespace morvane
