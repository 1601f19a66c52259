#include "controls/Calculadora.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace morvane {

Calculadora::Calculadora(QWidget* parent)
    : QFrame(parent, Qt::Popup), local_(QLocale::Portuguese, QLocale::Brazil), visor_(new QLineEdit(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    visor_->setReadOnly(true);
    visor_->setAlignment(Qt::AlignRight);
    visor_->setFocusPolicy(Qt::NoFocus);
    auto* grade = new QGridLayout(this);
    grade->setContentsMargins(3, 3, 3, 3);
    grade->setSpacing(2);
    grade->addWidget(visor_, 0, 0, 1, 4);
    static const char* const teclas[] = {"C", "/", "*", "-", "7", "8", "9", "+", "4",
                                         "5", "6", "=", "1", "2", "3", "0", ","};
    int i = 0;
    for (const char* t : teclas) {
        auto* botao = new QPushButton(QString::fromLatin1(t), this);
        botao->setFocusPolicy(Qt::NoFocus);
        botao->setFixedSize(28, 22);
        const QChar tecla = QLatin1Char(t[0]);
        connect(botao, &QPushButton::clicked, this, [this, tecla] { Tecla(tecla); });
        grade->addWidget(botao, 1 + i / 4, i % 4);
        ++i;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setFocusPolicy(Qt::NoFocus);
    ok->setFixedHeight(22);
    connect(ok, &QPushButton::clicked, this, [this] {
        Tecla(u'=');
        if (!erro_) emit aceito(acumulado_);
        close();
    });
    grade->addWidget(ok, 1 + i / 4, i % 4, 1, 4 - i % 4);
    Iniciar(0);
}

void Calculadora::Iniciar(double valor) {
    acumulado_ = valor;
    operacao_ = QChar();
    entrada_.clear();
    erro_ = false;
    Mostrar(local_.toString(valor, 'f', 2));
}

QString Calculadora::Visor() const {
    return visor_->text();
}

void Calculadora::Mostrar(const QString& texto) {
    visor_->setText(texto);
}

// Folds the number being typed into the running result with the pending operation.
void Calculadora::Aplicar() {
    if (entrada_.isEmpty()) return;
    bool ok = false;
    const double v = local_.toDouble(entrada_, &ok);
    entrada_.clear();
    if (!ok) return;
    switch (operacao_.unicode()) {
    case u'+':
        acumulado_ += v;
        break;
    case u'-':
        acumulado_ -= v;
        break;
    case u'*':
        acumulado_ *= v;
        break;
    case u'/':
        if (v == 0) {
            erro_ = true;
            acumulado_ = 0;
        } else {
            acumulado_ /= v;
        }
        break;
    default:
        acumulado_ = v;
    }
}

void Calculadora::Tecla(QChar tecla) {
    if (tecla == u'C') {
        Iniciar(0);
        return;
    }
    if (erro_) return; // only "C" leaves a division by zero
    if ((tecla >= u'0' && tecla <= u'9') || tecla == u',') {
        if (tecla == u',' && entrada_.contains(u',')) return;
        if (operacao_.isNull() && entrada_.isEmpty()) acumulado_ = 0; // typing replaces the start
        entrada_ += tecla;
        Mostrar(entrada_);
        return;
    }
    Aplicar();
    operacao_ = tecla == u'=' ? QChar() : tecla;
    Mostrar(erro_ ? QStringLiteral("Erro") : local_.toString(acumulado_, 'f', 2));
}

void Calculadora::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Tecla(u'=');
        if (!erro_) emit aceito(acumulado_);
        close();
        return;
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        Tecla(u'C');
        return;
    default:
        break;
    }
    const QString texto = e->text();
    if (texto.size() == 1) {
        QChar c = texto.at(0);
        if (c == u'.') c = u',';
        if ((c >= u'0' && c <= u'9') || QStringLiteral(",+-*/=cC").contains(c)) {
            Tecla(c.toUpper());
            return;
        }
    }
    QFrame::keyPressEvent(e);
}

} // namespace morvane
