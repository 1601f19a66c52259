#pragma once
// Whether the data folder answers. A folder on a network share stops answering when its server
// goes away, and the tables' open files stay dead even once it is back; the window hears of both
// turns and opens the tables again by path. A share whose server hangs, rather than going away,
// does not fail a look: the look just never comes back. So the looks (a stat of the folder and of
// its file system, and of the files the window has open; no read of any file) run on a thread of
// their own, and a look that has not come back within a bound is itself the sign: the window's
// thread only ever reads what the last look found.
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DbfFile.h"

class VigiaDaPasta : public QObject {
    Q_OBJECT
public:
    // How often the folder is looked at; also how soon a folder that went away is tried again.
    static constexpr int kIntervalo = 500;
    // A look that has not come back after this long: the folder does not answer.
    static constexpr int kSemResposta = 2000;
    // How long a question asked now (verifica) waits for its look.
    static constexpr int kEspera = 1500;
    // The last look is recent enough for the window to touch the folder itself, and none is late.
    static constexpr int kRecente = kIntervalo + 1500;
    static constexpr int kAtrasada = 1000;

    explicit VigiaDaPasta(QObject* parent = nullptr);
    ~VigiaDaPasta() override;

    // The folder as the system names it; the watch starts with it.
    void setPasta(const std::string& pasta);
    // The files the window has open in the folder. A share taken down cleanly leaves its mount point
    // behind as an empty local folder that answers: the open files missing from it say the share is
    // gone, and nothing is opened (or created) there in their place.
    // Each with its open descriptor: an opening that died with the share's last server is found by
    // the looks too (the file's path answers again, its old opening never does).
    struct ArquivoAberto {
        std::string caminho;
        int descritor = -1;
    };
    void setArquivosAbertos(std::function<std::vector<ArquivoAberto>()> arquivos) {
        arquivos_ = std::move(arquivos);
    }

    // A look now, waited for up to kEspera (the folder's turns are signalled before this returns);
    // one that does not come back by then is taken as the folder not answering. Whether it answers.
    bool verifica();
    bool responde() const { return aviso_.isEmpty(); }
    // The folder answered a look a moment ago and no look is late: a call into it now is all but
    // sure to come back at once. What the window's own calls into the folder wait on.
    bool respondeAgora() const;
    // "A pasta não responde: DIR (why)"; empty while it answers.
    const QString& aviso() const { return aviso_; }
    // When the folder last answered a look.
    QTime ultimaResposta() const { return ultimaResposta_; }
    // A file's attributes as the last look that answered found them, and when that look began; none
    // for a file not looked at (not open, or the folder not answering).
    struct Atributos {
        morvane::data::FileStamp carimbo;
        std::chrono::steady_clock::time_point quando;
    };
    std::optional<Atributos> atributosDe(const std::string& arquivo) const;
    // The last look that answered found the file's opening dead (the folder answers, the opening
    // does not: it must be opened again by path).
    bool aberturaMorta(const std::string& arquivo) const;

signals:
    void parou();
    void voltou();
    // Every look that found the folder answering (the window checks its open files then).
    void respondeu();

private:
    struct Sonda;
    // Takes what the looks found since the last time: turns signalled.
    void confere();
    void pede();
    void resultado(const std::string& mensagem);

    QTimer relogio_;
    std::string pasta_;
    std::function<std::vector<ArquivoAberto>()> arquivos_;
    std::shared_ptr<Sonda> sonda_;
    QString aviso_;
    QTime ultimaResposta_;
    uint64_t tratada_ = 0; // the last look whose answer was taken
    std::chrono::steady_clock::time_point respondeuEm_{};
};
