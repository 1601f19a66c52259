#include "app/ChangePoll.h"

#include <algorithm>

#include "app/VigiaDaPasta.h"
#include "data/Dataset.h"

namespace {
// Polled twice a second, from the folder's looks when the window watches it (as often): rows another
// program writes show within a second.
constexpr int kVigia = 500;
} // namespace

ChangePoll::ChangePoll(morvane::data::Dataset& ds, QObject* parent) : QObject(parent), ds_(ds) {
    timer_.setInterval(kVigia);
    connect(&timer_, &QTimer::timeout, this, &ChangePoll::hora);
}

void ChangePoll::setVigia(const VigiaDaPasta* vigia) {
    disconnect(ligacao_);
    vigia_ = vigia;
    if (vigia_) ligacao_ = connect(vigia_, &VigiaDaPasta::respondeu, this, &ChangePoll::respondeu);
}

bool ChangePoll::podeLer() const {
    return !vigia_ || vigia_->respondeAgora();
}

bool ChangePoll::mudouDesdeOCarimbo() {
    if (!vigia_) return ds_.watcher().changedSince(carimbo_);
    if (const auto visto = vigia_->atributosDe(ds_.fileName()))
        return ds_.watcher().changedSince(carimbo_, visto->carimbo, visto->quando);
    // Not looked at yet (just opened): asked of the file itself, while the folder has just answered.
    return !podeLer() || ds_.watcher().changedSince(carimbo_);
}

void ChangePoll::abriu() {
    carimbo_ = ds_.watcher().changeStamp();
    linhasDoArquivo_ = ds_.recordCount();
    timer_.start();
}

void ChangePoll::vistoAgora() {
    carimbo_ = ds_.watcher().changeStamp();
}

void ChangePoll::linhaNoArquivo(uint32_t recno) {
    linhasDoArquivo_ = std::max(linhasDoArquivo_, recno);
}

std::optional<ChangePoll::Mudanca> ChangePoll::mudou() {
    if (vigia_) {
        // The file's attributes as the folder's last look found them: the poll waits on nothing.
        const auto visto = vigia_->atributosDe(ds_.fileName());
        if (!visto || !ds_.watcher().changedSince(carimbo_, visto->carimbo, visto->quando)) return {};
        // What changed is read from the folder: left for a later poll while it is late to answer.
        if (!vigia_->respondeAgora()) return {};
        carimbo_ = ds_.watcher().lastStamp();
    } else {
        if (!ds_.watcher().changedSince(carimbo_)) return {};
        carimbo_ = ds_.watcher().changeStamp();
    }
    Mudanca m{linhasDoArquivo_, ds_.recordCount()};
    linhasDoArquivo_ = m.agora;
    return m;
}
