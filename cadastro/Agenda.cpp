#include "cadastro/Agenda.h"

#include "lib/Biblioteca.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "cadastro/Armazenamento.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/LinhaForaDoLugar.h"
#include "cadastro/Tables.h"
#include "data/FieldText.h"

namespace morvane::cadastro {
namespace {

using namespace std::chrono;

using ordens::kChaveSemData;

// The rows of the DEPOSITO order from the first day to the last, both included, each with its key cut
// to the date; a row without a deposit date (whose key can fall inside the period) is left out.
// `visita` returns false to stop.
void PercorreOPeriodo(Dataset& tbCheques, year_month_day de, year_month_day ate,
                      const std::function<bool(std::string_view chave, const data::RowView& linha)>& visita) {
    const std::string ultima = data::dateKeyText(ate);
    data::Field& deposito = tbCheques.fieldByName(cheques::DEPOSITO);
    tbCheques.reader().walkKeyRange(ordens::DEPOSITO, data::dateKeyText(de), ultima,
                                    [&](std::string_view chave, const data::RowView& linha) {
                                        chave = chave.substr(0, ultima.size());
                                        if (chave > ultima) return false;
                                        if (chave == kChaveSemData && !deposito.asDate(linha)) return true;
                                        return visita(chave, linha);
                                    });
}

} // namespace

namespace {

// Every live row read once, in row order: the schedule without the tag.
void AgendaDasLinhas(Dataset& tbCheques, Agenda& agenda) {
    const LeitorDeValor valor(tbCheques);
    data::Field& deposito = tbCheques.fieldByName(cheques::DEPOSITO);
    const sys_days de = agenda.de, ate = agenda.ate;
    std::map<sys_days, DiaDaAgenda> dias;
    agenda.dias.clear();
    agenda.cheques = agenda.centavos = agenda.semDataCheques = agenda.semDataCentavos = 0;
    tbCheques.reader().walkRows("", [&](const data::RowView& linha) {
        const auto dia = deposito.asDate(linha);
        const int64_t centavos = valor.centavos(linha);
        if (!dia) {
            ++agenda.semDataCheques;
            agenda.semDataCentavos += centavos;
        } else if (sys_days(*dia) >= de && sys_days(*dia) <= ate) {
            DiaDaAgenda& d = dias[sys_days(*dia)];
            d.dia = *dia;
            ++d.cheques;
            d.centavos += centavos;
            ++agenda.cheques;
            agenda.centavos += centavos;
        }
        return true;
    });
    for (const auto& [quando, dia] : dias)
        agenda.dias.push_back(dia);
}

} // namespace

Agenda AgendaDeDepositos(Dataset& tbCheques, year_month_day de, year_month_day ate) {
    Agenda agenda;
    agenda.de = de;
    agenda.ate = ate;
    if (!tbCheques.active()) return agenda;
    if (!tbCheques.reader().hasOrder(ordens::DEPOSITO)) {
        agenda.calculadaDasLinhas = "o índice não tem a etiqueta DEPOSITO em condições de uso";
        AgendaDasLinhas(tbCheques, agenda);
        return agenda;
    }
    const LeitorDeValor valor(tbCheques);
    data::Field& deposito = tbCheques.fieldByName(cheques::DEPOSITO);
    // A row whose date is not the one its key stands for was changed by a program that does not keep
    // the index: the tag cannot be trusted for any day.
    std::string divergencia;
    const auto confere = [&](std::string_view chave, const data::RowView& linha) {
        const std::string daLinha = tbCheques.reader().keyOf(ordens::DEPOSITO, linha);
        if (daLinha.substr(0, chave.size()) == chave) return true;
        divergencia = LinhaForaDoLugar(ordens::DEPOSITO, {linha.recNo(), std::string(chave), daLinha, false});
        return false;
    };

    tbCheques.reader().walkKeyRange(ordens::DEPOSITO, kChaveSemData, kChaveSemData,
                                    [&](std::string_view chave, const data::RowView& linha) {
                                        if (chave.substr(0, kChaveSemData.size()) != kChaveSemData)
                                            return false;
                                        if (!confere(chave, linha)) return false;
                                        if (!deposito.asDate(linha)) {
                                            ++agenda.semDataCheques;
                                            agenda.semDataCentavos += valor.centavos(linha);
                                        }
                                        return true;
                                    });

    if (divergencia.empty() && sys_days(ate) >= sys_days(de)) {
        std::string chaveDoUltimoDia;
        PercorreOPeriodo(tbCheques, de, ate, [&](std::string_view chave, const data::RowView& linha) {
            if (!confere(chave, linha)) return false;
            const int64_t centavos = valor.centavos(linha);
            if (agenda.dias.empty() || chaveDoUltimoDia != chave) {
                agenda.dias.push_back({data::parseDate(chave).value_or(year_month_day{}), 0, 0});
                chaveDoUltimoDia = chave;
            }
            ++agenda.dias.back().cheques;
            agenda.dias.back().centavos += centavos;
            ++agenda.cheques;
            agenda.centavos += centavos;
            return true;
        });
    }
    if (!divergencia.empty()) {
        agenda.calculadaDasLinhas = divergencia;
        AgendaDasLinhas(tbCheques, agenda);
    }
    return agenda;
}

uint32_t PrimeiroChequeDoDia(Dataset& tbCheques, year_month_day dia) {
    if (!tbCheques.active()) return 0;
    uint32_t achado = 0;
    PercorreOPeriodo(tbCheques, dia, dia, [&](std::string_view, const data::RowView& linha) {
        achado = linha.recNo();
        return false;
    });
    return achado;
}

void ExportaAgenda(Dataset& tbCheques, EscritorDeLinhas& escritor, year_month_day de, year_month_day ate,
                   const EntregaDoArquivo& mostra) {
    if (!tbCheques.active())
        throw Error(tbCheques.name() + ": Cannot perform this operation on a closed dataset");
    std::vector<uint32_t> linhas;
    if (sys_days(de) <= sys_days(ate))
        PercorreOPeriodo(tbCheques, de, ate, [&](std::string_view, const data::RowView& linha) {
            linhas.push_back(linha.recNo());
            return true;
        });
    if (linhas.size() > escritor.LinhasQueCabem())
        throw Error("o período tem " + std::to_string(linhas.size()) + " cheques; uma planilha comporta " +
                    std::to_string(escritor.LinhasQueCabem()) + ": escolha um período menor");

    // Read as stored, past the current row and any row being edited; a row deleted a moment ago is
    // left out.
    ExportaLinhas(
        tbCheques, escritor, [&](const auto& visita) { tbCheques.reader().walkRecNos(linhas, visita); },
        mostra);
}

std::string AvisoDeChequeRegistrado(Dataset& tbCheques, std::string_view bandaUtf8) {
    if (!tbCheques.active()) return {};
    return AvisoDoChequeDaLinha(tbCheques, LinhaDoCheque(tbCheques, bandaUtf8));
}

std::string AvisoDoChequeDaLinha(Dataset& tbCheques, uint32_t linha) {
    data::RowView row;
    if (linha == 0 || !tbCheques.active() || !tbCheques.reader().readRow(linha, row)) return {};
    const auto deposito = tbCheques.fieldByName(cheques::DEPOSITO).asDate(row);
    return "Cheque já registrado: depósito " +
           (deposito ? DataBrasileira(*deposito) : std::string("sem data")) + ", valor " +
           EmReais(CentavosDoValor(tbCheques, row));
}

LeitorDeValor::LeitorDeValor(Dataset& tbCheques) : campo_(tbCheques.fieldByName(cheques::VALOR)) {
    for (const auto& def : tbCheques.reader().fileFields())
        if (def.name == cheques::VALOR) {
            inicio_ = def.offset;
            largura_ = def.length;
        }
}

int64_t LeitorDeValor::centavos(const data::RowView& linha) const {
    const std::string_view bytes = linha.bytes();
    if (largura_ == 0 || inicio_ + largura_ > bytes.size()) return porAproximacao(linha);
    std::string_view texto = bytes.substr(inicio_, largura_);
    while (!texto.empty() && texto.front() == ' ')
        texto.remove_prefix(1);
    while (!texto.empty() && texto.back() == ' ')
        texto.remove_suffix(1);
    if (texto.empty()) return 0;
    const bool negativo = texto.front() == '-';
    if (negativo || texto.front() == '+') texto.remove_prefix(1);
    int64_t inteiro = 0;
    size_t i = 0, digitosInteiros = 0;
    for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i, ++digitosInteiros)
        inteiro = inteiro * 10 + (texto[i] - '0');
    int decimais[3] = {0, 0, 0};
    size_t digitosDecimais = 0;
    if (i < texto.size() && texto[i] == '.')
        for (++i; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i, ++digitosDecimais)
            if (digitosDecimais < 3) decimais[digitosDecimais] = texto[i] - '0';
    // Anything else (an exponent another program wrote, a damaged field): the value as the field
    // object reads it.
    if (i != texto.size() || digitosInteiros + digitosDecimais == 0 || digitosInteiros > 15)
        return porAproximacao(linha);
    int64_t c = inteiro * 100 + decimais[0] * 10 + decimais[1] + (decimais[2] >= 5 ? 1 : 0);
    return negativo ? -c : c;
}

