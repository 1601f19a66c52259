// Two copies of morvane-cli writing to the same register at the same time: every row arrives
// once, and every tag holds every row once, in order.
#include "tests/support/BandaNumerada.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ComandoEmTeste.h"

#include <cstdlib>
#include <fstream>
#include <set>

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

const std::string kPrograma = MORVANE_BINARY_DIR "/cli/morvane-cli";

std::string Banda(int cheque, int conta) {
    return morvane::testing::BandaNumerada(cheque, conta);
}

// Rows per writer: MORVANE_STRESS_ROWS, 2,000 by default to keep the suite quick.
int LinhasPorProcesso() {
    const char* v = std::getenv("MORVANE_STRESS_ROWS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 2000;
}

class Estresse : public ComandoEmTeste {
protected:
    // Starts every command line at once in the background and waits for all; returns their
    // exit codes.
    std::vector<int> RodaJuntos(const std::vector<std::string>& linhas) {
        std::string script;
        for (std::size_t i = 0; i < linhas.size(); ++i)
            script += "( " + linhas[i] + " > '" + Arquivo("out" + std::to_string(i)) + "' 2> '" +
                      Arquivo("err" + std::to_string(i)) + "'; echo $? > '" +
                      Arquivo("rc" + std::to_string(i)) + "' ) & ";
        EXPECT_EQ(std::system((script + "wait").c_str()), 0);
        std::vector<int> codigos;
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            std::ifstream rc(Arquivo("rc" + std::to_string(i)));
            int codigo = -1;
            rc >> codigo;
            std::ifstream err(Arquivo("err" + std::to_string(i)));
            std::string erros((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
            EXPECT_EQ(erros, "") << linhas[i];
            codigos.push_back(codigo);
        }
        return codigos;
    }

    std::string Comando(const std::string& args, const std::string& entrada) {
        return "'" + kPrograma + "' --pasta '" + pasta.path() + "' " + args + " < '" + entrada + "'";
    }

    // Every expected band listed once, nothing else, and the index sound.
    void ConfereRegistro(const std::set<std::string>& esperadas) {
        const Resultado v = Executa({"verificar"});
        EXPECT_EQ(v.codigo, SaidaOk) << v.out;
        std::istringstream lista(Lista("NENHUMA"));
        std::string linha;
        std::getline(lista, linha);
        std::multiset<std::string> vistas;
        while (std::getline(lista, linha))
            vistas.insert(linha.substr(0, linha.find(',')));
        EXPECT_EQ(vistas.size(), esperadas.size());
        EXPECT_TRUE(std::equal(vistas.begin(), vistas.end(), esperadas.begin(), esperadas.end()));
        for (const char* ordem : {"DEPOSITO", "INCLUSAO", "BANCO", "VALOR"}) {
            const std::string csv = Lista(ordem);
            EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), long(esperadas.size() + 1)) << ordem;
        }
    }
};

TEST_F(Estresse, TwoRecordersAtOnceLoseAndDoubleNothing) {
    const int n = LinhasPorProcesso();
    std::set<std::string> esperadas; // from an empty folder: both may try to create the register
    for (int p = 0; p < 2; ++p) {
        std::ofstream f(Arquivo("entrada" + std::to_string(p)));
        f << "banda,valor,deposito\n";
        for (int i = 0; i < n; ++i) {
            const std::string b = Banda(i, p + 1);
            esperadas.insert(b);
            f << b << ',' << i % 100 << ".25,2024-01-" << 10 + i % 20 << '\n';
        }
    }
    const auto codigos =
        RodaJuntos({Comando("gravar", Arquivo("entrada0")), Comando("gravar", Arquivo("entrada1"))});
    EXPECT_EQ(codigos, (std::vector<int>{0, 0}));
    ConfereRegistro(esperadas);
}

// One writer appends row by row while the other imports: whichever gets the table first, the
// other waits or shares it, and both sets of rows end up in every tag.
TEST_F(Estresse, RecorderAndImporterAtOnce) {
    const int n = LinhasPorProcesso() / 2;
    std::set<std::string> esperadas;
    {
        std::ofstream g(Arquivo("gravar.csv")), i(Arquivo("importar.csv"));
        g << "banda,valor\n";
        i << "CMC7,VALOR,DEPOSITO\n";
        for (int k = 0; k < n; ++k) {
            esperadas.insert(Banda(k, 7));
            g << Banda(k, 7) << ',' << k << '\n';
            esperadas.insert(std::string(1, 'I').append(std::to_string(k)));
            i << 'I' << k << ',' << k % 50 << ",2024-02-" << 10 + k % 15 << '\n';
        }
    }
    const auto codigos =
        RodaJuntos({Comando("gravar", Arquivo("gravar.csv")), Comando("importar", Arquivo("importar.csv"))});
    EXPECT_EQ(codigos, (std::vector<int>{0, 0}));
    ConfereRegistro(esperadas);
}

// Two programs whose first opening of the register finds no file both set out to create it: one
// must create both files whole while the other waits, or the other's keys go into an index file
// that no one sees any more.
TEST_F(Estresse, FirstOpeningsAtOnceLoseNoKeys) {
    using morvane::data::testing::ChildProcess;
    constexpr int kLinhas = 300;
    auto escritor = [&](const std::string& prefixo) {
        return [&, prefixo](ChildProcess& eu) {
            eu.signal();
            eu.waitForParent(); // both start together
            auto t = morvane::cadastro::makeChequesTable();
            t->setFilePath(pasta.path() + "/");
            t->open();
            for (int i = 0; i < kLinhas; ++i) {
                t->insert();
                t->fieldByName("CMC7").setAsString(prefixo + std::to_string(i));
                t->post();
            }
        };
    };
    ChildProcess a(escritor("A")), b(escritor("B"));
    ASSERT_TRUE(a.waitForChild() && b.waitForChild());
    a.release();
    b.release();
    ASSERT_EQ(a.finish(), 0);
    ASSERT_EQ(b.finish(), 0);
    const Resultado v = Executa({"verificar"});
    EXPECT_EQ(v.codigo, SaidaOk) << v.out;
}

} // namespace
