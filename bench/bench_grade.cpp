// The register page over a million cheques: the first screen painted after opening, the whole order
// known (the scroll bar exact), Ctrl+End once it is, a title click's new order, Page Down and the
// arrows, Localizar's first screen of rows found, and what the open page adds to the process's memory. The
// page is the real one, shown on the offscreen platform; a screen is painted synchronously after each step,
// so the times include reading the rows shown.
#include <benchmark/benchmark.h>

#ifdef MORVANE_BENCH_JANELA
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>

#include "app/GradeDados.h"
#include "app/PaginaCheques.h"
#include "bench/BenchJanela.h"
#include "bench/BenchMemory.h"
#include "bench/BenchRegister.h"
#include "cadastro/Tables.h"
#include "controls/ValorEdit.h"
#include "tests/support/SimulatedShare.h"

namespace {

using namespace morvane::bench;

// Kilobytes of the process's anonymous memory (heap and stacks: not the table files' pages).
long MemoriaKb() {
    return statusKb("RssAnon:");
}

// Seconds of processor time the process has used, all its threads together.
double CpuDoProcesso() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return double(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
           double(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

struct Pagina {
    std::unique_ptr<morvane::data::Dataset> tb = morvane::cadastro::makeChequesTable();
    std::unique_ptr<PaginaCheques> pagina;
    GradeDados* grade = nullptr;

    Pagina() {
        tb->setFilePath(registerWithRows(1000000));
        pagina = std::make_unique<PaginaCheques>(*tb, morvane::BuscaRegra(), nullptr);
        pagina->resize(387, 344);
        pagina->show();
        grade = pagina->DBGrid2;
        grade->setFocus();
        QApplication::processEvents();
    }
    ~Pagina() {
        pagina.reset();
        tb->close();
    }
    void Pinta() { grade->viewport()->repaint(); }
    bool EsperaOrdem() { return grade->modelo()->esperaOrdem(10000); }
};

// Opened by the first benchmark that needs it, for the rest of the run.
std::unique_ptr<Pagina>& Aberta() {
    static std::unique_ptr<Pagina> p;
    return p;
}

Pagina& A() {
    if (!Aberta()) Aberta() = std::make_unique<Pagina>();
    return *Aberta();
}

// What the page, opened and moved around, adds to the process: one pass, reported as a counter.
void BM_Memoria(benchmark::State& state) {
    registerWithRows(1000000);
    const long antes = MemoriaKb();
    Pagina& p = A();
    for (auto _ : state) {
        p.tb->open();
        p.EsperaOrdem();
        for (int i = 0; i < 50; ++i)
            QTest::keyClick(p.grade, Qt::Key_PageDown);
        QTest::keyClick(p.grade, Qt::Key_End, Qt::ControlModifier);
        p.pagina->DBGrid2TitleClick(QStringLiteral("VALOR"));
        p.EsperaOrdem();
        p.Pinta();
    }
    state.counters["growth_mb"] = double(MemoriaKb() - antes) / 1024.0;
}
BENCHMARK(BM_Memoria)->Iterations(1)->Unit(benchmark::kMillisecond);

// Opening the register with the page shown: the first screen painted.
void BM_AbrirPrimeiraTela(benchmark::State& state) {
    Pagina& p = A();
    for (auto _ : state) {
        state.PauseTiming();
        p.tb->close();
        QApplication::processEvents();
        state.ResumeTiming();
        p.tb->open();
        p.Pinta();
        state.PauseTiming();
        p.EsperaOrdem();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AbrirPrimeiraTela)->Iterations(10)->Unit(benchmark::kMillisecond);

// Opening until the whole order is known and swapped in (the scroll bar exact).
void BM_AbrirOrdemCompleta(benchmark::State& state) {
    Pagina& p = A();
    for (auto _ : state) {
        state.PauseTiming();
        p.tb->close();
        QApplication::processEvents();
        state.ResumeTiming();
        p.tb->open();
        p.Pinta();
        if (!p.EsperaOrdem()) state.SkipWithError("order not known");
        p.Pinta();
    }
    state.counters["rows"] = p.grade->model()->rowCount();
}
BENCHMARK(BM_AbrirOrdemCompleta)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_CtrlEndCtrlHome(benchmark::State& state) {
    Pagina& p = A();
    if (!p.tb->active()) p.tb->open();
    p.EsperaOrdem();
    bool fim = true;
    for (auto _ : state) {
        QTest::keyClick(p.grade, fim ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
        p.Pinta();
        fim = !fim;
    }
    state.counters["row"] = p.grade->currentIndex().row();
}
BENCHMARK(BM_CtrlEndCtrlHome)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PageDown(benchmark::State& state) {
    Pagina& p = A();
    if (!p.tb->active()) p.tb->open();
    p.EsperaOrdem();
    QTest::keyClick(p.grade, Qt::Key_Home, Qt::ControlModifier);
    for (auto _ : state) {
        QTest::keyClick(p.grade, Qt::Key_PageDown);
        p.Pinta();
    }
}
BENCHMARK(BM_PageDown)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SetaParaBaixo(benchmark::State& state) {
    Pagina& p = A();
    if (!p.tb->active()) p.tb->open();
    p.EsperaOrdem();
    for (auto _ : state) {
        QTest::keyClick(p.grade, Qt::Key_Down);
        p.Pinta();
    }
}
BENCHMARK(BM_SetaParaBaixo)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The painting alone, for comparison with the moves above.
void BM_SoPintar(benchmark::State& state) {
    Pagina& p = A();
    for (auto _ : state)
        p.Pinta();
}
BENCHMARK(BM_SoPintar)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A title click in the middle of the register: the first screen of the new order, then the whole.
void BM_TituloPrimeiraTela(benchmark::State& state) {
    Pagina& p = A();
    if (!p.tb->active()) p.tb->open();
    p.EsperaOrdem();
    p.tb->moveBy(500000);
    const char* ordens[] = {"VALOR", "BANCO", "INCLUSAO", "DEPOSITO"};
    int i = 0;
    for (auto _ : state) {
        p.pagina->DBGrid2TitleClick(QLatin1String(ordens[i++ % 4]));
        p.Pinta();
        state.PauseTiming();
        p.EsperaOrdem();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TituloPrimeiraTela)->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_TituloOrdemCompleta(benchmark::State& state) {
    Pagina& p = A();
    if (!p.tb->active()) p.tb->open();
    p.EsperaOrdem();
    const char* ordens[] = {"VALOR", "BANCO", "INCLUSAO", "DEPOSITO"};
    int i = 0;
    for (auto _ : state) {
        p.pagina->DBGrid2TitleClick(QLatin1String(ordens[i++ % 4]));
        p.Pinta();
        if (!p.EsperaOrdem()) state.SkipWithError("order not known");
        p.Pinta();
    }
}
BENCHMARK(BM_TituloOrdemCompleta)->Iterations(8)->Unit(benchmark::kMillisecond);

// Localizar: from the text (and ranges) typed to the first screen of rows found painted, then all
// shown again. The rows found come from the worker's one pass over the register. Memory: what the
// page holds once the answer is in, and the peak while the worker reads, over the page before.
void BM_LocalizarPrimeiraTela(benchmark::State& state, const char* texto, const char* de, const char* ate) {
    Pagina& p = A();
    if (!p.tb->active()) p.tb->open();
    p.EsperaOrdem();
    PaginaCheques& pg = *p.pagina;
    const long antes = MemoriaKb();
    resetPeak();
    const long picoAntes = statusKb("VmHWM:");
    int achadas = 0;
    double cpu = 0; // of every thread: on a loaded machine, about what the wall time would be on an idle one
    for (auto _ : state) {
        const double cpuAntes = CpuDoProcesso();
        pg.edValorDe->lineEdit()->setText(QLatin1String(de));
        pg.edValorAte->lineEdit()->setText(QLatin1String(ate));
        // Waited for asleep: a polling wait would take a core from the worker on this 2-core machine.
        QSignalSpy pronta(p.grade->modelo(), &ModeloTabela::ordemPronta);
        pg.edLocalizar->setText(QString::fromUtf8(texto));
        if (!pronta.wait(10000)) state.SkipWithError("no answer");
        p.Pinta();
        achadas = p.grade->model()->rowCount();
        cpu += CpuDoProcesso() - cpuAntes;
        state.PauseTiming();
        QTest::keyClick(pg.edLocalizar, Qt::Key_Escape);
        p.EsperaOrdem();
        state.ResumeTiming();
    }
    state.counters["rows_found"] = achadas;
    state.counters["process_cpu_ms"] = cpu * 1000 / double(state.iterations());
    state.counters["growth_mb"] = double(MemoriaKb() - antes) / 1024.0;
    state.counters["peak_growth_mb"] = double(statusKb("VmHWM:") - picoAntes) / 1024.0;
}
BENCHMARK_CAPTURE(BM_LocalizarPrimeiraTela, emitente_raro, "emitente 777777", "", "")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalizarPrimeiraTela, um_em_dez, "emitente 1", "", "")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalizarPrimeiraTela, so_valor, "", "1.000,00", "2.000,00")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A cheque recorded (as the validation page does) while the page shows a million rows: the new row
// placed in the whole order and made the grid's current row. On a fresh copy of the register each
// run: the bands recorded are the same every run, and a copy kept from the last run already holds
// them (the register refuses a band twice).
void BM_GravarComAPaginaAberta(benchmark::State& state) {
    const std::string origem = registerWithRows(1000000);
    const std::string pasta = benchFolder() + "/grade/";
    std::filesystem::create_directories(pasta);
    for (const char* f : {"Cheques.dbf", "Cheques.mdx"})
        std::filesystem::copy_file(origem + f, pasta + f, std::filesystem::copy_options::overwrite_existing);
    auto tb = morvane::cadastro::makeChequesTable();
    tb->setFilePath(pasta);
    tb->open();
    PaginaCheques pagina(*tb, morvane::BuscaRegra(), nullptr);
    pagina.resize(387, 344);
    pagina.show();
    GradeDados* grade = pagina.DBGrid2;
    grade->modelo()->esperaOrdem(10000);
    uint32_t i = 0;
    for (auto _ : state) {
        tb->insert();
        // A valid band of an account the benchmark register does not use, and a value: the
        // register's check refuses a row without them.
        tb->fieldByName(morvane::cadastro::cheques::CMC7).setAsString(validBand(i++, 987654));
        tb->fieldByName(morvane::cadastro::cheques::DEPOSITO)
            .setAsDate(sys_days(year(2020) / 1 / 1) + days(i % 365));
        tb->fieldByName(morvane::cadastro::cheques::VALOR).setAsFloat(10 + i % 900);
        tb->post();
        grade->viewport()->repaint();
        if (grade->modelo()->recNoDaLinha(grade->currentIndex().row()) != tb->recNo())
            state.SkipWithError("the new row is not the grid's current row");
    }
    state.counters["rows"] = grade->model()->rowCount();
}
BENCHMARK(BM_GravarComAPaginaAberta)->Iterations(50)->Unit(benchmark::kMillisecond);

#ifdef MORVANE_SIMULATED_SHARE
// The page open on a register of 10^5 or 10^6 rows in a folder of the simulated network share (100 Mbit,
// 0.5 ms, nothing cached) while another program appends one cheque: what the page reads through the
// link until the new row is among its lines, and how long after the append that is (the change
// poll, the share's attribute cache and the reads). The other program writes to the source folder,
// so only the page's own reads cross the counted link.
void BM_PartilhaChequeDeOutroPrograma(benchmark::State& state) {
    const std::string origem = registerWithRows(uint32_t(state.range(0)));
    const std::string pasta = benchFolder() + "/grade-partilha/";
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    for (const char* f : {"Cheques.dbf", "Cheques.mdx"})
        std::filesystem::copy_file(origem + f, pasta + f);
    morvane::testing::SimulatedShare partilha(pasta);
    if (!partilha.mounted()) return state.SkipWithError(partilha.whyNot().c_str());
    auto tb = morvane::cadastro::makeChequesTable();
    tb->setFilePath(partilha.path() + "/");
    tb->open();
    auto pagina = std::make_unique<PaginaCheques>(*tb, morvane::BuscaRegra(), nullptr);
    pagina->resize(387, 344);
    pagina->show();
    GradeDados* grade = pagina->DBGrid2;
    if (!grade->modelo()->esperaOrdem(300000)) return state.SkipWithError("the whole order did not come");
    grade->viewport()->repaint();
    auto outro = morvane::cadastro::makeChequesTable();
    outro->setFilePath(pasta);
    outro->open();
    uint32_t i = 0;
    double kb = 0, maiorKb = 0;
    for (auto _ : state) {
        const int antes = grade->model()->rowCount();
        outro->insert();
        outro->fieldByName(morvane::cadastro::cheques::CMC7).setAsString(bandOf(3000000 + i++));
        outro->fieldByName(morvane::cadastro::cheques::DEPOSITO)
            .setAsDate(sys_days(year(2020) / 1 / 1) + days(i * 37 % 365));
        outro->post();
        partilha.resetCounters();
        QElapsedTimer relogio;
        relogio.start();
        if (!QTest::qWaitFor([&] { return grade->model()->rowCount() == antes + 1; }, 10000))
            return state.SkipWithError("the new row did not show");
        grade->viewport()->repaint();
        state.SetIterationTime(double(relogio.nsecsElapsed()) / 1e9);
        const double lidos = double(partilha.counters().readBytes) / 1024.0;
        kb += lidos;
        maiorKb = std::max(maiorKb, lidos);
    }
    state.counters["kB_lidos"] = kb / double(state.iterations());
    state.counters["kB_lidos_max"] = maiorKb;
    pagina.reset();
    tb->close();
}
BENCHMARK(BM_PartilhaChequeDeOutroPrograma)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv) {
    return morvane::bench::runWindowBenchmarks(argc, argv, [] { Aberta().reset(); });
}

#else
// Built without the window: nothing to time.
int main() {
    return 0;
}
#endif
