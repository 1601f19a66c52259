// morvane-cli validar over 1,000,000 bands from standard input: the real program, started as
// a shell pipeline would start it, reading a file and writing its CSV to another.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kBandas = 1000000;

struct Arquivos {
    std::string pasta, entrada, saida;
    Arquivos() {
        char modelo[] = "/tmp/morvane-bench-XXXXXX";
        if (!mkdtemp(modelo)) std::abort();
        pasta = modelo;
        entrada = pasta + "/bandas.txt";
        saida = pasta + "/bandas.csv";
        std::ofstream f(entrada, std::ios::binary);
        // One band in eight misread, like the mix a reader delivers.
        for (int i = 0; i < kBandas; ++i) {
            if (i % 8 == 0)
                f << "<" << 10000000 + i % 89999999 << "<0180001235>500000123459:\n";
            else
                f << "<00123451<0180001235>500000123455:\n";
        }
    }
    ~Arquivos() { std::system(("rm -rf '" + pasta + "'").c_str()); }
};

void BM_ValidarMilhaoDeBandas(benchmark::State& state) {
    static const Arquivos arquivos;
    const std::string comando = "'" MORVANE_BINARY_DIR "/cli/morvane-cli' validar < '" + arquivos.entrada +
                                "' > '" + arquivos.saida + "'";
    for (auto _ : state) {
        const int status = std::system(comando.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) { // some bands are invalid on purpose
            state.SkipWithError("morvane-cli validar failed (is it built?)");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBandas);
}
BENCHMARK(BM_ValidarMilhaoDeBandas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
