/*
 * Polls the data folder by timer and turns each look into signals. An empty aviso_ means the
 * folder answers, so parou and voltou go out only when that state turns, while respondeu follows
 * each good look. setPasta starts the timer; until a folder is set, verifica returns true and
 * signals nothing.
 */
#include "app/VigiaDaPasta.h"

#include "lib/PastaQueNaoResponde.h"

#include <cerrno>
#include <sys/stat.h>

VigiaDaPasta::VigiaDaPasta(QObject* parent) : QObject(parent) {
    relogio_.setInterval(kIntervalo);
    connect(&relogio_, &QTimer::timeout, this, &VigiaDaPasta::verifica);
}

void VigiaDaPasta::setPasta(const std::string& pasta) {
    pasta_ = pasta;
    aviso_.clear();
    ultimaResposta_ = QTime::currentTime();
    relogio_.start();
}

bool VigiaDaPasta::verifica() {
    if (pasta_.empty()) return true;
    std::string mensagem = morvane::PastaQueNaoResponde(pasta_);
    if (mensagem.empty() && arquivos_)
        for (const std::string& arquivo : arquivos_()) {
            struct stat st {};
            // Other stat errors don't prove the file gone and are passed over.
            if (::stat(arquivo.c_str(), &st) != 0 && errno == ENOENT) {
                const std::string nome = arquivo.substr(arquivo.find_last_of('/') + 1);
                mensagem = "a pasta não responde: " + pasta_ + " (" + nome +
                           ", que estava aberto, não está mais nela: a partilha de rede foi desligada?)";
                break;
            }
        }
    if (mensagem.empty()) {
        ultimaResposta_ = QTime::currentTime();
        // Taken before aviso_ is cleared, which would erase the trace of the outage.
        const bool voltando = !aviso_.isEmpty();
        aviso_.clear();
        if (voltando) emit voltou();
        emit respondeu();
        return true;
    }
    const bool parando = aviso_.isEmpty();
    aviso_ = QString::fromStdString(mensagem);
    aviso_[0] = aviso_[0].toUpper();
    if (parando) emit parou();
    return false;
}
