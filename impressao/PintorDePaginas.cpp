#include "impressao/PintorDePaginas.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace morvane::impressao {
namespace {

QFont Fonte(Peso peso) {
    QFont fonte(QStringLiteral("DejaVu Sans"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setBold(peso == Peso::Negrito);
    // The widths the layout measured are the ones drawn, whatever the device's resolution.
    fonte.setHintingPreference(QFont::PreferNoHinting);
    fonte.setKerning(false);
    return fonte;
}

} // namespace

double LarguraNaFonte(Peso peso, std::string_view texto, double corpo) {
    // Measured at a size where a pixel's rounding is nothing, then brought to `corpo` points.
    constexpr int kTamanho = 1000;
    QFont fonte = Fonte(peso);
    fonte.setPixelSize(kTamanho);
    const QString t = QString::fromUtf8(texto.data(), qsizetype(texto.size()));
    return QFontMetricsF(fonte).horizontalAdvance(t) * corpo / kTamanho;
}

bool PintaPaginas(QPagedPaintDevice& dispositivo, const std::vector<PaginaImpressa>& paginas) {
    dispositivo.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter pintor;
    if (!pintor.begin(&dispositivo)) return false;
    // Points to the device's pixels; fonts are sized in points and the device converts them itself.
    const double escala = dispositivo.logicalDpiX() / 72.0;
    for (size_t i = 0; i < paginas.size(); ++i) {
        if (i > 0) dispositivo.newPage();
        for (const TracoNaPagina& t : paginas[i].tracos) {
            pintor.setPen(QPen(Qt::black, t.espessura * escala));
            pintor.drawLine(QPointF(t.x1 * escala, t.y * escala), QPointF(t.x2 * escala, t.y * escala));
        }
        pintor.setPen(Qt::black);
        for (const TextoNaPagina& t : paginas[i].textos) {
            QFont fonte = Fonte(t.peso);
            fonte.setPointSizeF(t.corpo);
            pintor.setFont(fonte);
            double x = t.x;
            if (t.alinhamento == Alinhamento::Direita) x -= LarguraNaFonte(t.peso, t.texto, t.corpo);
            pintor.drawText(QPointF(x * escala, t.y * escala), QString::fromStdString(t.texto));
        }
    }
    return pintor.end();
}

bool GravaPdf(QIODevice& destino, const std::vector<PaginaImpressa>& paginas, const std::string& titulo) {
    QPdfWriter pdf(&destino);
    pdf.setTitle(QString::fromStdString(titulo));
    pdf.setCreator(QStringLiteral("Morvane"));
    pdf.setResolution(1200);
    return PintaPaginas(pdf, paginas);
}

} // namespace morvane::impressao
