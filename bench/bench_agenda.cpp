// The deposit schedule on the million-row register (deposit dates spread over 2020): one day, thirty
// days, and the schedule window opened on thirty days. Each reading walks the DEPOSITO tag from the
// period's first key, so its cost follows the cheques of the period, not the register.
#include <benchmark/benchmark.h>

#include "bench/BenchRegister.h"
#include "cadastro/Agenda.h"

#ifdef MORVANE_BENCH_JANELA
#include <QApplication>
#include <QTableWidget>

#include "app/AgendaDepositos.h"
#endif

using namespace morvane::cadastro;
using namespace std::chrono;

namespace {

using namespace morvane::bench;

std::unique_ptr<Dataset> registro() {
    auto t = makeChequesTable();
    t->setFilePath(registerWithRows(1000000));
    t->open();
    return t;
}

void schedule(benchmark::State& state, year_month_day de, year_month_day ate) {
    auto t = registro();
    int64_t cheques = 0;
    for (auto _ : state) {
        const Agenda a = AgendaDeDepositos(*t, de, ate);
        cheques = a.cheques;
        benchmark::DoNotOptimize(a.centavos);
    }
    if (cheques == 0) state.SkipWithError("the period holds no cheques");
    state.counters["cheques"] = double(cheques);
}

void BM_AgendaUmDia(benchmark::State& state) {
    schedule(state, year(2020) / 6 / 15, year(2020) / 6 / 15);
}
BENCHMARK(BM_AgendaUmDia)->Unit(benchmark::kMillisecond);

void BM_Agenda30Dias(benchmark::State& state) {
    schedule(state, year(2020) / 6 / 1, year(2020) / 6 / 30);
}
BENCHMARK(BM_Agenda30Dias)->Unit(benchmark::kMillisecond);

void BM_PrimeiroChequeDoDia(benchmark::State& state) {
    auto t = registro();
    for (auto _ : state)
        if (PrimeiroChequeDoDia(*t, year(2020) / 6 / 15) == 0) state.SkipWithError("no cheque that day");
}
BENCHMARK(BM_PrimeiroChequeDoDia)->Unit(benchmark::kMicrosecond);

#ifdef MORVANE_BENCH_JANELA
// From the button's click to the window painted with thirty days: built, read, shown.
void BM_JanelaAgenda30Dias(benchmark::State& state) {
    auto t = registro();
    int linhas = 0;
    for (auto _ : state) {
        auto* janela = new AgendaDepositos(*t, nullptr);
        janela->DefinirPeriodo(QDate(2020, 6, 1), QDate(2020, 6, 30));
        janela->show();
        janela->repaint();
        QApplication::processEvents();
        linhas = janela->tabela->rowCount();
        state.PauseTiming();
        delete janela;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (linhas != 30) state.SkipWithError("the window does not show the thirty days");
}
BENCHMARK(BM_JanelaAgenda30Dias)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv) {
#ifdef MORVANE_BENCH_JANELA
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
