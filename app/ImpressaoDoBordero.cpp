#include "app/ImpressaoDoBordero.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/Falhas.h"
#include "cadastro/Agenda.h"
#include "cadastro/Bordero.h"

namespace morvane {

void PintarPaginas(QPrinter& impressora, const std::vector<PaginaImpressa>& paginas) {
    impressora.setFullPage(true); // the layout's points are from the sheet's corner
    impressora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter pintor;
    if (!pintor.begin(&impressora)) return;
    // Points to the device's pixels; fonts are sized in points and the device converts them itself.
    const double escala = impressora.resolution() / 72.0;
    for (size_t i = 0; i < paginas.size(); ++i) {
        if (i > 0) impressora.newPage();
        for (const TracoNaPagina& t : paginas[i].tracos) {
            pintor.setPen(QPen(Qt::black, t.espessura * escala));
            pintor.drawLine(QPointF(t.x1 * escala, t.y * escala), QPointF(t.x2 * escala, t.y * escala));
        }
        pintor.setPen(Qt::black);
        for (const TextoNaPagina& t : paginas[i].textos) {
            QFont fonte(QStringLiteral("Helvetica"));
            fonte.setStyleHint(QFont::Helvetica);
            fonte.setPointSizeF(t.corpo);
            fonte.setBold(t.peso == Peso::Negrito);
            pintor.setFont(fonte);
            const QString texto = QString::fromStdString(t.texto);
            double x = t.x * escala;
            if (t.alinhamento == Alinhamento::Direita)
                x -= QFontMetricsF(fonte, &impressora).horizontalAdvance(texto);
            pintor.drawText(QPointF(x, t.y * escala), texto);
        }
    }
    pintor.end();
}

int MostrarBordero(QWidget* pai, data::Dataset& tbCheques, const QDate& dia) {
    if (!dia.isValid()) {
        Mensagens().mensagem(QStringLiteral("Escolha na agenda o dia do borderô."));
        return 0;
    }
    const std::chrono::year_month_day d{std::chrono::year(dia.year()),
                                        std::chrono::month(unsigned(dia.month())),
                                        std::chrono::day(unsigned(dia.day()))};
    const cadastro::Bordero bordero = cadastro::BorderoDoDia(tbCheques, d);
    if (bordero.cheques == 0) {
        Mensagens().mensagem(QStringLiteral("Nenhum cheque para depositar em %1: não há borderô a imprimir.")
                                 .arg(QString::fromStdString(cadastro::DataBrasileira(d))));
        return 0;
    }
    const QString pasta = QDir(QString::fromStdString(tbCheques.filePath())).dirName();
    const auto paginas = cadastro::PaginasDoBordero(bordero, pasta.toStdString());
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setDocName(
        QStringLiteral("Borderô de depósito %1").arg(dia.toString(QStringLiteral("dd-MM-yyyy"))));
    impressora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPrintPreviewDialog previa(&impressora, pai);
    previa.setObjectName(QStringLiteral("previaDoBordero"));
    previa.setWindowTitle(
        QStringLiteral("Borderô de depósito de %1").arg(dia.toString(QStringLiteral("dd/MM/yyyy"))));
    QObject::connect(&previa, &QPrintPreviewDialog::paintRequested, &previa,
                     [&paginas](QPrinter* p) { PintarPaginas(*p, paginas); });
    previa.resize(900, 760);
    previa.exec();
    return int(paginas.size());
}

} // namespace morvane
