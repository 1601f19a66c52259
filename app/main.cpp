// Program entry: one window, closed to end the program. The only argument is the folder of
// the data files, for running more than one register on the same machine.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/Captura.h"

namespace {

int Recusar(const QString& motivo) {
    std::fprintf(stderr, "morvane: %s\nUso: morvane [--pasta PASTA]\n", qPrintable(motivo));
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Morvane"));
    app.setApplicationDisplayName(QStringLiteral("Morvane"));

    // Qt has already taken its own options (-platform and the like) out of the list.
    QString pasta = QCoreApplication::applicationDirPath();
    const QStringList argumentos = app.arguments().mid(1);
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        if (argumentos[i] != QLatin1String("--pasta"))
            return Recusar(QStringLiteral("argumento desconhecido: %1").arg(argumentos[i]));
        if (i + 1 >= argumentos.size()) return Recusar(QStringLiteral("falta a pasta depois de --pasta"));
        pasta = argumentos[++i];
    }
    if (!QFileInfo(pasta).isDir()) return Recusar(QStringLiteral("a pasta não existe: %1").arg(pasta));

    TfCaptura fCaptura(QDir(pasta).absolutePath());
    fCaptura.show();
    return app.exec();
}
