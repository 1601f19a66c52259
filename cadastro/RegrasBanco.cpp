#include "cadastro/RegrasBanco.h"

#include "cadastro/Tables.h"
#include "lib/TextoAnsi.h"

namespace morvane::cadastro {

BuscaRegra RegrasDe(Dataset& tbBancos) {
    return [&tbBancos](const std::string& banco) -> std::optional<RegraBanco> {
        // Locate itself answers false on a closed table.
        if (!tbBancos.locate("Banco", banco)) return std::nullopt;
        return RegraBanco{ParaAnsi(tbBancos.fieldByName(bancos::RAZAO).asString()),
                          ParaAnsi(tbBancos.fieldByName(bancos::DV).asString())};
    };
}

} // namespace morvane::cadastro
