#include "app/ExportacaoPlanilha.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QUrl>

#include "app/Falhas.h"
#include "cadastro/ExportaExcel.h"

namespace {

using morvane::Mensagens;

const QString kTipoXlsx = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// Whether the desktop has a program for .xlsx files. Opening the file would not tell: xdg-open
// reports success even when nothing takes the file.
bool HaProgramaParaXlsx() {
    QProcess xdgMime;
    xdgMime.start(QStringLiteral("xdg-mime"),
                  {QStringLiteral("query"), QStringLiteral("default"), kTipoXlsx});
    if (!xdgMime.waitForFinished(5000)) {
        xdgMime.kill();
        xdgMime.waitForFinished(1000);
        return false;
    }
    return xdgMime.exitStatus() == QProcess::NormalExit && xdgMime.exitCode() == 0 &&
           !xdgMime.readAllStandardOutput().trimmed().isEmpty();
}

QString Nativo(const std::string& arquivo) {
    return QDir::toNativeSeparators(QFile::decodeName(arquivo.c_str()));
}

} // namespace

QString NovaPlanilha(const QString& base) {
    QString pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (pasta.isEmpty() || !QFileInfo(pasta).isDir()) pasta = QDir::tempPath();
    QString arquivo = QDir(pasta).filePath(base + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(arquivo); ++n) // an earlier workbook is never overwritten
        arquivo =
            QDir(pasta).filePath(base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".xlsx"));
    return arquivo;
}

bool EntregaAoProgramaDePlanilhas(const QString& arquivo) {
    return HaProgramaParaXlsx() && QDesktopServices::openUrl(QUrl::fromLocalFile(arquivo));
}

void AvisaSemProgramaDePlanilhas(const QString& arquivo) {
    Mensagens().informacao(QString::fromUtf8(morvane::kVersaoIncompativel) +
                           QStringLiteral("\n\nA planilha foi gravada em\n") +
                           QDir::toNativeSeparators(arquivo));
}

QString ExportaParaPlanilha(const QString& destino, const EscritaDePlanilha& escreve,
                            bool* semProgramaParaEla) {
    const std::string caminho = QFile::encodeName(destino).toStdString();
    QString semPrograma; // the file nobody could open, told once the writing is over
    const auto mostra = [&](const std::string& arquivo) {
        if (!EntregaAoProgramaDePlanilhas(Nativo(arquivo))) semPrograma = Nativo(arquivo);
    };
    try {
        // Dropped before any message box comes up: a failed workbook has left no file by then.
        const std::unique_ptr<morvane::EscritorDeLinhas> escritor = morvane::EscritorPara(caminho);
        escreve(*escritor, mostra);
    } catch (const morvane::SilentAbort&) {
        return {}; // cancelled: the workbook went with its temporary file
    } catch (const std::exception& e) {
        Mensagens().erro(morvane::TextoDoErro(morvane::MensagemDe(e)));
        return {};
    }
    if (semProgramaParaEla) *semProgramaParaEla = !semPrograma.isEmpty();
    if (!semPrograma.isEmpty()) AvisaSemProgramaDePlanilhas(semPrograma);
    return destino;
}

bool ExportaExcel(QWidget* parent, morvane::data::Dataset& dataset, bool salvar, const QString& nomeArquivo) {
    QString destino = nomeArquivo;
    if (!salvar)
        // Named after the moment too, so each press gives a workbook of its own.
        destino = NovaPlanilha(nomeArquivo + QLatin1Char('-') +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")));
    else if (!destino.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        destino += QStringLiteral(".xlsx");

    const auto escreve = [&](morvane::EscritorDeLinhas& escritor,
                             const morvane::cadastro::EntregaDoArquivo& mostra) {
        // Lives only as long as the writing: it has gone before any message box comes up.
        QProgressDialog progresso(QStringLiteral("Exportando para a planilha..."), QStringLiteral("Cancelar"),
                                  0, 0, parent);
        progresso.setWindowTitle(QStringLiteral("Morvane"));
        progresso.setWindowModality(Qt::WindowModal);
        progresso.setMinimumDuration(500);
        progresso.setAutoReset(false);
        progresso.setAutoClose(false);
        const auto avisa = [&](std::uint32_t feitas, std::uint32_t total) {
            if (progresso.maximum() != static_cast<int>(total)) progresso.setMaximum(static_cast<int>(total));
            progresso.setValue(static_cast<int>(feitas));
            return !progresso.wasCanceled();
        };
        morvane::cadastro::ExportaExcel(dataset, escritor,
                                        salvar ? morvane::cadastro::EntregaDoArquivo() : mostra, avisa);
    };
    bool semPrograma = false;
    return !ExportaParaPlanilha(destino, escreve, &semPrograma).isEmpty() && !semPrograma;
}
