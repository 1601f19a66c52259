#pragma once
// A writer of rows that writes nothing: it records every call the export makes, in order, with whether
// the watched dataset's bound views were detached at that moment, and can be told to fail at a call.
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cadastro/ExportaExcel.h"
#include "data/Dataset.h"
#include "lib/Errors.h"
#include "lib/EscritorDeLinhas.h"

namespace morvane {

// How gtest shows a cell: t"text", n12.5, n12.5/2 (shown with 2 decimals), d2026-03-05, vazia.
inline void PrintTo(const Celula& c, std::ostream* os) {
    switch (c.tipo) {
    case Celula::Vazia:
        *os << "vazia";
        break;
    case Celula::Texto:
        *os << "t\"" << c.texto << '"';
        break;
    case Celula::Numero:
        *os << 'n' << TextoDoNumero(c.numero);
        if (c.casas >= 0) *os << '/' << c.casas; // the decimals it shows with
        break;
    case Celula::Data:
        *os << 'd' << static_cast<int>(c.data.year()) << '-' << static_cast<unsigned>(c.data.month()) << '-'
            << static_cast<unsigned>(c.data.day());
        break;
    }
}

} // namespace morvane

namespace morvane::testing {

inline Celula T(std::string_view texto) {
    return Celula::DeTexto(texto);
}
inline Celula N(double numero) {
    return Celula::DeNumero(numero);
}
// A sum of money, as the register's VALOR gives it: shown with two decimals.
inline Celula R(double numero) {
    return Celula::DeNumero(numero, 2);
}
inline Celula D(int ano, unsigned mes, unsigned dia) {
    return Celula::DeData(std::chrono::year(ano) / mes / dia);
}
inline const Celula V{};

struct ChamadaDeEscritor {
    std::string operacao; // "Cabecalho", "Linha", "Termina", "Mostra"
    std::vector<Celula> celulas;
    std::vector<std::string> nomes; // Cabecalho's; Mostra's file
    bool controlesDesligados = false;
};

class PlanilhaGravada : public EscritorDeLinhas {
public:
    explicit PlanilhaGravada(const data::Dataset* observado = nullptr, std::string destino = "gravada.xlsx")
        : EscritorDeLinhas(std::move(destino)), observado_(observado) {}

    std::vector<ChamadaDeEscritor> chamadas;
    // Fails the call of that operation (the n-th Linha, from 0, when falharNaLinha is set).
    std::optional<std::string> falharEm;
    std::optional<std::size_t> falharNaLinha;

    void Cabecalho(const std::vector<std::string>& nomes) override { Registra("Cabecalho", {}, nomes); }
    void Linha(const std::vector<Celula>& celulas) override {
        if (falharNaLinha && linhas_++ == *falharNaLinha) throw Error("a planilha foi fechada");
        Registra("Linha", celulas);
    }
    void Termina() override { Registra("Termina"); }

    // What the export hands the finished file to, recorded as "Mostra".
    cadastro::EntregaDoArquivo Mostra() {
        return [this](const std::string& arquivo) { Registra("Mostra", {}, {arquivo}); };
    }

    // The operations other than Linha, in order.
    std::vector<std::string> Operacoes() const {
        std::vector<std::string> r;
        for (const auto& c : chamadas)
            if (c.operacao != "Linha") r.push_back(c.operacao);
        return r;
    }
    std::vector<std::string> Nomes() const {
        for (const auto& c : chamadas)
            if (c.operacao == "Cabecalho") return c.nomes;
        return {};
    }
    // The cells of one row as a sheet numbers them: 2 is the first row below the header.
    std::vector<Celula> Linha(std::uint32_t linha) const {
        std::uint32_t n = 1;
        for (const auto& c : chamadas)
            if (c.operacao == "Linha" && ++n == linha) return c.celulas;
        return {};
    }
    // The last row's number as a sheet numbers them (1: the header alone).
    std::uint32_t UltimaLinha() const {
        std::uint32_t r = 0;
        for (const auto& c : chamadas)
            if (c.operacao == "Cabecalho" || c.operacao == "Linha") ++r;
        return r;
    }

private:
    void Registra(std::string operacao, std::vector<Celula> celulas = {},
                  std::vector<std::string> nomes = {}) {
        if (falharEm && *falharEm == operacao) throw Error("falha em " + operacao);
        chamadas.push_back({std::move(operacao), std::move(celulas), std::move(nomes),
                            observado_ && observado_->controlsDisabled()});
    }

    const data::Dataset* observado_;
    std::size_t linhas_ = 0;
};

} // namespace morvane::testing
