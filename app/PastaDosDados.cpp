#include "app/PastaDosDados.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace morvane {

namespace {
bool MesmaPasta(const QString& a, const QString& b) {
    const QString ca = QDir(a).canonicalPath(), cb = QDir(b).canonicalPath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir(a).absolutePath() == QDir(b).absolutePath();
}
} // namespace

QString PastaPadraoDosDados(const QString& pastaDoPrograma) {
    // Root may write to /usr/bin: whether the folder is writable alone would put the register of
    // an installed program beside every other program.
    const QFileInfo programa(pastaDoPrograma);
    if (programa.fileName() != QLatin1String("bin") && programa.isWritable()) return pastaDoPrograma;
    const QString pasta =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Morvane");
    // A folder that cannot be made is reported by the caller as missing.
    QDir().mkpath(pasta);
    return pasta;
}

QString TituloComPasta(const QString& titulo, const QString& pastaDosDados, const QString& pastaDoPrograma) {
    if (MesmaPasta(pastaDosDados, pastaDoPrograma)) return titulo;
    return titulo + QStringLiteral(" — ") + QDir::toNativeSeparators(QDir(pastaDosDados).absolutePath());
}

} // namespace morvane
