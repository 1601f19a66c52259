/*
 * Keeps the geometry as one opaque byte array and the column widths as one integer per column in a
 * group per grid; each call opens the same per-user store afresh, and neither kind of save touches
 * the other.
 */
#include "app/GeometriaDaJanela.h"

#include <QSettings>
#include <QWidget>

namespace morvane {

namespace {

const QString Chave = QStringLiteral("janela/geometria");

QSettings Configuracoes() {
    // Built straight into the caller's variable, since a QSettings cannot be copied.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Morvane"),
                     QStringLiteral("janela"));
}

} // namespace

bool RestaurarGeometria(QWidget* janela) {
    const QByteArray guardada = Configuracoes().value(Chave).toByteArray();
    // Qt moves a window kept on a screen that is gone onto one that is there.
    return !guardada.isEmpty() && janela->restoreGeometry(guardada);
}

void GuardarGeometria(const QWidget* janela) {
    QSettings configuracoes = Configuracoes();
    configuracoes.setValue(Chave, janela->saveGeometry());
}

LargurasDasColunas LargurasGuardadas(const QString& grade) {
    QSettings configuracoes = Configuracoes();
    configuracoes.beginGroup(QStringLiteral("larguras/") + grade);
    LargurasDasColunas larguras;
    for (const QString& coluna : configuracoes.childKeys()) {
        bool ok = false;
        const int largura = configuracoes.value(coluna).toInt(&ok);
        // Text that is no number, zero or a negative width is skipped, so that column is simply
        // absent from the result.
        if (ok && largura > 0) larguras.insert(coluna, largura);
    }
    return larguras;
}

void GuardarLarguras(const QString& grade, const LargurasDasColunas& larguras) {
    QSettings configuracoes = Configuracoes();
    configuracoes.beginGroup(QStringLiteral("larguras/") + grade);
    // Empties this grid's group alone, so columns missing from `larguras` keep no old width;
    // outside the group it would erase the geometry too.
    configuracoes.remove(QString());
    for (auto it = larguras.cbegin(); it != larguras.cend(); ++it)
        configuracoes.setValue(it.key(), it.value());
}

} // namespace morvane