int64_t LeitorDeValor::porAproximacao(const data::RowView& linha) const {
    return std::llround(campo_.asFloat(linha) * 100.0);
}

int64_t CentavosDoValor(Dataset& tbCheques, const data::RowView& linha) {
    return LeitorDeValor(tbCheques).centavos(linha);
}

std::string ComPontoDecimal(int64_t centavos) {
    const uint64_t absoluto = centavos < 0 ? uint64_t(0) - uint64_t(centavos) : uint64_t(centavos);
    char texto[40];
    std::snprintf(texto, sizeof texto, "%s%llu.%02llu", centavos < 0 ? "-" : "",
                  static_cast<unsigned long long>(absoluto / 100),
                  static_cast<unsigned long long>(absoluto % 100));
    return texto;
}

std::string EmReais(int64_t centavos) {
    const uint64_t absoluto = centavos < 0 ? uint64_t(0) - uint64_t(centavos) : uint64_t(centavos);
    const std::string inteiro = ComMilhares(int64_t(absoluto / 100));
    char decimais[4];
    std::snprintf(decimais, sizeof decimais, "%02u", unsigned(absoluto % 100));
    return std::string(centavos < 0 ? "-" : "") + "R$ " + inteiro + "," + decimais;
}

std::string DataBrasileira(year_month_day dia) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%02u/%02u/%04d", unsigned(dia.day()), unsigned(dia.month()),
                  int(dia.year()));
    return texto;
}

} // namespace morvane::cadastro
