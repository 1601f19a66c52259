#include "app/Falhas.h"

#include <QApplication>
#include <QMessageBox>

namespace morvane {

namespace {

const QString Titulo = QStringLiteral("Morvane");

// Every box of the program is a child of no window, so the platform centres it on screen.
void Caixa(QMessageBox::Icon icone, const QString& texto, const QString& titulo = Titulo) {
    QMessageBox caixa(icone, titulo, texto, QMessageBox::Ok);
    caixa.exec();
}

Mensageiro* instalado = nullptr;
std::function<QString(const QString&)> falhaDaPasta;

} // namespace

void MensageiroCaixas::erro(const QString& texto) {
    Caixa(QMessageBox::Critical, texto);
}
void MensageiroCaixas::mensagem(const QString& texto) {
    Caixa(QMessageBox::NoIcon, texto);
}
void MensageiroCaixas::informacao(const QString& texto) {
    // The platform's own information box, captioned with its kind rather than the program's name.
    Caixa(QMessageBox::Information, texto, QStringLiteral("Information"));
}

bool MensageiroCaixas::confirma(const QString& texto) {
    QMessageBox caixa(QMessageBox::Question, Titulo, texto, QMessageBox::Ok | QMessageBox::Cancel);
    caixa.setDefaultButton(QMessageBox::Ok);
    return caixa.exec() == QMessageBox::Ok;
}

Mensageiro& Mensagens() {
    static MensageiroCaixas caixas;
    return instalado ? *instalado : caixas;
}

Mensageiro* InstalarMensageiro(Mensageiro* outro) {
    return std::exchange(instalado, outro);
}

QString TextoDoErro(const QString& mensagem) {
    if (mensagem.isEmpty()) return mensagem;
    // The last code point, a character outside the basic plane included.
    const QList<uint> pontos = mensagem.right(2).toUcs4();
    return pontos.last() > uint(u'.') ? mensagem + u'.' : mensagem;
}

QString MensagemDe(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

void InstalarFalhaDaPasta(std::function<QString(const QString& mensagem)> explicacao) {
    falhaDaPasta = std::move(explicacao);
}

QString MensagemDaFalha(const std::exception& e) {
    const QString propria = MensagemDe(e);
    if (!falhaDaPasta) return propria;
    const QString daPasta = falhaDaPasta(propria);
    return daPasta.isEmpty() ? propria : daPasta;
}

void MostraFalha(const std::exception& e) {
    if (dynamic_cast<const SilentAbort*>(&e)) return;
    Mensagens().erro(TextoDoErro(MensagemDaFalha(e)));
}

} // namespace morvane
