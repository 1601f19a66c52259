// morvane-cli procurar: the rows that answer a text, in listar's form, and its exit codes.
#include "tests/support/ComandoEmTeste.h"

#include "cli/ListaDeCheques.h"
#include <cstdlib>
#include <sstream>

using namespace morvane::cli;
using namespace morvane::cli::teste;

namespace {

class Procurar : public ComandoEmTeste {
protected:
    void SetUp() override {
        ASSERT_EQ(Executa({"importar"}, "CMC7,CONTA,CHEQUE,VALOR,DEPOSITO,EMITENTE\n"
                                        "a,0000012345,000123,1234.56,2024-03-15,JOÃO DA SILVA\n"
                                        "b,0000099999,000777,0.1,2024-03-10,\"Souza, João\"\n"
                                        "c,0000088888,000778,100,2024-03-20,Maria\n")
                      .codigo,
                  SaidaOk);
    }
    // The CSV lines of listar in that order whose band is among `bandas`, in listar's order.
    std::string Linhas(const std::string& ordem, const std::string& bandas) {
        std::string r, linha;
        std::istringstream in(Lista(ordem));
        std::getline(in, linha);
        r = linha + "\n";
        while (std::getline(in, linha))
            if (bandas.find(linha.substr(0, linha.find(','))) != std::string::npos) r += linha + "\n";
        return r;
    }
};

TEST_F(Procurar, WritesTheAnsweringRowsAsListarDoes) {
    Resultado r = Executa({"procurar", "joao"});
    EXPECT_EQ(r.codigo, SaidaOk) << r.err;
    EXPECT_EQ(r.out, Linhas("DEPOSITO", "ab"));
    EXPECT_EQ(r.err, "");

    r = Executa({"procurar", "JOÃO", "--ordem", "valor"});
    EXPECT_EQ(r.out, Linhas("VALOR", "ab"));

    r = Executa({"procurar", "77", "--de", "2024-03-10", "--ate", "2024-03-20"});
    EXPECT_EQ(r.out, Linhas("DEPOSITO", "bc")); // 000777 and 000778
    r = Executa({"procurar", "77", "--de", "2024-03-11"});
    EXPECT_EQ(r.out, Linhas("DEPOSITO", "c"));
    r = Executa({"procurar", "", "--ate", "2024-03-15"});
    EXPECT_EQ(r.out, Linhas("DEPOSITO", "ab"));
}

TEST_F(Procurar, ExitCodes) {
    const Resultado nada = Executa({"procurar", "ninguém"});
    EXPECT_EQ(nada.codigo, SaidaInvalida);
    EXPECT_EQ(nada.out, kCabecalhoDoRegistro);

    const struct {
        std::vector<std::string> args;
        std::string mensagem;
    } usos[] = {
        {{"procurar"}, "precisa do TEXTO"},
        {{"procurar", "a", "b"}, "um só TEXTO"},
        {{"procurar", "a", "--de", "15/03/2024"}, "--de deve ser uma data"},
        {{"procurar", "a", "--de", "2024-03-20", "--ate", "2024-03-10"}, "--ate é anterior a --de"},
        {{"procurar", "a", "--ordem", "CMC7"}, "CMC7"},
    };
    for (const auto& u : usos) {
        const Resultado r = Executa(u.args);
        EXPECT_EQ(r.codigo, SaidaErro) << u.mensagem;
        EXPECT_NE(r.err.find(u.mensagem), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"--pasta", pasta.file("nao-existe"), "procurar", "a"}, in, out, err), SaidaErro);
}

// An issuer typed with combining accents, a band typed with its separators: the rows the text
// means, as the window finds them.
TEST_F(Procurar, FindsAccentsTypedAsCombiningMarksAndBandsTypedWithTheirSeparators) {
    ASSERT_EQ(Executa({"importar"}, "CMC7,DEPOSITO,EMITENTE\n" + kBanda + ",2024-03-12,Sá Pereira\n").codigo,
              SaidaOk);
    const std::string sa = Linhas("DEPOSITO", kBanda);
    ASSERT_NE(sa.find("Sá Pereira"), std::string::npos) << sa;
    for (const std::string texto : {"Sa\u0301", "SA\u0301 PEREIRA", "<00123451<", "0180001235>5000"}) {
        const Resultado r = Executa({"procurar", texto});
        EXPECT_EQ(r.codigo, SaidaOk) << texto << ": " << r.err;
        EXPECT_EQ(r.out, sa) << texto;
    }
    EXPECT_EQ(Executa({"procurar", "joa\u0303o"}).out, Linhas("DEPOSITO", "ab"));
}

// Rows kept past the memory given go to a temporary file; with nowhere to put one, the order is walked
// again. Either way the same rows in the same order.
TEST_F(Procurar, RowsPastTheMemoryGivenWaitInATemporaryFileOrAreReadAgain) {
    const std::string esperadas = Linhas("VALOR", "ab");
    const char* antes = std::getenv("TMPDIR");
    const std::string tmpAntes = antes ? antes : "";
    for (const std::string& tmp : {tmpAntes, pasta.file("nao-existe")}) {
        SCOPED_TRACE(tmp);
        if (tmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", tmp.c_str(), 1);
        LinhaDeComando linha;
        linha.comando = "procurar";
        linha.pasta = pasta.path();
        linha.opcoes["--ordem"] = "VALOR";
        std::istringstream in;
        std::ostringstream out, err;
        Contexto contexto{linha, in, out, err};
        const morvane::cadastro::CriterioDeProcura joao("joao");
        EXPECT_EQ(ListaOsCheques(contexto, &joao, 1), 2);
        EXPECT_EQ(out.str(), esperadas);
        EXPECT_EQ(err.str().find("aviso: sem lugar para o arquivo temporário") != std::string::npos,
                  tmp != tmpAntes)
            << err.str();
    }
    if (antes)
        ::setenv("TMPDIR", tmpAntes.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace
