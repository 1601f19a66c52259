/*
 * Compares the fields of a dBase file with those expected and words the mismatch in Portuguese, at
 * two levels of strictness. DiferencasDeEstrutura checks the register's fields down to width and
 * decimals; MotivoDaEstrutura condenses its list into one sentence, which ExigeEstruturaDoRegistro
 * throws. MotivoDaTabelaAlheia asks instead whether a file can serve a given table's field
 * objects, and stops at the first field that cannot. In each of them an empty result means that no
 * objection was found.
 */
#include "cadastro/Estrutura.h"

#include <strings.h>

#include <algorithm>

#include "cadastro/CamposDoRegistro.h"
#include "cadastro/ChequeRecusado.h"

namespace morvane::cadastro {
namespace {

// The fields of the register as this program creates it.
const std::vector<data::DbfFieldDef>& CamposDoMorvane() {
    // Built on the first call and kept, so the reference returned stays valid and later
    // comparisons reuse the same list.
    static const std::vector<data::DbfFieldDef> campos = CamposDoArquivo();
    return campos;
}

std::string Descricao(const data::DbfFieldDef& f) {
    const std::string largura = std::to_string(f.length);
    switch (f.type) {
    case 'C':
        return "caractere de " + largura;
    case 'N':
        return "numérico de " + largura +
               (f.decimals > 0 ? " com " + std::to_string(f.decimals) + " decimais" : std::string());
    case 'D':
        return "data";
    case 'F':
        return "numérico flutuante (F) de " + largura;
    case 'L':
        return "lógico";
    case 'M':
        return "memo";
    default:
        return std::string("do tipo ") + f.type;
    }
}

std::string Diferenca(const data::DbfFieldDef& arquivo, const data::DbfFieldDef& nosso) {
    const std::string campo = "o campo " + nosso.name + " do cadastro ";
    const bool numerico = nosso.type == 'N';
    const bool tipo = arquivo.type != nosso.type;
    const bool largura = arquivo.length != nosso.length;
    const bool decimais = numerico && arquivo.decimals != nosso.decimals;
    // A wrong type, or width and decimals both wrong, gets the two full descriptions; a single
    // mismatch names just the number. Against a numeric field of 12 with 2 decimals, a file's 10
    // with 2 gives "tem 10 posições; o Morvane precisa de 12", while 10 with 0 gives "é numérico
    // de 10; o Morvane precisa de numérico de 12 com 2 decimais".
    if (tipo || (largura && decimais))
        return campo + "é " + Descricao(arquivo) + "; o Morvane precisa de " + Descricao(nosso);
    if (largura)
        return campo + "tem " + std::to_string(arquivo.length) +
               (nosso.type == 'C' ? " caracteres" : " posições") + "; o Morvane precisa de " +
               std::to_string(nosso.length);
    if (decimais)
        return campo + "tem " + std::to_string(arquivo.decimals) + " decimais; o Morvane precisa de " +
               std::to_string(nosso.decimals);
    return {};
}

} // namespace

std::vector<std::string> DiferencasDeEstrutura(const std::vector<data::DbfFieldDef>& campos) {
    std::vector<std::string> diferencas;
    for (const data::DbfFieldDef& nosso : CamposDoMorvane()) {
        // Case is ignored in the name, so "cmc7" in the file satisfies CMC7.
        const auto achado = std::find_if(campos.begin(), campos.end(), [&](const data::DbfFieldDef& f) {
            return strcasecmp(f.name.c_str(), nosso.name.c_str()) == 0;
        });
        if (achado == campos.end())
            diferencas.push_back("falta o campo " + nosso.name + " no cadastro; o Morvane precisa dele (" +
                                 Descricao(nosso) + ")");
        else if (std::string d = Diferenca(*achado, nosso); !d.empty())
            diferencas.push_back(std::move(d));
    }
    return diferencas;
}

std::string MotivoDaEstrutura(const std::vector<data::DbfFieldDef>& campos) {
    const std::vector<std::string> diferencas = DiferencasDeEstrutura(campos);
    if (diferencas.empty()) return {};
    std::string motivo = diferencas.front();
    motivo.front() =
        static_cast<char>(motivo.front() - 'a' + 'A'); // every text starts with a lower-case letter
    // An empty list has returned above, so the unsigned subtraction cannot wrap. Three differences
    // give the first one followed by " (e mais 2 diferenças)".
    if (const std::size_t mais = diferencas.size() - 1; mais > 0)
        motivo += mais == 1 ? " (e mais uma diferença)" : " (e mais " + std::to_string(mais) + " diferenças)";
    return motivo;
}

void ExigeEstruturaDoRegistro(const data::Dataset& tbCheques) {
    if (!tbCheques.active()) return;
    if (std::string motivo = MotivoDaEstrutura(tbCheques.reader().fileFields()); !motivo.empty())
        throw ChequeRecusado(motivo);
}

std::string MotivoDaTabelaAlheia(const data::Dataset& tabela, std::string_view oQueE) {
    return MotivoDaTabelaAlheia(tabela, oQueE, data::DbfFile::inspectHeader(tabela.fileName()));
}

std::string MotivoDaTabelaAlheia(const data::Dataset& tabela, std::string_view oQueE,
                                 const data::DbfHeaderReport& cabecalho) {
    // Empty here means that the header gave nothing to judge, so a caller cannot take an empty
    // answer as proof that the file fits.
    if (cabecalho.error != 0 || !cabecalho.headerProblem.empty() || cabecalho.fields.empty()) return {};
    const std::string alheia = tabela.tableName() + " não é " + std::string(oQueE) + ": ";
    for (const data::FieldDef& nosso : tabela.fieldDefs()) {
        const auto achado =
            std::find_if(cabecalho.fields.begin(), cabecalho.fields.end(), [&](const data::DbfFieldDef& f) {
                return strcasecmp(f.name.c_str(), nosso.name.c_str()) == 0;
            });
        // Fields are taken in the order of the table's own definitions, so with several at fault
        // the message names the earliest of them.
        if (achado == cabecalho.fields.end()) return alheia + "falta o campo " + nosso.name;
        if (!data::fieldTypeFits(nosso.type, *achado))
            return alheia + "o campo " + nosso.name + " é " + Descricao(*achado) + "; o Morvane precisa de " +
                   Descricao(data::fileFieldOf(nosso));
    }
    return {};
}

} // namespace morvane::cadastro
