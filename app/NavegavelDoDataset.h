#pragma once
// A dataset as a navigator drives it (controls/Navegavel.h).
#include "controls/Navegavel.h"
#include "data/Dataset.h"

namespace morvane {

class NavegavelDoDataset final : public Navegavel {
public:
    explicit NavegavelDoDataset(data::Dataset& ds) : ds_(ds) {}

    Estado estado() const override {
        if (!ds_.active()) return Estado::Fechada;
        switch (ds_.state()) {
        case data::DatasetState::Edit:
            return Estado::Editando;
        case data::DatasetState::Insert:
            return Estado::Inserindo;
        case data::DatasetState::Inactive:
            return Estado::Fechada;
        case data::DatasetState::Browse:
            break;
        }
        return Estado::Navegando;
    }
    bool somenteLeitura() const override { return ds_.readOnly(); }
    uint32_t linhaAtual() const override { return ds_.recNo(); }
    bool temAntes() override { return !ds_.recNosBefore(ds_.recNo(), 1).empty(); }
    bool temDepois() override { return !ds_.recNosAfter(ds_.recNo(), 1).empty(); }

    void primeira() override { ds_.first(); }
    void anterior() override { ds_.prior(); }
    void proxima() override { ds_.next(); }
    void ultima() override { ds_.last(); }
    void insere() override { ds_.insert(); }
    void apaga() override { ds_.deleteRecord(); }
    void edita() override { ds_.edit(); }
    void grava() override { ds_.post(); }
    void cancela() override { ds_.cancel(); }
    void atualiza() override { ds_.refresh(); }

    int escuta(std::function<void()> mudou) override {
        return ds_.subscribe([mudou = std::move(mudou)](const data::DatasetNotice& aviso) {
            // Typing into a field moves nothing and changes no state: the buttons stay as they are,
            // and a row filled field by field costs no look at the order.
            if (aviso.kind != data::DatasetEvent::FieldChanged) mudou();
        });
    }
    void esquece(int inscricao) override { ds_.unsubscribe(inscricao); }

private:
    data::Dataset& ds_;
};

} // namespace morvane
