#include "impressao/PdfDoBordero.h"

#include <QBuffer>
#include <QGuiApplication>
#include <memory>

#include "impressao/BorderoImpresso.h"
#include "impressao/PintorDePaginas.h"
#include "lib/Errors.h"

namespace morvane::impressao {
namespace {

// Qt's own notes (a runtime folder it defaults, a font it falls back from) are no business of the
// clerk's: the command's error output says only what the command has to say.
void Silencio(QtMsgType, const QMessageLogContext&, const QString&) {}

class AplicacaoSemJanela {
public:
    AplicacaoSemJanela() {
        if (QCoreApplication::instance()) return;
        anterior_ = qInstallMessageHandler(&Silencio);
        static char nome[] = "morvane-cli", opcao[] = "-platform", plataforma[] = "offscreen";
        static char* argv[] = {nome, opcao, plataforma, nullptr};
        static int argc = 3;
        aplicacao_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    ~AplicacaoSemJanela() {
        if (!aplicacao_) return;
        aplicacao_.reset();
        qInstallMessageHandler(anterior_);
    }
    AplicacaoSemJanela(const AplicacaoSemJanela&) = delete;
    AplicacaoSemJanela& operator=(const AplicacaoSemJanela&) = delete;

private:
    QtMessageHandler anterior_ = nullptr;
    std::unique_ptr<QGuiApplication> aplicacao_;
};

} // namespace

std::string PdfDoBordero(const cadastro::Bordero& bordero, const std::string& nomeDaPasta) {
    const AplicacaoSemJanela aplicacao;
    QByteArray pdf;
    QBuffer destino(&pdf);
    destino.open(QIODevice::WriteOnly);
    if (!GravaPdf(destino, PaginasDoBordero(bordero, nomeDaPasta), TituloDoBordero(bordero)))
        throw Error("não foi possível desenhar o borderô");
    return pdf.toStdString();
}

} // namespace morvane::impressao
