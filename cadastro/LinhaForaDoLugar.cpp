/*
 * Words the mismatch between a row's own key and the entry it was met under, passing both keys
 * through one conversion so they can be compared.
 */
#include "cadastro/LinhaForaDoLugar.h"

#include "cadastro/Agenda.h"
#include "cadastro/Tables.h"
#include "data/FieldText.h"

namespace morvane::cadastro {
namespace {

bool EtiquetaDeData(std::string_view etiqueta) {
    return etiqueta == ordens::DEPOSITO || etiqueta == ordens::INCLUSAO;
}

std::string TextoDaChave(std::string_view etiqueta, std::string_view chave) {
    if (EtiquetaDeData(etiqueta)) {
        // Cut to the length of kChaveSemData, so a longer key is compared and parsed by its
        // leading part alone; a shorter one stays whole.
        const std::string_view dia = chave.substr(0, ordens::kChaveSemData.size());
        const auto data = dia == ordens::kChaveSemData ? std::nullopt : data::parseDate(dia);
        return data ? DataBrasileira(*data) : std::string("sem data");
    }
    const size_t inicio = chave.find_first_not_of(' ');
    if (inicio == std::string_view::npos) return "\"\"";
    // Takes the span between the outer blanks: "  12 " starts at 2 and ends at 3, so 3 + 1 - 2
    // gives two characters.
    return std::string(chave.substr(inicio, chave.find_last_not_of(' ') + 1 - inicio));
}

std::string OQueAChaveGuarda(std::string_view etiqueta) {
    if (etiqueta == ordens::DEPOSITO) return "o depósito";
    if (etiqueta == ordens::INCLUSAO) return "a inclusão";
    if (etiqueta == ordens::VALOR) return "o valor";
    if (etiqueta == ordens::BANCO) return "banco, agência e conta";
    return "a chave";
}

} // namespace

std::string LinhaForaDoLugar(std::string_view etiqueta, const data::MisplacedRow& linha) {
    return "a linha " + std::to_string(linha.recno) + " tem " + OQueAChaveGuarda(etiqueta) + " " +
           TextoDaChave(etiqueta, linha.rowKey) + " e a etiqueta " + std::string(etiqueta) + " a guarda em " +
           TextoDaChave(etiqueta, linha.entryKey) +
           " (o índice não acompanhou uma alteração feita por outro programa)";
}

} // namespace morvane::cadastro
