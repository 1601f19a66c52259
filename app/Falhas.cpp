#include "app/Falhas.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

namespace morvane {

namespace {

const QString Titulo = QStringLiteral("Morvane");

// A box sized to a short text ("Cheque Rejeitado !") is narrower than the window manager's title bar
// needs for the caption beside its buttons, which then shows cut ("Mo… ne"): the box is at least this
// wide, and wider for a longer caption.
int LarguraMinima(const QString& titulo) {
    return std::max(260, QFontMetrics(QApplication::font()).horizontalAdvance(titulo) * 2 + 160);
}

void LarguraParaOTitulo(QMessageBox& caixa) {
    // The box fixes its own size from its layout when shown: the room goes into the layout.
    if (auto* grade = qobject_cast<QGridLayout*>(caixa.layout()))
        grade->addItem(
            new QSpacerItem(LarguraMinima(caixa.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
            grade->rowCount(), 0, 1, grade->columnCount());
}

// Every box of the program is a child of no window, so the platform centres it on screen.
void Caixa(QMessageBox::Icon icone, const QString& texto, const QString& titulo = Titulo) {
    QMessageBox caixa(icone, titulo, texto, QMessageBox::Ok);
    LarguraParaOTitulo(caixa);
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
    LarguraParaOTitulo(caixa);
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
