#pragma once
// Whether the data folder answers. A folder on a network share stops answering when its server
// goes away, and the tables' open files stay dead even once it is back; the window hears of both
// turns and opens the tables again by path. One look at the folder every few seconds, no read of
// any file.
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class VigiaDaPasta : public QObject {
    Q_OBJECT
public:
    // Also how often a folder that went away is tried again.
    static constexpr int kIntervalo = 2000;

    explicit VigiaDaPasta(QObject* parent = nullptr);

    // The folder as the system names it; the watch starts with it.
    void setPasta(const std::string& pasta);
    // The files the window has open in the folder. A share taken down cleanly leaves its mount point
    // behind as an empty local folder that answers: the open files missing from it say the share is
    // gone, and nothing is opened (or created) there in their place.
    void setArquivosAbertos(std::function<std::vector<std::string>()> arquivos) {
        arquivos_ = std::move(arquivos);
    }

    // Looks now; a turn is signalled before this returns. Whether the folder answers.
    bool verifica();
    bool responde() const { return aviso_.isEmpty(); }
    // "A pasta não responde: DIR (why)"; empty while it answers.
    const QString& aviso() const { return aviso_; }
    // When the folder last answered a look.
    QTime ultimaResposta() const { return ultimaResposta_; }

signals:
    void parou();
    void voltou();
    // Every look that found the folder answering (the window checks its open files then).
    void respondeu();

private:
    QTimer relogio_;
    std::string pasta_;
    std::function<std::vector<std::string>()> arquivos_;
    QString aviso_;
    QTime ultimaResposta_;
};
