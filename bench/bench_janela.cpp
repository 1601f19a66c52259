// The main window as the program starts it, its tables in a folder of the simulated office network
// share (tests/support: 100 Mbit, 0.5 ms round trip, nothing cached), recording on, over registers of
// 10^5 and 10^6 rows: how long until it is shown, what it read through the link by then, by the time
// the page "Cheques" shows its first screen and once the grid knows the whole order; what a title
// click's new order reads beside the size of the tag it sorts by; and, step by step, where the bytes
// of an opening go. Bytes are exact and the same on every run; times are noisy.
//
// Counters: *_kB bytes read through the link (kB), *_leituras read requests, *_s seconds;
// registro_kB the register's .dbf and .mdx, etiqueta_kB the tag's blocks in the .mdx (its header and
// its tree), alem_da_etiqueta_B what a title click read beyond them, in bytes (_1o_: the first
// click of that order in the window, whose rows are not yet read).
#include <benchmark/benchmark.h>

#ifdef MORVANE_BENCH_JANELA
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Captura.h"
#include "app/GradeDados.h"
#include "app/PaginaCheques.h"
#include "app/VigiaDaPasta.h"
#include "bench/BenchJanela.h"
#include "bench/BenchRegister.h"
#include "cadastro/Tables.h"
#include "data/mdx/MdxStore.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/SimulatedShare.h"
#include "tests/support/TamanhoDaEtiqueta.h"

namespace {

using namespace morvane;
using morvane::testing::ShareTraffic;
using morvane::testing::SimulatedShare;
using morvane::testing::TamanhoDaEtiqueta;

// A copy of the benchmark register of that size, with the bank-rules table beside it, as a clerk's
// data folder holds them; opened once by a writer, as the clerks' copies open it every day.
std::string PastaDaJanela(uint32_t linhas) {
    const std::string pasta = bench::registerCopy(linhas, "janela");
    for (auto* faz : {&cadastro::makeChequesTable, &cadastro::makeBancosTable}) {
        auto tabela = faz();
        tabela->setFilePath(pasta + "/");
        tabela->open();
    }
    return pasta;
}

// One share per register size for the whole run.
SimulatedShare& Partilha(uint32_t linhas) {
    static std::map<uint32_t, std::unique_ptr<SimulatedShare>> partilhas;
    auto& p = partilhas[linhas];
    if (!p) p = std::make_unique<SimulatedShare>(PastaDaJanela(linhas));
    return *p;
}

uint64_t TamanhoDoRegistro(uint32_t linhas) {
    const std::string pasta = PastaDaJanela(linhas) + "/";
    return std::filesystem::file_size(pasta + "Cheques.dbf") +
           std::filesystem::file_size(pasta + "Cheques.mdx");
}

double Kb(const ShareTraffic& t) {
    return double(t.readBytes) / 1024.0;
}

double Segundos(const QElapsedTimer& relogio) {
    return double(relogio.nsecsElapsed()) / 1e9;
}

// The window on the share's folder, as main() makes it; destroyed with the benchmark's timing paused
// (a worker still reading keeps its destructor waiting).
struct Janela {
    std::unique_ptr<TfCaptura> janela;
    PaginaCheques* pagina = nullptr;

