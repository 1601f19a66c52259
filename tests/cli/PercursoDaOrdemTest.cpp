// A whole listing or export in an order reads the rows past its first screens in file order, by
// passes over stretches of the order when they do not fit in memory at once: what it writes, out and
// err, is byte for byte what the walk through the tag alone writes, with rows another program changed
// or deleted behind the index and rows the tag holds twice. Locally, and through two mounts of a share.
#include "tests/support/ComandoEmTeste.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "data/TableReader.h"
#include "data/mdx/MdxFile.h"
#include "tests/support/SimulatedShare.h"

using namespace morvane;
using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

constexpr size_t kLinhas = 2500, kInicioDasLinhas = 449, kTamanhoDaLinha = 160;
constexpr size_t kDeposito = 84, kValor = 66;

std::string DataDoDia(int dia) { // 2024-01-01 + dia, dia < 300
    static const int meses[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31};
    int mes = 0;
    while (dia >= meses[mes])
        dia -= meses[mes++];
    char texto[32];
    std::snprintf(texto, sizeof texto, "2024%02d%02d", mes + 1, dia + 1);
    return texto;
}

// Restores the process-wide walk limits at the end of a test.
struct LimitesDoPercurso {
    data::WholeOrderWalk antes = data::wholeOrderWalk();
    ~LimitesDoPercurso() { data::setWholeOrderWalk(antes); }
};

class PercursoDaOrdem : public ComandoEmTeste {
protected:
    void SetUp() override {
        // Deposit dates, values and banks spread over the table, so every order lies scattered.
        std::string csv = "CMC7,BANCO,AGENCIA,CONTA,VALOR,DEPOSITO,INCLUSAO,EMITENTE\n";
        for (size_t i = 0; i < kLinhas; ++i) {
            const std::string dia = DataDoDia(int(i * 37 % 300));
            csv += "B" + std::to_string(i) + "," + std::to_string(1 + i * 13 % 40) + ",0001," +
                   std::to_string(i * 7919 % 1000) + "," + std::to_string(i * 7877 % 5000) + ".25," +
                   dia.substr(0, 4) + "-" + dia.substr(4, 2) + "-" + dia.substr(6, 2) + ",2024-11-0" +
                   std::to_string(1 + i / 500) + ",Emitente " + std::to_string(i) + "\n";
        }
        ASSERT_EQ(Executa({"importar"}, csv).codigo, SaidaOk);

        // Another dBase program, behind the index: deleted rows, deposit dates and values changed
        // forward (listed at their values' place) and back (listed late, where the tag holds them).
        std::vector<unsigned char> dbf = data::testing::readBytes(Arquivo("Cheques.dbf"));
        ASSERT_EQ(dbf.size(), kInicioDasLinhas + kLinhas * kTamanhoDaLinha + 1);
        const auto poe = [&](uint32_t recno, size_t onde, const std::string& texto) {
            std::copy(texto.begin(), texto.end(),
                      dbf.begin() + long(kInicioDasLinhas + (recno - 1) * kTamanhoDaLinha + onde));
        };
        for (uint32_t r = 7; r <= kLinhas; r += 97)
            poe(r, 0, "*");
        poe(1, kDeposito, "20240601");   // the first row of the order goes near its middle
        poe(301, kDeposito, "20240105"); // so does another of the first day
        poe(300, kDeposito, "20240102"); // from the last day, back to the second: late
        poe(2400, kDeposito, "20241231");
        poe(2, kValor, "        1.00000000");
        poe(3, kValor, "     4999.00000000");
        data::testing::writeBytes(Arquivo("Cheques.dbf"), dbf);

        // Entries the tag holds twice, as a change in place that added the new key and kept the old:
        // row 1 under its new date (where it waits for its place), row 600 under another day, row 5
        // under the value it has and under another.
        auto mdx = data::MdxFile::open(Arquivo("Cheques.mdx"), false);
        {
            auto escrita = mdx->lockForWrite();
            mdx->insertKey(mdx->findTag("DEPOSITO"), "20240601", 1);
            mdx->insertKey(mdx->findTag("DEPOSITO"), "20240301", 600);
            mdx->insertKey(mdx->findTag("VALOR"), "        3000.00", 5);
        }
    }

