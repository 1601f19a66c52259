// The central server: a million-row register's first send, one new cheque's send, and the questions
// every office asks (the same cheque elsewhere, a search, a month's schedule) of a central of ten
// million rows from ten offices. The server is a throwaway cluster of this machine
// (tests/support/ServidorPostgres.h); the ten million rows are made on the server itself
// (INSERT ... SELECT from generate_series, the indexes built after), which takes about two and a half
// minutes, before the timings.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/BenchRegister.h"
#include "central/Conexao.h"
#include "central/ConfiguracaoCentral.h"
#include "central/Consultas.h"
#include "central/Envio.h"
#include "central/Esquema.h"
#include "central/EstadoDoEnvio.h"
#include "tests/support/ServidorPostgres.h"

namespace {

using namespace morvane;
using central::teste::ServidorPostgres;

constexpr uint32_t kMilhao = 1000000;

central::ConfiguracaoCentral Configuracao(const std::string& banco, const std::string& filial) {
    return {filial, ServidorPostgres::Unico().conexao(banco), ""};
}

central::Conexao Conecta(const std::string& banco) {
    return central::Conexao(ServidorPostgres::Unico().conexao(banco), 60000);
}

// A copy of the million-row register in a folder of its own, so its record of what was sent is
// this benchmark's.
std::string RegistroDoMilhao() {
    const std::string origem = bench::registerWithRows(kMilhao);
    const std::string pasta = bench::benchFolder() + "/central-milhao/";
    if (!std::filesystem::exists(pasta + "Cheques.mdx")) {
        std::filesystem::create_directories(pasta);
        for (const char* nome : {"Cheques.dbf", "Cheques.mdx"})
            std::filesystem::copy_file(origem + nome, pasta + nome,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    return pasta;
}

void BM_PrimeiroEnvioMilhao(benchmark::State& state) {
    ServidorPostgres& servidor = ServidorPostgres::Unico();
    if (!servidor.ok()) return state.SkipWithError(servidor.falha().c_str());
    const std::string pasta = RegistroDoMilhao();
    central::ResumoDoEnvio resumo;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string banco = servidor.novoBanco();
        std::filesystem::remove(pasta + central::kArquivoDoEstado);
        central::Conexao conexao = Conecta(banco);
        central::Prepara(conexao);
        state.ResumeTiming();
        resumo = central::EnviaAoCentral(pasta, Configuracao(banco, "Centro"), conexao);
    }
    state.counters["linhas"] = double(resumo.enviados);
}
BENCHMARK(BM_PrimeiroEnvioMilhao)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// After the first send, one cheque appended: as the window sends it (the new row only) and as
// `central enviar` does (the register changed: every row is read and compared, one is sent).
void BM_UmChequeNovo(benchmark::State& state, bool soAsNovas) {
    ServidorPostgres& servidor = ServidorPostgres::Unico();
    if (!servidor.ok()) return state.SkipWithError(servidor.falha().c_str());
    const std::string pasta = bench::benchFolder() + "/central-um/";
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::string origem = RegistroDoMilhao();
    for (const char* nome : {"Cheques.dbf", "Cheques.mdx"})
        std::filesystem::copy_file(origem + nome, pasta + nome);
    const std::string banco = servidor.novoBanco();
    central::Conexao conexao = Conecta(banco);
    central::Prepara(conexao);
    const auto configuracao = Configuracao(banco, "Centro");
    central::EnviaAoCentral(pasta, configuracao, conexao);
    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(pasta);
    registro->open();
    uint32_t n = 0;
    int64_t enviados = 0;
    for (auto _ : state) {
        state.PauseTiming();
        registro->append();
        registro->fieldByName(cadastro::cheques::CMC7).setAsString(bench::validBand(++n, 4242));
        registro->post();
        state.ResumeTiming();
        central::PedidoDeEnvio pedido;
        pedido.soAsNovas = soAsNovas;
        enviados += central::EnviaAoCentral(pasta, configuracao, conexao, pedido).enviados;
    }
    state.counters["enviados_por_vez"] = double(enviados) / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_UmChequeNovo, janela, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_UmChequeNovo, linha_de_comando, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Ten offices of a million rows each, made on the server.
const std::string& CentralDeDezMilhoes() {
    static const std::string banco = [] {
        ServidorPostgres& servidor = ServidorPostgres::Unico();
        const std::string b = servidor.novoBanco();
        central::Conexao conexao = Conecta(b);
        central::Prepara(conexao);
        servidor.sql(b, R"sql(
DROP INDEX morvane.cheques_busca; DROP INDEX morvane.cheques_digitos; DROP INDEX morvane.cheques_deposito;
INSERT INTO morvane.cheques (filial, linha, digitos, cmc7, comp, banco, agencia, c1, conta, c2, cheque, c3,
                             valor, deposito, inclusao, emitente, busca, hash)
SELECT 'Filial ' || f, n, d, '<' || substr(d, 1, 8) || '<' || substr(d, 9, 10) || '>' || substr(d, 19, 12) || ':',
       '018', '001', '2345', '8', substr(d, 19, 10), '5', substr(d, 12, 6), '6',
       (n % 100000) / 100.0, date '2027-01-01' + (n % 365), date '2027-01-01',
       'EMITENTE ' || (n::bigint * 7919 % 1000003),
       d || chr(31) || substr(d, 19, 10) || chr(31) || substr(d, 12, 6) || chr(31) || 'emitente ' ||
           (n::bigint * 7919 % 1000003), n
FROM generate_series(1, 10) f, generate_series(1, 1000000) n,
     LATERAL (SELECT lpad(((n::bigint * 2654435761 + f) % 1000000000000000)::text, 15, '0') ||
                     lpad((n * 31)::text, 15, '0') AS d) x;
SET maintenance_work_mem = '1GB';
CREATE INDEX cheques_digitos ON morvane.cheques (digitos, filial);
CREATE INDEX cheques_deposito ON morvane.cheques (deposito) INCLUDE (valor, filial);
CREATE INDEX cheques_busca ON morvane.cheques USING gin (busca gin_trgm_ops);
VACUUM ANALYZE morvane.cheques;
)sql");
        return b;
    }();
    return banco;
}

void BM_DezMilhoes(benchmark::State& state, int pergunta) {
    ServidorPostgres& servidor = ServidorPostgres::Unico();
    if (!servidor.ok()) return state.SkipWithError(servidor.falha().c_str());
    const std::string& banco = CentralDeDezMilhoes();
    central::Conexao conexao = Conecta(banco);
    const std::string digitos = servidor.sql(
        banco, "SELECT digitos FROM morvane.cheques WHERE filial = 'Filial 3' AND linha = 123456");
    size_t achados = 0;
    for (auto _ : state) {
        switch (pergunta) {
        case 0:
            achados = central::ChequeEmOutrasFiliais(conexao, digitos, "Filial 1").size();
            break;
        case 1:
            achados = 0;
            central::ProcuraNaCentral(conexao, "emitente 777777", {},
                                      [&](const std::vector<std::string>&) { ++achados; });
            break;
        case 2:
            achados = central::AgendaDaCentral(conexao, "2027-03-01", "2027-03-30", std::nullopt).size();
            break;
        }
    }
    state.counters["achados"] = double(achados);
}
BENCHMARK_CAPTURE(BM_DezMilhoes, mesmo_cheque_em_outra_filial, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DezMilhoes, procurar_emitente, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DezMilhoes, agenda_30_dias, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
