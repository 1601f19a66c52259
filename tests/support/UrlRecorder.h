#pragma once
// Stands in for the desktop's browser, mail program or help viewer: records every address
// the program asks the desktop to open, so no test ever launches anything.
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& esquemas) : esquemas_(esquemas) {
        for (const QString& e : esquemas_)
            QDesktopServices::setUrlHandler(e, this, "abrir");
    }
    ~UrlRecorder() override {
        for (const QString& e : esquemas_)
            QDesktopServices::unsetUrlHandler(e);
    }
    QList<QUrl> abertos;

public slots:
    void abrir(const QUrl& url) { abertos << url; }

private:
    QStringList esquemas_;
};
