#pragma once
// Sending the office's register to the central: state-based and idempotent. Each row's bytes are
// hashed and compared with what Cheques.central says the central holds for that row; new and changed
// rows are written there (inserted or replaced: sending a row twice leaves one row), rows deleted or
// cut off are removed there, in transactions of a batch of rows each. After each transaction the file
// records what the central took, so a send broken off anywhere (the server stopped, the program
// killed) sends the rest the next time, and nothing twice.
#include "central/Conexao.h"
#include "central/ConfiguracaoCentral.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace morvane::central {

struct ContagemDoEnvio {
    int64_t enviados = 0; // rows the central did not have
    int64_t mudados = 0;  // rows it had otherwise
    int64_t apagados = 0; // rows deleted here, or no longer in the table
};

// What was sent of the register, and of the returns beside it (Devolucoes.dbf, with its own
// Devolucoes.central), which go to the central the same way.
struct ResumoDoEnvio : ContagemDoEnvio {
    bool semRegistro = false;   // the folder has no register: nothing was sent
    bool comDevolucoes = false; // the folder has returns
    ContagemDoEnvio devolucoes;
};

// Which rows of the register to read (the returns are read whole whenever their file changed). By
// default every row, unless the register has the size and time it had when
// it was last read whole and all of it was acknowledged (then nothing is read). The window, which
// knows what it wrote, asks for the rows past those the file speaks of and the rows it changed: a
// recording then reads the new row and not the register.
struct PedidoDeEnvio {
    bool soAsNovas = false;
    std::vector<uint32_t> tambem; // with soAsNovas: rows changed besides the new ones
    int linhasPorLote = 0;        // 0: 2,000 rows a transaction, 20,000 on a first send
};

// Sends the register of `pasta` as office `configuracao.filial`. Errors: ErroDaCentral (the central
// does not answer or refuses; what it took stays taken), morvane::Error (the register or the file).
ResumoDoEnvio EnviaAoCentral(const std::string& pasta, const ConfiguracaoCentral& configuracao,
                             Conexao& conexao, const PedidoDeEnvio& pedido = {});

// How many rows of the register differ from what the file says the central holds: read here alone,
// the central is not asked.
struct Pendencia {
    int64_t linhas = 0;
    bool comDevolucoes = false; // the folder has returns
    int64_t devolucoes = 0;     // of them
    std::time_t ultimoEnvio = 0;
    bool conhecida = false; // the file exists and is whole
};
Pendencia ChequesPorEnviar(const std::string& pasta);

// The hash of a row's bytes as the central keeps it (never 0, which means "nothing there").
uint64_t HashDaLinha(std::string_view bytes);

} // namespace morvane::central
