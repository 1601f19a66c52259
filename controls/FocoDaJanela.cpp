#include "controls/FocoDaJanela.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QWidget>

namespace morvane {

namespace {
// A window that the clerk sees but works outside of: a reader's band may arrive there at any time.
bool EmSegundoPlano(const QWidget* janela) {
    return janela->isVisible() && !janela->isActiveWindow();
}
} // namespace

bool TemFoco(const QWidget* controle) {
    const QWidget* janela = controle->window();
    if (!EmSegundoPlano(janela)) return controle->hasFocus();
    // As hasFocus(): a control that hands its focus on to a proxy has it when the proxy does.
    const QWidget* quem = controle;
    while (quem->focusProxy())
        quem = quem->focusProxy();
    return janela->focusWidget() == quem;
}

void MoverFoco(QWidget* controle) {
    QWidget* janela = controle->window();
    if (!EmSegundoPlano(janela)) {
        controle->setFocus();
        return;
    }
    QWidget* anterior = janela->focusWidget();
    controle->setFocus(); // a window in the background only records it
    QWidget* destino = janela->focusWidget();
    if (!destino || destino == anterior) return;
    if (anterior) {
        QFocusEvent saida(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(anterior, &saida);
    }
    if (janela->focusWidget() != destino) return;
    QFocusEvent entrada(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(destino, &entrada);
}

} // namespace morvane
