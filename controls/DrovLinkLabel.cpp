#include "controls/DrovLinkLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

const QString TDrovLinkLabel::EnderecoPadrao = QStringLiteral("http://www.example.com.br");

TDrovLinkLabel::TDrovLinkLabel(QWidget* parent) : QLabel(parent) {
    QPalette cores = palette();
    cores.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(cores);
    QFont fonte = font();
    fonte.setBold(false);
    fonte.setItalic(false);
    fonte.setStrikeOut(false);
    fonte.setUnderline(true);
    setFont(fonte);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setURL(EnderecoPadrao);
}

void TDrovLinkLabel::setURL(const QString& endereco) {
    QString guardado = endereco;
    for (QChar& c : guardado)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    url_ = guardado;
    setText(url_);
}

QString TDrovLinkLabel::Destino() const {
    return url_.contains(u'@') ? QStringLiteral("mailto:") + url_ : url_;
}

void TDrovLinkLabel::mousePressEvent(QMouseEvent* e) {
    pressionado_ = e->button() == Qt::LeftButton;
    QLabel::mousePressEvent(e);
}

void TDrovLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    const bool clique =
        pressionado_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressionado_ = false;
    QLabel::mouseReleaseEvent(e);
    if (!clique) return;
    emit clicked();
    // The desktop decides what opens the address; if nothing can, the clerk simply sees
    // nothing happen, so the answer is not examined.
    const QUrl alvo = Alvo();
    if (alvo.isValid()) QDesktopServices::openUrl(alvo);
}

QUrl TDrovLinkLabel::Alvo() const {
    // An address without a scheme ("www.example.com.br") is taken as a web address, as a
    // browser would. Only a web page or a new mail is ever opened: an address set from
    // elsewhere must not start a program or open a local file through the desktop.
    const QUrl alvo = QUrl::fromUserInput(Destino());
    const QString esquema = alvo.scheme();
    if (esquema == QLatin1String("http") || esquema == QLatin1String("https") ||
        esquema == QLatin1String("mailto"))
        return alvo;
    return {};
}
