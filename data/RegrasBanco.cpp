#include "data/RegrasBanco.h"

#include "data/Tables.h"
#include "lib/TextoAnsi.h"

namespace morvane::data {

BuscaRegra RegrasDe(Dataset& tbBancos)
{
    return [&tbBancos](const std::string& banco) -> std::optional<RegraBanco> {
        // Locate itself answers false on a closed table.
        if (!tbBancos.locate("Banco", banco))
            return std::nullopt;
        return RegraBanco{ParaAnsi(tbBancos.fieldByName(bancos::RAZAO).asString()),
                          ParaAnsi(tbBancos.fieldByName(bancos::DV).asString())};
    };
}

} // namespace morvane::data
