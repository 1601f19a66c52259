#include "app/ImpressaoDoBordero.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/Falhas.h"
#include "cadastro/Agenda.h"
#include "cadastro/ArquivosDaPasta.h"
#include "cadastro/Bordero.h"
#include "cadastro/Devolucoes.h"
#include "impressao/BorderoImpresso.h"
#include "impressao/PintorDePaginas.h"

namespace morvane {

void PintarPaginas(QPrinter& impressora, const std::vector<PaginaImpressa>& paginas,
                   const std::string& pastaDosDados) {
    // A file the clerk named in the print dialog may not take the place of the register. Only when
    // the file is written: the preview draws its pages through its own engine, with the name kept.
    const QPaintEngine* motor = impressora.paintEngine();
    if (motor && motor->type() == QPaintEngine::Pdf && !impressora.outputFileName().isEmpty()) {
        const std::string recusa =
            cadastro::SaidaNaPastaDosDados(impressora.outputFileName().toStdString(), pastaDosDados);
        if (!recusa.empty()) {
            Mensagens().mensagem(QString::fromStdString(recusa));
            return;
        }
    }
    impressora.setFullPage(true); // the layout's points are from the sheet's corner
    impressao::PintaPaginas(impressora, paginas);
}

int MostrarBordero(QWidget* pai, data::Dataset& tbCheques, const QDate& dia) {
    if (!dia.isValid()) {
        Mensagens().mensagem(QStringLiteral("Escolha na agenda o dia do borderô."));
        return 0;
    }
    const std::chrono::year_month_day d{std::chrono::year(dia.year()),
                                        std::chrono::month(unsigned(dia.month())),
                                        std::chrono::day(unsigned(dia.day()))};
    // A cheque that came back and is still open is not taken to the bank.
    const std::set<std::string> devolvidos =
        cadastro::ChequesEmAberto(*cadastro::DevolucoesParaLer(tbCheques));
    const cadastro::Bordero bordero = cadastro::BorderoDoDia(tbCheques, d, &devolvidos);
    if (bordero.cheques == 0) {
        Mensagens().mensagem(QStringLiteral("Nenhum cheque para depositar em %1: não há borderô a imprimir.")
                                 .arg(QString::fromStdString(cadastro::DataBrasileira(d))));
        return 0;
    }
    const QString pasta = QDir(QString::fromStdString(tbCheques.filePath())).dirName();
    const auto paginas = impressao::PaginasDoBordero(bordero, pasta.toStdString());
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setDocName(
        QStringLiteral("Borderô de depósito %1").arg(dia.toString(QStringLiteral("dd-MM-yyyy"))));
    impressora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPrintPreviewDialog previa(&impressora, pai);
    previa.setObjectName(QStringLiteral("previaDoBordero"));
    previa.setWindowTitle(
        QStringLiteral("Borderô de depósito de %1").arg(dia.toString(QStringLiteral("dd/MM/yyyy"))));
    QObject::connect(&previa, &QPrintPreviewDialog::paintRequested, &previa,
                     [&](QPrinter* p) { PintarPaginas(*p, paginas, tbCheques.filePath()); });
    previa.resize(900, 760);
    previa.exec();
    return int(paginas.size());
}

} // namespace morvane
