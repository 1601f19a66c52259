// The returned cheques at 10^6 cheques and 10^4 returns: the account's record a validated band looks
// up (one path down the register's BANCO tag and one down the returns' CONTA tag), locally and on the
// simulated share, and marking a return (one row written).
//
// Figures to hold: the record under 5 ms locally and at most 64 KB read on the share, the returns'
// table opened for it as the window opens it; a return marked under 5 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "bench/BenchRegister.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/FichaDaConta.h"
#include "tests/support/SimulatedShare.h"

namespace {

using namespace morvane;
using morvane::testing::SimulatedShare;

constexpr uint32_t kCheques = 1000000;
constexpr uint32_t kDevolucoes = 10000;

struct Conta {
    std::string banda, banco, agencia, conta;
};

// The account of register row `linha`.
Conta ContaDaLinha(data::Dataset& registro, uint32_t linha) {
    data::RowView r;
    registro.readRow(linha, r);
    const auto t = [&](const char* campo) { return registro.fieldByName(campo).asString(r); };
    return {t(cadastro::cheques::CMC7), t(cadastro::cheques::BANCO), t(cadastro::cheques::AGENCIA),
            t(cadastro::cheques::CONTA)};
}

// A copy of the 10^6 register with 10^4 returns of its rows 1, 101, 201, ... written beside it, made
// once and kept between runs.
std::string PastaComDevolucoes() {
    const std::string pasta = bench::registerCopy(kCheques, "devolucoes") + "/";
    if (std::filesystem::exists(pasta + "Devolucoes.mdx")) return pasta;
    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(pasta);
    registro->open();
    auto dev = cadastro::makeDevolucoesTable();
    dev->setFilePath(pasta);
    dev->open();
    for (uint32_t i = 0; i < kDevolucoes; ++i) {
        const Conta c = ContaDaLinha(*registro, 1 + i * 100);
        dev->insert();
        dev->fieldByName(cadastro::devolucoes::CMC7).setAsString(c.banda);
        dev->fieldByName(cadastro::devolucoes::BANCO).setAsString(c.banco);
        dev->fieldByName(cadastro::devolucoes::AGENCIA).setAsString(c.agencia);
        dev->fieldByName(cadastro::devolucoes::CONTA).setAsString(c.conta);
        dev->fieldByName(cadastro::devolucoes::MOTIVO).setAsString(i % 2 ? "11" : "12");
        dev->fieldByName(cadastro::devolucoes::SITUACAO).setAsString("A");
        dev->fieldByName(cadastro::devolucoes::DEVOLUCAO)
            .setAsDate(std::chrono::sys_days(std::chrono::year(2020) / 6 / 1) + std::chrono::days(i % 200));
        dev->post();
    }
    return pasta;
}

struct Tabelas {
    std::unique_ptr<data::Dataset> registro = cadastro::makeChequesTable();
    std::unique_ptr<data::Dataset> devolucoes = cadastro::makeDevolucoesTable();
    explicit Tabelas(const std::string& pasta) {
        registro->setFilePath(pasta);
        registro->open();
        devolucoes->setFilePath(pasta);
        devolucoes->open();
    }
};

// Accounts looked up in turn: half with returns (rows 1, 101, ...), half without.
std::vector<Conta> Contas(data::Dataset& registro) {
    std::vector<Conta> contas;
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i)
        contas.push_back(
            ContaDaLinha(registro, i % 2 ? 1 + (rng() % kDevolucoes) * 100 : 2 + rng() % (kCheques - 2)));
    return contas;
}

void BM_FichaDaContaLocal(benchmark::State& state) {
    Tabelas t(PastaComDevolucoes());
    data::Dataset& registro = *t.registro;
    data::Dataset& dev = *t.devolucoes;
    const std::vector<Conta> contas = Contas(registro);
    size_t i = 0, comAviso = 0;
    for (auto _ : state) {
        const Conta& c = contas[i++ % contas.size()];
        const cadastro::FichaDaConta f = cadastro::FichaDaContaDe(registro, dev, c.banco, c.agencia, c.conta);
        comAviso += !cadastro::AvisoDaConta(f).empty();
        benchmark::DoNotOptimize(f);
    }
    state.counters["com_aviso"] = double(comAviso) / double(std::max<size_t>(i, 1));
}
BENCHMARK(BM_FichaDaContaLocal)->Unit(benchmark::kMillisecond);

// As the validation page looks it up with the register open: the returns' table opened, the record
// read, the table closed; nothing cached on the share.
void BM_FichaDaContaNaPartilha(benchmark::State& state) {
    const std::string pasta = PastaComDevolucoes();
    SimulatedShare partilha(pasta);
    if (!partilha.mounted()) return state.SkipWithError(partilha.whyNot().c_str());
    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(partilha.path() + "/");
    registro->open();
    const std::vector<Conta> contas = Contas(*registro);
    size_t i = 0;
    double maiorKb = 0, somaKb = 0;
    for (auto _ : state) {
        const Conta& c = contas[i++ % contas.size()];
        partilha.resetCounters();
        auto dev = cadastro::DevolucoesParaLer(*registro);
        const cadastro::FichaDaConta f =
            cadastro::FichaDaContaDe(*registro, *dev, c.banco, c.agencia, c.conta);
        benchmark::DoNotOptimize(f);
        const double kb = double(partilha.counters().readBytes) / 1024.0;
        maiorKb = std::max(maiorKb, kb);
        somaKb += kb;
    }
    state.counters["kB_lidos"] = somaKb / double(std::max<size_t>(i, 1));
    state.counters["kB_lidos_max"] = maiorKb;
}
BENCHMARK(BM_FichaDaContaNaPartilha)->Iterations(40)->Unit(benchmark::kMillisecond);

// Marking a return of a cheque not returned yet: the register's row found, one row written.
void BM_MarcarDevolucao(benchmark::State& state) {
    Tabelas t(PastaComDevolucoes());
    data::Dataset& registro = *t.registro;
    data::Dataset& dev = *t.devolucoes;
    // Rows never returned: those between the returned ones, from where the last run stopped.
    static uint32_t linha = 50 + dev.recordCount() * 100 % kCheques;
    cadastro::LinhaDoCheque(registro, ContaDaLinha(registro, 2).banda); // the band look-up file made first
    for (auto _ : state) {
        state.PauseTiming();
        const std::string banda = ContaDaLinha(registro, linha).banda;
        linha = linha + 100 > kCheques ? 50 : linha + 100;
        state.ResumeTiming();
        cadastro::RegistraDevolucao(registro, dev, {banda, "11", std::chrono::year(2020) / 7 / 1, ""});
    }
}
BENCHMARK(BM_MarcarDevolucao)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
