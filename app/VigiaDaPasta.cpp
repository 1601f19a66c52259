#include "app/VigiaDaPasta.h"

#include "lib/PastaQueNaoResponde.h"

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
    const std::string mensagem = morvane::PastaQueNaoResponde(pasta_);
    if (mensagem.empty()) {
        ultimaResposta_ = QTime::currentTime();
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
