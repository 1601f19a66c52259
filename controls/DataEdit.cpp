#include "controls/DataEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace morvane {

namespace {

const QString Formato = QStringLiteral("dd/MM/yyyy");

// Day, month and year as blanks and digits; the separators are fixed.
const QString Mascara = QStringLiteral("99/99/9999;_");

// The drop-down calendar: a click or Enter on a day hands it back; Esc closes it without one.
class Calendario : public QCalendarWidget {
public:
    explicit Calendario(QWidget* dono) : QCalendarWidget(dono) {
        setWindowFlags(Qt::Popup);
        setAttribute(Qt::WA_DeleteOnClose);
        setLocale(dono->locale());
        setGridVisible(true);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QCalendarWidget::keyPressEvent(e);
    }
};

} // namespace

DataEdit::DataEdit(QWidget* parent) : WithFocusNotice<QLineEdit>(parent), botao_(new QToolButton(this)) {
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    setInputMask(Mascara);
    SelecionarAoEntrar(true);
    botao_->setText(QStringLiteral("▾"));
    botao_->setFocusPolicy(Qt::NoFocus);
    botao_->setCursor(Qt::ArrowCursor);
    botao_->setToolTip(QStringLiteral("Calendário (Alt+Seta para baixo)"));
    connect(botao_, &QToolButton::clicked, this, &DataEdit::AbrirCalendario);
    setDate(QDate::currentDate());
}

QDate DataEdit::date() const {
    const QStringList partes = displayText().split(u'/');
    if (partes.size() != 3) return {};
    int numeros[3];
    for (int i = 0; i < 3; ++i) {
        // The mask lets only digits and blanks into a part; a part of one digit is one the
        // clerk closed with "/", wherever the blank stands.
        QString digitos = partes[i];
        digitos.remove(u'_');
        const qsizetype minimo = i == 2 ? 4 : 1;
        if (digitos.size() < minimo) return {};
        numeros[i] = digitos.toInt();
    }
    return QDate(numeros[2], numeros[1], numeros[0]);
}

bool DataEdit::vazia() const {
    for (const QChar c : displayText())
        if (c.isDigit()) return false;
    return true;
}

QDate DataEdit::LerDigitada(const QString& texto) {
    // As the mask takes keystrokes: digits fill day, month (2 each) and year (4); a "/" closes a
    // part that has a digit and is passed over otherwise; blanks around are nothing.
    int partes[3] = {0, 0, 0};
    int digitos[3] = {0, 0, 0};
    constexpr int tamanho[3] = {2, 2, 4};
    int parte = 0;
    for (const QChar c : texto.trimmed()) {
        if (c == u'/') {
            if (parte < 2 && digitos[parte] > 0) ++parte;
            continue;
        }
        if (c < u'0' || c > u'9' || parte > 2) return {};
        partes[parte] = partes[parte] * 10 + (c.unicode() - u'0');
        if (++digitos[parte] == tamanho[parte] && parte < 2)
            ++parte;
        else if (digitos[parte] > tamanho[parte])
            return {};
    }
    if (digitos[0] == 0 || digitos[1] == 0 || digitos[2] != 4) return {};
    return QDate(partes[2], partes[1], partes[0]);
}

void DataEdit::setDate(const QDate& data) {
    setText(data.isValid() ? data.toString(Formato) : QString());
}

void DataEdit::setCalendarPopup(bool ligado) {
    calendario_ = ligado;
    botao_->setVisible(ligado);
    ArrumarBotao();
}

void DataEdit::ArrumarBotao() {
    const int lado = height() - 4;
    botao_->setGeometry(width() - lado - 2, 2, lado, lado);
    // Typed digits stay clear of the button.
    setTextMargins(0, 0, calendario_ ? lado : 0, 0);
}

void DataEdit::AbrirCalendario() {
    if (!calendario_) return;
    auto* calendario = new Calendario(this);
    const QDate mostrada = date();
    calendario->setSelectedDate(mostrada.isValid() ? mostrada : QDate::currentDate());
    const auto escolher = [this, calendario](QDate dia) {
        setDate(dia);
        selectAll();
        calendario->close();
    };
    connect(calendario, &QCalendarWidget::clicked, this, escolher);
    connect(calendario, &QCalendarWidget::activated, this, escolher);
    calendario->adjustSize();
    calendario->move(mapToGlobal(QPoint(width() - calendario->width(), height())));
    calendario->show();
    calendario->setFocus(Qt::PopupFocusReason);
}

void DataEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        AbrirCalendario();
        return;
    }
    WithFocusNotice<QLineEdit>::keyPressEvent(e);
}

void DataEdit::focusOutEvent(QFocusEvent* e) {
    // A day or month typed with one digit is shown with two once the field is left.
    const QDate data = date();
    if (data.isValid() && displayText() != data.toString(Formato)) setDate(data);
    recusa_.clear();
    // The clerk moving on from a text that is no date: refused here, not later when the cheque
    // is recorded. The calendar, another window and a page switched away are no moving on.
    const bool seguindo = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                          e->reason() == Qt::MouseFocusReason || e->reason() == Qt::ShortcutFocusReason ||
                          e->reason() == Qt::OtherFocusReason;
    if (!data.isValid() && !(opcional_ && vazia()) && seguindo && isVisible() && isEnabled() &&
        window()->isActiveWindow()) {
        const QString mostrado = displayText();
        recusa_ =
            mostrado.contains(u'_')
                ? QStringLiteral("Data incompleta: %1. Digite dia, mês e ano (dd/mm/aaaa).").arg(mostrado)
                : QStringLiteral("Data inválida: %1 não existe. Digite dia, mês e ano (dd/mm/aaaa).")
                      .arg(mostrado);
        WithFocusNotice<QLineEdit>::focusOutEvent(e);
        // Taken back at once, from inside the exit: the control the clerk was moving to never
        // gets the focus.
        setFocus(Qt::OtherFocusReason);
        selectAll();
        // Shown once the focus has settled: the moves of the focus would close it at once.
        QTimer::singleShot(0, this, [this] {
            if (!recusa_.isEmpty() && hasFocus())
                QToolTip::showText(mapToGlobal(QPoint(0, height())), recusa_, this, QRect(), 8000);
        });
        emit DataRecusada(recusa_);
        return;
    }
    WithFocusNotice<QLineEdit>::focusOutEvent(e);
}

void DataEdit::resizeEvent(QResizeEvent* e) {
    WithFocusNotice<QLineEdit>::resizeEvent(e);
    ArrumarBotao();
}

} // namespace morvane
