#pragma once
// Runs morvane-cli commands in-process over a fresh folder, and reads what they left there.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cmc7/CMC7Lib.h"
#include "tests/support/TempFolder.h"

namespace morvane::cli::teste {

inline const std::string kBanda = "<00123451<0180001235>500000123455:";
inline const std::string kCabecalhoDoRegistro =
    "CMC7,COMP,BANCO,AGENCIA,C1,CONTA,C2,CHEQUE,C3,VALOR,DEPOSITO,INCLUSAO,EMITENTE\n";

// A valid band for cheque number `numero`: the cheque digits and their check digit changed.
inline std::string BandaDoCheque(int numero) {
    char cheque[8];
    std::snprintf(cheque, sizeof cheque, "%06d", numero);
    std::string banda = kBanda; // "<00123451<018" + 6 cheque digits + check digit + ">..."
    banda.replace(13, 6, cheque);
    for (char d = '0'; d <= '9'; ++d) {
        banda[19] = d;
        if (morvane::ValidaCMC7(banda)) return banda;
    }
    ADD_FAILURE() << "no check digit for " << numero;
    return banda;
}

struct Resultado {
    int codigo;
    std::string out, err;
};

class ComandoEmTeste : public ::testing::Test {
protected:
    data::testing::TempFolder pasta;

    // morvane-cli --pasta <pasta> args...
    Resultado Executa(std::vector<std::string> args, const std::string& entrada = "") {
        // The folder option goes ahead of the command: listar becomes --pasta, the folder, listar.
        args.insert(args.begin(), {"--pasta", pasta.path()});
        std::istringstream in(entrada);
        std::ostringstream out, err;
        const int codigo = runCli(args, in, out, err);
        return {codigo, out.str(), err.str()};
    }

    std::string Arquivo(const std::string& nome) const { return pasta.file(nome); }

    // The register's CSV in an order.
    std::string Lista(const std::string& ordem = "DEPOSITO") {
        const Resultado r = Executa({"listar", "--ordem", ordem});
        // Marks the test failed without stopping it, so the caller still gets the output.
        EXPECT_EQ(r.codigo, SaidaOk) << r.err;
        return r.out;
    }

    // The caller owns the table, already open on this test's folder.
    std::unique_ptr<data::Dataset> Registro() {
        auto t = cadastro::makeChequesTable();
        t->setFilePath(pasta.path() + "/");
        t->open();
        return t;
    }
};

} // namespace morvane::cli::teste
