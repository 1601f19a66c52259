#pragma once
// The central's tables, in schema "morvane": created and brought up to date by Prepara, which may
// run any number of times. morvane.versao keeps the version of the definitions and the central's
// own identity (a random uuid), by which an office's record of what was sent knows it is still
// talking to the same central.
//
// Each office connects as a role of its own, a member of morvane_filial; morvane.filiais names the
// office each role is. Row-level security lets a role insert, change and delete only the rows of its
// own office, and read every office's.
#include "central/Conexao.h"

#include <string>

namespace morvane::central {

inline constexpr int kVersaoDoEsquema = 2;
// The version that brought morvane.devolucoes.
inline constexpr int kVersaoDasDevolucoes = 2;

struct Preparo {
    int versaoAntes = 0; // 0: there was nothing
    int versao = 0;
};

// Creates or upgrades the definitions, all or nothing. With `papel`, also registers that role as
// office `filial` (granting it morvane_filial); the role must exist.
Preparo Prepara(Conexao& conexao, const std::string& filial = {}, const std::string& papel = {});

// The central's identity; ErroDaCentral when it was never prepared, or is of a newer version.
std::string IdentidadeDaCentral(Conexao& conexao);

} // namespace morvane::central
