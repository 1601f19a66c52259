#pragma once
// Records every message box the program asks for instead of showing it, so no modal box
// waits for a click inside a test.
#include <QString>
#include <functional>
#include <vector>

#include "app/Falhas.h"

struct CaixaPedida {
    enum Tipo { Erro, Mensagem, Informacao, Pergunta } tipo;
    QString texto;
};

class MensageiroFalso : public morvane::Mensageiro {
public:
    MensageiroFalso() : anterior_(morvane::InstalarMensageiro(this)) {}
    ~MensageiroFalso() override { morvane::InstalarMensageiro(anterior_); }
    MensageiroFalso(const MensageiroFalso&) = delete;
    MensageiroFalso& operator=(const MensageiroFalso&) = delete;

    void erro(const QString& texto) override {
        caixas.push_back({CaixaPedida::Erro, texto});
        if (enquantoMostra) enquantoMostra();
    }
    void mensagem(const QString& texto) override { caixas.push_back({CaixaPedida::Mensagem, texto}); }
    void informacao(const QString& texto) override { caixas.push_back({CaixaPedida::Informacao, texto}); }
    // Answers with `resposta` (OK unless a test says otherwise).
    bool confirma(const QString& texto) override {
        caixas.push_back({CaixaPedida::Pergunta, texto});
        return resposta;
    }

    bool resposta = true;
    // Runs while an error box would be open: what a real, modal box does to the window meanwhile.
    std::function<void()> enquantoMostra;

    std::vector<CaixaPedida> caixas;

private:
    morvane::Mensageiro* anterior_;
};
