#include "app/GeometriaDaJanela.h"

#include <QSettings>
#include <QWidget>

namespace morvane {

namespace {

const QString Chave = QStringLiteral("janela/geometria");

QSettings Configuracoes() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Morvane"),
                     QStringLiteral("janela"));
}

} // namespace

void RestaurarGeometria(QWidget* janela) {
    const QByteArray guardada = Configuracoes().value(Chave).toByteArray();
    // Qt moves a window kept on a screen that is gone onto one that is there.
    if (!guardada.isEmpty()) janela->restoreGeometry(guardada);
}

void GuardarGeometria(const QWidget* janela) {
    QSettings configuracoes = Configuracoes();
    configuracoes.setValue(Chave, janela->saveGeometry());
}

} // namespace morvane
