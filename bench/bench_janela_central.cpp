// The main window recording cheques typed on "Validação", with "Cheques" open beside, on a local register
// of 10^5 rows: without a central server, and with one in MORVANE.INI (a PostgreSQL server of this run,
// tests/support/ServidorPostgres.h). The sending runs on a thread of its own, so a recording should cost
// the same either way. Counters: gravar_ms the median recording (type, Enter, the row in the grid),
// titulo_ms a title click's new order known, central 1 with the server.
#include <benchmark/benchmark.h>

#ifdef MORVANE_BENCH_JANELA
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Captura.h"
#include "app/GradeDados.h"
#include "app/ModeloTabela.h"
#include "app/PaginaCheques.h"
#include "bench/BenchJanela.h"
#include "bench/BenchRegister.h"
#include "central/Conexao.h"
#include "central/Esquema.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/ServidorPostgres.h"

namespace {

using namespace morvane;
using Relogio = std::chrono::steady_clock;

double Ms(Relogio::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Digita(const QString& texto) {
    for (const QChar c : texto)
        QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
}

void BM_JanelaComCentral(benchmark::State& state) {
    const bool comCentral = state.range(0) != 0;
    const std::string pasta =
        bench::registerCopy(100000, comCentral ? "janela-central" : "janela-sem-central");
    // The same options in both runs (a file without them reads "Gravar sem Confirmação?" as NÃO).
    std::ofstream(pasta + "/MORVANE.INI") << "[CONFIG]\nDIGITARVENCTO=0\nGRAVAR=0\nGRAVARDIRETO=0\n";
    if (comCentral) {
        auto& servidor = central::teste::ServidorPostgres::Unico();
        if (!servidor.ok()) return state.SkipWithError(servidor.falha().c_str());
        const std::string banco = servidor.novoBanco();
        central::Conexao conexao(servidor.conexao(banco), 60000);
        central::Prepara(conexao);
        std::ofstream(pasta + "/MORVANE.INI", std::ios::app)
            << "[CENTRAL]\nFILIAL=Centro\nCONEXAO=" << servidor.conexao(banco) << "\n";
    }
    MensageiroFalso caixas;
    auto janela = std::make_unique<TfCaptura>(QString::fromStdString(pasta));
    janela->show();
    if (!QTest::qWaitForWindowExposed(janela.get())) return state.SkipWithError("the window was not exposed");
    auto* paginas = janela->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* cheques = janela->findChild<PaginaCheques*>(QStringLiteral("tbsCheques"));
    auto* validacao = janela->findChild<QWidget*>(QStringLiteral("tbsCapturar"));
    ModeloTabela* modelo = cheques->DBGrid2->modelo();
    paginas->setCurrentWidget(cheques);
    if (!modelo->esperaOrdem(60000)) return state.SkipWithError("the whole order did not come");
    std::vector<double> gravacoes, titulos;
    uint32_t n = 0;
    // An account of its own for each run: a band the register already holds would be recorded over.
    const auto conta = uint32_t(5000 + std::chrono::system_clock::now().time_since_epoch() /
                                           std::chrono::seconds(1) % 900000);
    for (auto _ : state) {
        paginas->setCurrentWidget(validacao);
        const int antes = modelo->rowCount();
        const auto inicio = Relogio::now();
        janela->findChild<QWidget*>(QStringLiteral("eValor"))->setFocus();
        Digita(QStringLiteral("12,50"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // the date as it is
        Digita(QStringLiteral("Bench"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Digita(QString::fromStdString(bench::validBand(++n, conta + (comCentral ? 1 : 0))));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return modelo->rowCount() > antes; }, 20000)) {
            std::string porque = "the cheque did not reach the grid";
            for (const auto& c : caixas.caixas)
                porque += ": " + c.texto.toStdString();
            if (QApplication::focusWidget())
                porque += " (focus " + QApplication::focusWidget()->objectName().toStdString() + ")";
            return state.SkipWithError(porque.c_str());
        }
        gravacoes.push_back(Ms(Relogio::now() - inicio));
        paginas->setCurrentWidget(cheques);
        const auto clique = Relogio::now();
        cheques->DBGrid2TitleClick(n % 2 ? QStringLiteral("VALOR") : QStringLiteral("DEPOSITO"));
        if (!modelo->esperaOrdem(60000)) return state.SkipWithError("the new order did not come");
        titulos.push_back(Ms(Relogio::now() - clique));
    }
    const auto mediana = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["gravar_ms"] = mediana(gravacoes);
    state.counters["titulo_ms"] = mediana(titulos);
    state.counters["central"] = comCentral ? 1 : 0;
    state.counters["caixas"] = double(caixas.caixas.size());
    janela.reset();
}
BENCHMARK(BM_JanelaComCentral)->Arg(0)->Arg(1)->Iterations(21)->Unit(benchmark::kMillisecond);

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
