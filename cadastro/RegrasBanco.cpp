#include "cadastro/RegrasBanco.h"

#include "cadastro/Tables.h"
#include "lib/TextoAnsi.h"

#include <memory>
#include <unordered_map>

namespace morvane::cadastro {

BuscaRegra RegrasDe(Dataset& tbBancos) {
    return [&tbBancos](const std::string& banco) -> std::optional<RegraBanco> {
        // Locate itself answers false on a closed table.
        if (!tbBancos.locate("Banco", banco)) return std::nullopt;
        return RegraBanco{ParaAnsi(tbBancos.fieldByName(bancos::RAZAO).asString()),
                          ParaAnsi(tbBancos.fieldByName(bancos::DV).asString())};
    };
}

BuscaRegra RegrasLidas(Dataset& tbBancos) {
    auto regras = std::make_shared<std::unordered_map<std::string, RegraBanco>>();
    if (tbBancos.active()) {
        data::Field& banco = tbBancos.fieldByName(bancos::BANCO);
        data::Field& razao = tbBancos.fieldByName(bancos::RAZAO);
        data::Field& dv = tbBancos.fieldByName(bancos::DV);
        tbBancos.reader().walkRows(tbBancos.indexName(), [&](const data::RowView& linha) {
            regras->try_emplace(banco.asString(linha),
                                RegraBanco{ParaAnsi(razao.asString(linha)), ParaAnsi(dv.asString(linha))});
            return true;
        });
    }
    return [regras](const std::string& codigo) -> std::optional<RegraBanco> {
        const auto it = regras->find(codigo);
        if (it == regras->end()) return std::nullopt;
        return it->second;
    };
}

} // namespace morvane::cadastro
