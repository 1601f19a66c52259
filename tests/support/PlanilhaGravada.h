#pragma once
// A spreadsheet that writes nothing: it records every call the export makes, in order, with whether
// the watched dataset's bound views were detached at that moment, and can be told to fail at a call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Dataset.h"
#include "lib/Planilha.h"

namespace morvane::testing {

struct ChamadaDePlanilha {
    std::string operacao; // "AdicionaPasta", "PoeCelula", "AjustaColunas", "Mostra", "SalvaComo", "Fecha"
    std::uint32_t linha = 0, coluna = 0;
    std::string texto; // PoeCelula's text, SalvaComo's name
    bool controlesDesligados = false;
};

class PlanilhaGravada : public Planilha {
public:
    explicit PlanilhaGravada(const data::Dataset* observado = nullptr) : observado_(observado) {}

    std::vector<ChamadaDePlanilha> chamadas;
    // Fails the call of that operation (the n-th PoeCelula when falharNaCelula is set).
    std::optional<std::string> falharEm;
    std::optional<std::size_t> falharNaCelula;
    bool indisponivel = false; // AdicionaPasta throws PlanilhaIndisponivel

    void AdicionaPasta() override {
        if (indisponivel) throw PlanilhaIndisponivel();
        Registra("AdicionaPasta");
    }
    void PoeCelula(std::uint32_t linha, std::uint32_t coluna, std::string_view texto) override {
        if (falharNaCelula && celulas_++ == *falharNaCelula) throw Error("a planilha foi fechada");
        Registra("PoeCelula", linha, coluna, std::string(texto));
    }
    void AjustaColunas() override { Registra("AjustaColunas"); }
    void Mostra() override { Registra("Mostra"); }
    void SalvaComo(const std::string& nome) override { Registra("SalvaComo", 0, 0, nome); }
    void Fecha() override { Registra("Fecha"); }

    // The operations other than PoeCelula, in order.
    std::vector<std::string> Operacoes() const {
        std::vector<std::string> r;
        for (const auto& c : chamadas)
            if (c.operacao != "PoeCelula") r.push_back(c.operacao);
        return r;
    }
    // The texts of one sheet row, by column (empty where nothing was put).
    std::vector<std::string> Linha(std::uint32_t linha) const {
        std::vector<std::string> r;
        for (const auto& c : chamadas)
            if (c.operacao == "PoeCelula" && c.linha == linha) {
                if (r.size() < c.coluna) r.resize(c.coluna);
                r[c.coluna - 1] = c.texto;
            }
        return r;
    }
    std::uint32_t UltimaLinha() const {
        std::uint32_t r = 0;
        for (const auto& c : chamadas)
            if (c.operacao == "PoeCelula") r = std::max(r, c.linha);
        return r;
    }

private:
    void Registra(std::string operacao, std::uint32_t linha = 0, std::uint32_t coluna = 0,
                  std::string texto = {}) {
        if (falharEm && *falharEm == operacao) throw Error("falha em " + operacao);
        chamadas.push_back({std::move(operacao), linha, coluna, std::move(texto),
                            observado_ && observado_->controlsDisabled()});
    }

    const data::Dataset* observado_;
    std::size_t celulas_ = 0;
};

} // namespace morvane::testing
