#pragma once
// A label that shows a web or mail address and opens it with the desktop's own program
// when clicked: blue, underlined, with the hand pointer.
#include <QLabel>
#include <QString>
#include <QUrl>

class TDrovLinkLabel : public QLabel {
    Q_OBJECT
public:
    // The maker's web site, given to every new label until its owner sets another address.
    static const QString EnderecoPadrao;

    explicit TDrovLinkLabel(QWidget* parent = nullptr);

    const QString& URL() const { return url_; }
    // Stores the address with the letters A-Z in lower case (nothing else changes, accented
    // letters included) and shows it as the caption.
    void setURL(const QString& endereco);

    // What a click hands to the desktop: "mailto:" before an address with "@", otherwise
    // the address itself.
    QString Destino() const;
    // The address a click opens: Destino() as the desktop takes it, when it is a web (http,
    // https) or mail address; an empty address, which opens nothing, for any other kind.
    QUrl Alvo() const;

signals:
    // The label's own click, raised before the address is opened.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString url_;
    bool pressionado_ = false;
};
