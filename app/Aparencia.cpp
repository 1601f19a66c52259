#include "app/Aparencia.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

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

void AntesDe(QLabel* rotulo, const QWidget* controle) {
    constexpr int folga = 4;
    const int limite = controle->x() - folga;
    if (rotulo->x() + rotulo->width() > limite)
        rotulo->move(std::max(0, limite - rotulo->width()), rotulo->y());
}

void AoMenosOTexto(QWidget* controle) {
    const QSize texto = controle->sizeHint();
    if (texto.width() > controle->width())
        controle->resize(texto.width(), std::max(controle->height(), texto.height()));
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

namespace {

// The application's style, with the classic group box: an etched frame whose top line runs through
// the middle of the caption and is broken by it. The platform's own puts the caption above the frame,
// whose top then cuts through controls placed just below the caption.
class EstiloDoGrupo : public QProxyStyle {
public:
    EstiloDoGrupo() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    QRect subControlRect(ComplexControl controle, const QStyleOptionComplex* opcao, SubControl parte,
                         const QWidget* widget) const override {
        const auto* grupo = qstyleoption_cast<const QStyleOptionGroupBox*>(opcao);
        if (controle != CC_GroupBox || !Classico(grupo))
            return QProxyStyle::subControlRect(controle, opcao, parte, widget);
        const int altura = grupo->fontMetrics.height();
        switch (parte) {
        case SC_GroupBoxFrame:
            return grupo->rect.adjusted(0, altura / 2, 0, 0);
        case SC_GroupBoxContents:
            return grupo->rect.adjusted(0, altura, 0, 0);
        case SC_GroupBoxLabel: {
            if (grupo->text.isEmpty()) return {};
            const int largura = grupo->fontMetrics.size(Qt::TextShowMnemonic, grupo->text).width() + 4;
            return QRect(grupo->rect.left() + 6, grupo->rect.top(), largura, altura);
        }
        default:
            return QProxyStyle::subControlRect(controle, opcao, parte, widget);
        }
    }

    void drawComplexControl(ComplexControl controle, const QStyleOptionComplex* opcao, QPainter* pintor,
                            const QWidget* widget) const override {
        const auto* grupo = qstyleoption_cast<const QStyleOptionGroupBox*>(opcao);
        if (controle != CC_GroupBox || !Classico(grupo)) {
            QProxyStyle::drawComplexControl(controle, opcao, pintor, widget);
            return;
        }
        const QRect titulo = subControlRect(CC_GroupBox, grupo, SC_GroupBoxLabel, widget);
        if (grupo->subControls & SC_GroupBoxFrame) {
            pintor->save();
            pintor->setClipRegion(QRegion(grupo->rect).subtracted(QRegion(titulo)));
            qDrawShadeRect(pintor, subControlRect(CC_GroupBox, grupo, SC_GroupBoxFrame, widget),
                           grupo->palette, true, 1, 0);
            pintor->restore();
        }
        if ((grupo->subControls & SC_GroupBoxLabel) && !titulo.isEmpty())
            drawItemText(pintor, titulo, Qt::AlignCenter | Qt::TextShowMnemonic, grupo->palette,
                         grupo->state & State_Enabled, grupo->text, QPalette::WindowText);
    }

private:
    // Boxes with a check box keep the platform's look.
    static bool Classico(const QStyleOptionGroupBox* grupo) {
        return grupo && !(grupo->subControls & SC_GroupBoxCheckBox);
    }
};

// The box of a page's controls: the designed size as long as there is room.
class Miolo : public QWidget {
public:
    Miolo(QSize tamanho, QWidget* pai) : QWidget(pai), tamanho_(tamanho) {}
    QSize sizeHint() const override { return tamanho_; }

private:
    QSize tamanho_;
};

} // namespace

void TituloNaMoldura(QGroupBox* grupo) {
    // One style for every group box, living as long as the application.
    static QPointer<EstiloDoGrupo> estilo;
    if (!estilo) {
        estilo = new EstiloDoGrupo;
        estilo->setParent(qApp);
    }
    grupo->setStyle(estilo);
}

void Centralizar(QWidget* pagina, QSize tamanho, QWidget* rodape) {
    // The controls move into a box of their own, keeping their places within it; the page lays out
    // the box and the bottom bar alone.
    auto* miolo = new Miolo(tamanho, pagina);
    miolo->setObjectName(pagina->objectName() + QStringLiteral("Miolo"));
    for (QWidget* w : pagina->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == miolo || w == rodape || w->isWindow()) continue;
        // A new parent hides a widget: one hidden on purpose stays hidden, the others show with
        // the page.
        const bool escondido = w->isHidden();
        w->setParent(miolo);
        w->setHidden(escondido);
    }
    // The designed size, or less down to the controls' own extent: the window's chrome may leave a
    // pixel or two fewer than the page was drawn for.
    const QRect controles = miolo->childrenRect();
    miolo->setMinimumSize(std::min(tamanho.width(), controles.right() + 1),
                          std::min(tamanho.height(), controles.bottom() + 1));
    miolo->setMaximumSize(tamanho);
    auto* coluna = new QVBoxLayout(pagina);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);
    coluna->addStretch();
    coluna->addWidget(miolo, 0, Qt::AlignHCenter);
    coluna->addStretch();
    if (rodape) coluna->addWidget(rodape);
}

QIcon Figura(const char* nome) {
    return QIcon(QStringLiteral(":/figuras/%1.svg").arg(QLatin1String(nome)));
}

} // namespace morvane
