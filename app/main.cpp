// Program entry: one window, closed to end the program. The only argument is the folder of
// the data files, for running more than one register on the same machine.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/Captura.h"
#include "app/PastaDosDados.h"
#include "app/ajuda/Traducao.h"

namespace {

int Recusar(const QString& motivo) {
    std::fprintf(stderr, "morvane: %s\nUso: morvane [--pasta PASTA]\n", qPrintable(motivo));
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Morvane"));
    // No display name: Qt would append it to every window title ("… — Morvane").
    // The desktop entry the package installs, so the desktop shows its name and icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("morvane"));
    // Qt's own buttons and menus in Portuguese too; without the translation installed they stay in English.
    morvane::ajuda::InstalarTraducaoDoQt();

    // Qt has already taken its own options (-platform and the like) out of the list.
    QString pasta;
    bool pastaDada = false;
    const QStringList argumentos = app.arguments().mid(1);
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        if (argumentos[i] != QLatin1String("--pasta"))
            return Recusar(QStringLiteral("argumento desconhecido: %1").arg(argumentos[i]));
        if (i + 1 >= argumentos.size()) return Recusar(QStringLiteral("falta a pasta depois de --pasta"));
        pasta = argumentos[++i];
        pastaDada = true;
    }
    const QString pastaDoPrograma = QCoreApplication::applicationDirPath();
    if (!pastaDada) pasta = morvane::PastaPadraoDosDados(pastaDoPrograma);
    if (!QFileInfo(pasta).isDir()) return Recusar(QStringLiteral("a pasta não existe: %1").arg(pasta));

    TfCaptura fCaptura(QDir(pasta).absolutePath());
    fCaptura.setWindowTitle(
        morvane::TituloComPasta(fCaptura.windowTitle(), fCaptura.PastaDados(), pastaDoPrograma));
    fCaptura.show();
    return app.exec();
}
