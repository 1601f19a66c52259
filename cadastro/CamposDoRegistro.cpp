#include "cadastro/CamposDoRegistro.h"

#include "data/Dataset.h"

namespace morvane::cadastro {

data::FieldDef DefinicaoDoCampo(const CampoDoRegistro& campo) {
    return {campo.nome, campo.tipo, campo.largura, campo.decimais};
}

std::vector<data::DbfFieldDef> CamposDoArquivo() {
    std::vector<data::DbfFieldDef> campos;
    for (const CampoDoRegistro& c : kCamposDoRegistro)
        campos.push_back(data::fileFieldOf(DefinicaoDoCampo(c)));
    return campos;
}

namespace {

template <class Nome> std::string Juntos(Nome nome) {
    std::string nomes;
    for (const CampoDoRegistro& c : kCamposDoRegistro)
        if (const char* n = nome(c)) nomes.append(nomes.empty() ? "" : ",").append(n);
    return nomes;
}

} // namespace

std::string NomesDosCampos() {
    return Juntos([](const CampoDoRegistro& c) { return c.nome; });
}

std::string ColunasDigitadas() {
    return Juntos([](const CampoDoRegistro& c) { return c.digitado.coluna; });
}

void PoeNoCampo(data::Field& alvo, const CampoDoRegistro& campo, const ChequeParaGravar& cheque) {
    std::visit(
        [&](auto membro) {
            const auto& valor = cheque.*membro;
            using Valor = std::decay_t<decltype(valor)>;
            if constexpr (std::is_same_v<Valor, std::string>)
                alvo.setAsString(valor);
            else if constexpr (std::is_same_v<Valor, double>)
                alvo.setAsFloat(valor);
            else
                alvo.setAsDate(valor);
        },
        campo.membro);
}

} // namespace morvane::cadastro