    explicit Janela(SimulatedShare& partilha) {
        janela = std::make_unique<TfCaptura>(QString::fromStdString(partilha.path()));
        janela->show();
        if (!QTest::qWaitForWindowExposed(janela.get())) std::fprintf(stderr, "the window was not exposed\n");
        janela->repaint();
        pagina = janela->findChild<PaginaCheques*>(QStringLiteral("tbsCheques"));
    }
    GradeDados* grade() const { return pagina->DBGrid2; }
    void MostraCheques() {
        janela->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentWidget(pagina);
        QApplication::processEvents();
        grade()->viewport()->repaint();
    }
};

// The window started on the share: shown (the timed part), then its page "Cheques" with the first
// screen painted, then the whole order known.
void BM_JanelaNaPartilha(benchmark::State& state) {
    const auto linhas = uint32_t(state.range(0));
    SimulatedShare& partilha = Partilha(linhas);
    if (!partilha.mounted()) return state.SkipWithError(partilha.whyNot().c_str());
    MensageiroFalso caixas;
    ShareTraffic mostrada, primeiraTela, ordem;
    double sMostrada = 0, sPrimeiraTela = 0, sOrdem = 0;
    for (auto _ : state) {
        partilha.resetCounters();
        QElapsedTimer relogio;
        relogio.start();
        auto j = std::make_unique<Janela>(partilha);
        state.SetIterationTime(Segundos(relogio));
        sMostrada += Segundos(relogio);
        mostrada = partilha.counters();
        j->MostraCheques();
        sPrimeiraTela += Segundos(relogio);
        primeiraTela = partilha.counters();
        if (!j->grade()->modelo()->esperaOrdem(300000))
            return state.SkipWithError("the whole order did not come");
        sOrdem += Segundos(relogio);
        ordem = partilha.counters();
        j.reset();
    }
    const double n = double(state.iterations());
    state.counters["mostrada_s"] = sMostrada / n;
    state.counters["mostrada_kB"] = Kb(mostrada);
    state.counters["mostrada_leituras"] = double(mostrada.reads);
    state.counters["primeira_tela_s"] = sPrimeiraTela / n;
    state.counters["primeira_tela_kB"] = Kb(primeiraTela);
    state.counters["primeira_tela_leituras"] = double(primeiraTela.reads);
    state.counters["ordem_s"] = sOrdem / n;
    state.counters["ordem_kB"] = Kb(ordem);
    state.counters["ordem_leituras"] = double(ordem.reads);
    state.counters["registro_kB"] = double(TamanhoDoRegistro(linhas)) / 1024.0;
    state.counters["caixas"] = double(caixas.caixas.size());
}
BENCHMARK(BM_JanelaNaPartilha)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A title click on the page "Cheques" of the window open on the share: what the new order reads
// through the link until its first screen is painted and until it is whole, beside the size of the
// tag it sorts by. Each click comes from another order, whole.
void BM_JanelaTitulo(benchmark::State& state, const char* campo) {
    const auto linhas = uint32_t(state.range(0));
    SimulatedShare& partilha = Partilha(linhas);
    if (!partilha.mounted()) return state.SkipWithError(partilha.whyNot().c_str());
    MensageiroFalso caixas;
    Janela j(partilha);
    j.MostraCheques();
    ModeloTabela* modelo = j.grade()->modelo();
    if (!modelo->esperaOrdem(300000)) return state.SkipWithError("the whole order did not come");
    const QString titulo = QLatin1String(campo);
    const QString outro =
        titulo == QLatin1String("DEPOSITO") ? QStringLiteral("VALOR") : QStringLiteral("DEPOSITO");
    ShareTraffic primeiraTela, ordem;
    std::optional<ShareTraffic> primeiroClique; // its rows never painted before in this window
    double sPrimeiraTela = 0;
    for (auto _ : state) {
        state.PauseTiming();
        j.pagina->DBGrid2TitleClick(outro);
        j.grade()->viewport()->repaint();
        modelo->esperaOrdem(300000);
        partilha.resetCounters();
        state.ResumeTiming();
        QElapsedTimer relogio;
        relogio.start();
        j.pagina->DBGrid2TitleClick(titulo);
        j.grade()->viewport()->repaint();
        sPrimeiraTela += Segundos(relogio);
        primeiraTela = partilha.counters();
        if (!modelo->esperaOrdem(300000)) return state.SkipWithError("the whole order did not come");
        ordem = partilha.counters();
        if (!primeiroClique) primeiroClique = ordem;
    }
    const uint64_t etiqueta = TamanhoDaEtiqueta(PastaDaJanela(linhas) + "/Cheques.mdx", campo);
    state.counters["primeira_tela_s"] = sPrimeiraTela / double(state.iterations());
    state.counters["primeira_tela_kB"] = Kb(primeiraTela);
    state.counters["ordem_kB"] = Kb(ordem);
    state.counters["ordem_leituras"] = double(ordem.reads);
    state.counters["etiqueta_kB"] = double(etiqueta) / 1024.0;
    state.counters["ordem_por_etiqueta"] = etiqueta ? double(ordem.readBytes) / double(etiqueta) : 0;
    // Exact, where the ratio rounds: bytes read beyond the tag's size (negative: fewer than it holds).
    // The later clicks find the texts of the rows they show already read.
    state.counters["alem_da_etiqueta_B"] = double(int64_t(ordem.readBytes) - int64_t(etiqueta));
    if (primeiroClique)
        state.counters["alem_da_etiqueta_1o_B"] =
            double(int64_t(primeiroClique->readBytes) - int64_t(etiqueta));
}
BENCHMARK_CAPTURE(BM_JanelaTitulo, DEPOSITO, "DEPOSITO")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JanelaTitulo, INCLUSAO, "INCLUSAO")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JanelaTitulo, BANCO, "BANCO")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JanelaTitulo, VALOR, "VALOR")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The engine's steps on the window's road, one at a time, each with what it reads through the link:
// the register's opening (with its check of the index), the bank-rules table, the folder watcher's
// look, the rows around the first one in the grid's order (stepped one by one as the grid once did, and
// through the index cursor alone), a first screen of rows, and the whole order: the tag's entries and the
// rows' deletion flags.
void BM_JanelaOndeVaoOsBytes(benchmark::State& state) {
    const auto linhas = uint32_t(state.range(0));
    SimulatedShare& partilha = Partilha(linhas);
    if (!partilha.mounted()) return state.SkipWithError(partilha.whyNot().c_str());
    const std::string pasta = partilha.path() + "/";
    std::map<std::string, ShareTraffic> passos;
    const auto passo = [&](const char* nome, auto&& corpo) {
        partilha.resetCounters();
        corpo();
        passos[nome] = partilha.counters();
    };
    for (auto _ : state) {
        auto cheques = cadastro::makeChequesTable();
        cheques->setFilePath(pasta);
        cheques->setOpenMode(data::OpenMode::ReadWriteIfAllowed);
        auto bancos = cadastro::makeBancosTable();
        bancos->setFilePath(pasta);
        bancos->setOpenMode(data::OpenMode::ReadWriteIfAllowed);
        passo("abrir_cheques", [&] { cheques->open(); });
        passo("abrir_bancos", [&] { bancos->open(); });
        passo("vigia", [&] {
            VigiaDaPasta vigia;
            vigia.setPasta(partilha.path());
            vigia.verifica();
        });
        passo("janela_passo_a_passo", [&] { cheques->recNosAfter(0, 2 * ModeloTabela::kJanela); });
        passo("janela_pelo_cursor", [&] { cheques->entriesAfter(0, 2 * ModeloTabela::kJanela); });
        passo("primeira_tela", [&] {
            data::RowView linha;
            for (uint32_t r : cheques->recNosAfter(0, 20))
                cheques->readRow(r, linha);
        });
        passo("leitor_abrir", [&] {
            data::Dataset leitor("ordem");
            leitor.setFilePath(pasta);
            leitor.setTableName(cadastro::cheques::kTableName);
            leitor.setOpenMode(data::OpenMode::ReadOnly);
            leitor.open();
        });
        passo("ordem_etiqueta",
              [&] { benchmark::DoNotOptimize(cheques->orderEntries(cheques->indexName())); });
        passo("ordem_e_apagadas", [&] { benchmark::DoNotOptimize(cheques->liveRecNos()); });
    }
    for (const auto& [nome, t] : passos) {
        state.counters[nome + "_kB"] = Kb(t);
        state.counters[nome + "_leituras"] = double(t.reads);
    }
    state.counters["registro_kB"] = double(TamanhoDoRegistro(linhas)) / 1024.0;
}
BENCHMARK(BM_JanelaOndeVaoOsBytes)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window open on "Cheques" while another machine (a second mount of the same folder) appends
// cheques one at a time: what the window reads through its own link for each, from the append to the
// new row painted in the grid. The window's thread takes the file's attributes from the folder's
// looks, so a cheque shows within about a second of being written.
void BM_JanelaChequeDeOutraMaquina(benchmark::State& state) {
    const auto linhas = uint32_t(state.range(0));
    SimulatedShare& partilha = Partilha(linhas);
    if (!partilha.mounted()) return state.SkipWithError(partilha.whyNot().c_str());
    SimulatedShare outra(PastaDaJanela(linhas));
    if (!outra.mounted()) return state.SkipWithError(outra.whyNot().c_str());
    MensageiroFalso caixas;
    Janela j(partilha);
    j.MostraCheques();
    if (!j.grade()->modelo()->esperaOrdem(300000)) return state.SkipWithError("the whole order did not come");
    auto tabela = cadastro::makeChequesTable();
    tabela->setFilePath(outra.path() + "/");
    tabela->open();
    uint64_t lidos = 0, cheques = 0;
    double segundos = 0;
    for (auto _ : state) {
        const int antes = j.grade()->modelo()->rowCount();
        partilha.resetCounters();
        QElapsedTimer relogio;
        relogio.start();
        tabela->insert();
        tabela->fieldByName(cadastro::cheques::CMC7)
            .setAsString("<outra maquina " + std::to_string(cheques) + ">");
        tabela->fieldByName(cadastro::cheques::EMITENTE).setAsString("Outra máquina");
        tabela->post();
        if (!QTest::qWaitFor([&] { return j.grade()->modelo()->rowCount() > antes; }, 20000))
            return state.SkipWithError("the other machine's cheque did not show");
        j.grade()->viewport()->repaint();
        state.SetIterationTime(Segundos(relogio));
        segundos += Segundos(relogio);
        lidos += partilha.counters().readBytes;
        ++cheques;
    }
    state.counters["por_cheque_kB"] = double(lidos) / 1024.0 / double(std::max<uint64_t>(cheques, 1));
    state.counters["ate_aparecer_s"] = segundos / double(std::max<uint64_t>(cheques, 1));
    state.counters["caixas"] = double(caixas.caixas.size());
}
BENCHMARK(BM_JanelaChequeDeOutraMaquina)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return morvane::bench::runWindowBenchmarks(argc, argv);
}

#else
// Built without the window: nothing to time.
int main() {
    return 0;
}
#endif
