// Renders the program's SVG icon to the PNG sizes of the hicolor theme, for desktops that do not
// read SVG icons: RenderizarIcone ICON.svg OUT_FOLDER SIZE...
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "uso: %s ICONE.svg PASTA TAMANHO...\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: SVG inválido\n", argv[1]);
        return 1;
    }
    const QDir saida(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int lado = std::atoi(argv[i]);
        QImage imagem(lado, lado, QImage::Format_ARGB32_Premultiplied);
        imagem.fill(Qt::transparent);
        QPainter pintor(&imagem);
        pintor.setRenderHint(QPainter::Antialiasing);
        svg.render(&pintor);
        pintor.end();
        const QString arquivo = saida.filePath(QStringLiteral("morvane-%1.png").arg(lado));
        if (!imagem.save(arquivo)) {
            std::fprintf(stderr, "%s: não foi possível gravar\n", qPrintable(arquivo));
            return 1;
        }
    }
    return 0;
}
