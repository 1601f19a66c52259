#include "app/Aparencia.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>

namespace morvane {

QFont Fonte(int pixels, bool negrito) {
    static const bool substituida = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Arial")});
        return true;
    }();
    (void)substituida;
    QFont fonte(QStringLiteral("MS Sans Serif"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPixelSize(pixels);
    fonte.setBold(negrito);
    // The common Linux fallback is much wider than the Windows face: its condensed cut
    // keeps the captions inside the places the layout gives them.
    if (QFontInfo(fonte).family().startsWith(QLatin1String("DejaVu"))) fonte.setStretch(QFont::Condensed);
    return fonte;
}

void Pintar(QWidget* w, QPalette::ColorRole papel, const QColor& cor) {
    QPalette p = w->palette();
    p.setColor(papel, cor);
    w->setPalette(p);
}

QLabel* Rotulo(QWidget* pai, const char* nome, const QString& texto, int x, int y) {
    auto* rotulo = new QLabel(texto, pai);
    rotulo->setObjectName(QLatin1String(nome));
    rotulo->move(x, y);
    rotulo->adjustSize();
    return rotulo;
}

QComboBox* Lista(QWidget* pai, const char* nome, const QStringList& itens, int indice, QRect lugar) {
    auto* lista = new QComboBox(pai);
    lista->setObjectName(QLatin1String(nome));
    lista->addItems(itens);
    lista->setCurrentIndex(indice);
    lista->setGeometry(lugar);
    return lista;
}

QFrame* Painel(QWidget* pai, const char* nome) {
    auto* painel = new QFrame(pai);
    painel->setObjectName(QLatin1String(nome));
    painel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return painel;
}

QIcon Figura(const char* nome) {
    return QIcon(QStringLiteral(":/figuras/%1.svg").arg(QLatin1String(nome)));
}

} // namespace morvane