    // The command's out and err, and the export's bytes when it writes one.
    std::string Roda(const std::string& pastaDaLeitura, const std::vector<std::string>& comando) {
        std::vector<std::string> args = {"--pasta", pastaDaLeitura};
        args.insert(args.end(), comando.begin(), comando.end());
        std::istringstream in;
        std::ostringstream out, err;
        const int codigo = runCli(args, in, out, err);
        std::string tudo = std::to_string(codigo) + "\n" + out.str() + "\n--err--\n" + err.str();
        if (comando.front() == "exportar") {
            std::ifstream f(comando.back(), std::ios::binary);
            tudo += "\n--arquivo--\n" + std::string(std::istreambuf_iterator<char>(f), {});
            std::remove(comando.back().c_str());
        }
        return tudo;
    }

    std::vector<std::vector<std::string>> Comandos() const {
        return {{"listar"},
                {"listar", "--ordem", "VALOR"},
                {"listar", "--ordem", "BANCO"},
                {"listar", "--ordem", "INCLUSAO"},
                {"exportar", "--saida", saidas.file("r.csv")},
                {"exportar", "--ordem", "VALOR", "--saida", saidas.file("r.csv")}};
    }

    // What each command writes through the tag alone, and then by passes in file order.
    void ComparaOsPercursos(const std::string& pastaDaLeitura) {
        LimitesDoPercurso limites;
        const size_t tudo = SIZE_MAX;
        const struct {
            const char* nome;
            data::WholeOrderWalk percurso;
            bool semArquivoTemporario;
        } modos[] = {
            {"one stretch", {1, size_t(64) << 20}, false},
            {"stretches of 37 rows", {1, 37 * kTamanhoDaLinha}, false},
            {"stretches of 500 rows, each read again", {1, 500 * kTamanhoDaLinha}, true},
            {"past the first 300 entries", {300, 1000 * kTamanhoDaLinha}, false},
        };
        for (const auto& comando : Comandos()) {
            SCOPED_TRACE(comando.size() > 1 ? comando[1] + " " + comando[2] : comando[0]);
            data::setWholeOrderWalk({tudo, size_t(64) << 20});
            const std::string esperado = Roda(pastaDaLeitura, comando);
            for (const auto& modo : modos) {
                SCOPED_TRACE(modo.nome);
                const char* tmp = std::getenv("TMPDIR");
                const std::string tmpAntes = tmp ? tmp : "";
                if (modo.semArquivoTemporario) ::setenv("TMPDIR", Arquivo("nao-existe").c_str(), 1);
                data::setWholeOrderWalk(modo.percurso);
                const std::string obtido = Roda(pastaDaLeitura, comando);
                if (tmp)
                    ::setenv("TMPDIR", tmpAntes.c_str(), 1);
                else
                    ::unsetenv("TMPDIR");
                EXPECT_TRUE(obtido == esperado)
                    << "first difference at byte "
                    << std::mismatch(obtido.begin(), obtido.end(), esperado.begin(), esperado.end()).first -
                           obtido.begin();
            }
        }
    }

    data::testing::TempFolder saidas;
};

TEST_F(PercursoDaOrdem, ByPassesInFileOrderWritesWhatTheWalkThroughTheTagWrites) {
    const Resultado r = Executa({"listar"});
    EXPECT_NE(r.err.find("a linha 300 tem o depósito 02/01/2024"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("listada onde a etiqueta a guarda"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a linha 1 tem o depósito 01/06/2024"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("\nB6,"), std::string::npos) << "row 7 is deleted";
    ComparaOsPercursos(pasta.path());
}

TEST_F(PercursoDaOrdem, ThroughTwoMountsOfAShare) {
    morvane::testing::SimulatedShare a(pasta.path(), {.ownInodeNumbers = true});
    if (!a.mounted()) GTEST_SKIP() << a.whyNot();
    morvane::testing::SimulatedShare b(pasta.path(), {.ownInodeNumbers = true});
    ASSERT_TRUE(b.mounted()) << b.whyNot();
    ComparaOsPercursos(a.path());
    LimitesDoPercurso limites;
    data::setWholeOrderWalk({1, 37 * kTamanhoDaLinha});
    EXPECT_EQ(Roda(b.path(), {"listar"}), Roda(a.path(), {"listar"}));
}

} // namespace
