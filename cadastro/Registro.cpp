#include "cadastro/Registro.h"

#include "cadastro/Armazenamento.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Estrutura.h"
#include "cadastro/Tables.h"
#include "data/ByteLock.h"
#include "lib/TextoAnsi.h"

namespace morvane::cadastro {

LinhaSuperior LinhaEmUtf8(const LinhaSuperior& l) {
    return {DeAnsi(l.compe), DeAnsi(l.banco), DeAnsi(l.agencia), DeAnsi(l.c1),
            DeAnsi(l.conta), DeAnsi(l.c2),    DeAnsi(l.cheque),  DeAnsi(l.c3)};
}

ChequeParaGravar ChequeDaLinha(std::string banda, const LinhaSuperior& l, double valor,
                               std::optional<std::chrono::year_month_day> deposito,
                               std::optional<std::chrono::year_month_day> inclusao, std::string emitente) {
    return {std::move(banda),
            l.compe,
            l.banco,
            l.agencia,
            l.c1,
            l.conta,
            l.c2,
            l.cheque,
            l.c3,
            valor,
            deposito,
            inclusao,
            std::move(emitente)};
}

std::string EsperandoOutraCopia(const std::string& arquivo) {
    return "Esperando outra cópia do Morvane liberar " + arquivo + "…";
}

std::string DesistiuDeEsperar(const std::string& arquivo, int limiteMs) {
    const std::string segundos =
        limiteMs % 1000 == 0 ? std::to_string(limiteMs / 1000)
                             : std::to_string(limiteMs / 1000) + "," + std::to_string(limiteMs % 1000 / 100);
    return "Outra cópia do Morvane não liberou " + arquivo + " em " + segundos + " s";
}

std::string ConsultaQueNaoEArquivo(const std::string& caminho) {
    return caminho +
           " não é um arquivo comum (um atalho?): não é lido nem escrito; as gravações leem as linhas";
}

namespace {

void Grava(Dataset& tbCheques, const ChequeParaGravar& cheque) {
    ExigeEstruturaDoRegistro(tbCheques); // a register another program made with other fields
    // A closed register says so itself at the first field access below.
    if (tbCheques.active())
        if (std::string motivo = MotivoDeRecusa(cheque, tbCheques.codePage()); !motivo.empty())
            throw ChequeRecusado(motivo);
    // Stored as printed, however it arrived; found by its digits, so a row stored in another form
    // before is this cheque's row and takes the printed form now.
    ChequeParaGravar guardado = cheque;
    guardado.cmc7 = BandaImpressa(cheque.cmc7);
    // One band is one row: another copy of the program recording the same band at the same moment
    // must find this row, not insert its own, so the look-up and the insert are one step for them.
    std::optional<Dataset::WriterTurn> vez;
    if (tbCheques.active()) vez.emplace(tbCheques.writerTurn());
    if (LocalizaCheque(tbCheques, cheque.cmc7))
        tbCheques.edit();
    else
        tbCheques.insert();
    try {
        for (const CampoDoRegistro& campo : kCamposDoRegistro)
            PoeNoCampo(tbCheques.fieldByName(campo.nome), campo, guardado);
        tbCheques.post();
    } catch (...) {
        // A half-assigned row must not be posted by the next move, nor keep its row lock.
        if (tbCheques.active()) tbCheques.cancel();
        throw;
    }
}

} // namespace

void GravaNoRegistro(Dataset& tbCheques, const ChequeParaGravar& cheque) {
    try {
        Grava(tbCheques, cheque);
    } catch (const data::LockWaitTimeout& e) {
        throw morvane::Error(DesistiuDeEsperar(e.file(), e.limitMs()) + ": o cheque não foi gravado.");
    }
}

} // namespace morvane::cadastro
