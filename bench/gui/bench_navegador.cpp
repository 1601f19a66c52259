// The navigator over the million-row register: every notice of the table sets its ten buttons again,
// and a move sends a few notices, so each setting must cost next to nothing however large the table.
#include <QAbstractButton>
#include <QApplication>
#include <benchmark/benchmark.h>

#include "app/NavegavelDoDataset.h"
#include "bench/BenchRegister.h"
#include "controls/Navegador.h"

namespace {

using namespace morvane::bench;

enum Lugar { Primeira, Meio, Ultima };

struct Registro {
    std::unique_ptr<Dataset> tabela = makeChequesTable();
    Navegador nav;

    Registro(const char* ordem, Lugar lugar) {
        tabela->setFilePath(registerWithRows(1000000));
        tabela->setIndexName(ordem);
        tabela->open();
        nav.setTabela(std::make_unique<morvane::NavegavelDoDataset>(*tabela));
        if (lugar == Ultima) tabela->last();
        if (lugar == Meio) tabela->moveBy(500000);
    }
};

const char* ordemDe(int64_t i) {
    return i == 0 ? "" : ordens::DEPOSITO;
}

// One setting of the buttons: enabling the controls again sends exactly one notice.
void BM_SetButtons(benchmark::State& state) {
    Registro r(ordemDe(state.range(0)), static_cast<Lugar>(state.range(1)));
    for (auto _ : state) {
        r.tabela->disableControls();
        r.tabela->enableControls();
    }
    benchmark::DoNotOptimize(r.nav.botao(Navegador::Botao::Proximo)->isEnabled());
    state.SetLabel(std::string(state.range(0) == 0 ? "row order" : "DEPOSITO") +
                   (state.range(1) == Primeira ? ", first row"
                    : state.range(1) == Meio   ? ", middle row"
                                               : ", last row"));
}
BENCHMARK(BM_SetButtons)->ArgsProduct({{0, 1}, {Primeira, Meio, Ultima}})->Unit(benchmark::kMicrosecond);

// A click on "Próximo Registro" and one on "Registro Anterior": two moves and every notice they send.
void BM_ClickNextThenPrior(benchmark::State& state) {
    Registro r(ordemDe(state.range(0)), Meio);
    QAbstractButton* proximo = r.nav.botao(Navegador::Botao::Proximo);
    QAbstractButton* anterior = r.nav.botao(Navegador::Botao::Anterior);
    for (auto _ : state) {
        proximo->click();
        anterior->click();
    }
    state.SetLabel(state.range(0) == 0 ? "row order" : "DEPOSITO");
}
BENCHMARK(BM_ClickNextThenPrior)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
