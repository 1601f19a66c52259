#include "cadastro/Registro.h"

#include "cadastro/Armazenamento.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/BandaJulgada.h"
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Estrutura.h"
#include "cadastro/Tables.h"
#include "data/ByteLock.h"
#include "lib/Biblioteca.h"
#include "lib/TextoAnsi.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

namespace morvane::cadastro {
namespace {

// The register a recording is writing its own row into, on this thread: the grid's check does not
// judge that row again (its upper line holds the clerk's corrections from the validation page).
thread_local const Dataset* gravandoEm = nullptr;

class Gravando {
public:
    explicit Gravando(const Dataset& tbCheques) : antes_(std::exchange(gravandoEm, &tbCheques)) {}
    ~Gravando() { gravandoEm = antes_; }
    Gravando(const Gravando&) = delete;
    Gravando& operator=(const Gravando&) = delete;

private:
    const Dataset* antes_;
};

} // namespace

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
    return data::LockWaitTimeout(arquivo, limiteMs).what();
}

std::string TravasQueNaoChegam(const std::string& pasta) {
    return "As travas da pasta " + pasta +
           " não chegam às outras máquinas: outra máquina gravou enquanto esta tinha a vez. Monte a pasta "
           "compartilhada com travas (sem nolock / nobrl), rode morvane-cli reindexar nela e tente de novo";
}

std::string ConsultaQueNaoEArquivo(const std::string& caminho) {
    return caminho +
           " não é um arquivo comum (um atalho?): não é lido nem escrito; as gravações leem as linhas";
}

namespace {

// A changed row whose turn turned out not to be ours alone, after it was written.
struct GravadoSemCerteza {
    uint32_t linha;
};

std::string PastaDe(const Dataset& tbCheques) {
    std::string pasta = tbCheques.filePath();
    while (pasta.size() > 1 && pasta.ends_with('/'))
        pasta.pop_back();
    return pasta.empty() ? "." : pasta;
}

// Makes current the row a look-up found earlier for the band (the row its notice named) while it is
// still live and still holds the band in one of its forms; false otherwise.
bool NaLinhaAchada(Dataset& tbCheques, uint32_t linha, std::string_view banda) {
    if (linha == 0 || !tbCheques.active()) return false;
    data::RowView gravada;
    if (!tbCheques.readRow(linha, gravada) || gravada.deleted()) return false;
    const std::vector<std::string> formas = FormasDaBanda(banda);
    const std::string guardada = tbCheques.fieldByName(cheques::CMC7).asString(gravada);
    return std::find(formas.begin(), formas.end(), guardada) != formas.end() && tbCheques.moveToRecNo(linha);
}

void Grava(Dataset& tbCheques, const ChequeParaGravar& cheque, uint32_t linhaAchada) {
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
    // Finding and inserting first write or drop a row pending in the grid, which is judged as ever.
    // The row found for the notice the clerk saw is the one written; only when it is gone, or there was
    // none (another copy may have recorded the band since), is the register searched, within the turn.
    const bool nova =
        !NaLinhaAchada(tbCheques, linhaAchada, cheque.cmc7) && !LocalizaCheque(tbCheques, cheque.cmc7);
    nova ? tbCheques.insert() : tbCheques.edit();
    const Gravando gravando(tbCheques);
    try {
        for (const CampoDoRegistro& campo : kCamposDoRegistro)
            PoeNoCampo(tbCheques.fieldByName(campo.nome), campo, guardado);
        // A folder whose locks stay on each machine is found here before the row is written (the
        // turn's witness changed meanwhile): nothing was written, the cheque is not recorded.
        tbCheques.post();
    } catch (...) {
        // A half-assigned row must not be posted by the next move, nor keep its row lock.
        if (tbCheques.active()) tbCheques.cancel();
        throw;
    }
    if (!vez) return;
    // The row as we wrote it, from the fields (no read): what an undo must find there to take it back.
    std::vector<std::string> escrita;
    for (int i = 0; i < tbCheques.fieldCount(); ++i)
        escrita.push_back(tbCheques.field(i).asString());
    const uint32_t linha = tbCheques.recNo();
    try {
        // Nothing is reported done before this: another machine that had the turn while we wrote
        // (its witness in the file now) may have written the same row number with a count read before
        // ours, or looked the band up before our row was there and appended it again.
        vez->confirm();
    } catch (const data::LocksNotShared&) {
        // The finding is in the folder by now, so whatever the other machine writes from here on is
        // refused at its own checks: what is left to settle is between our row and what it wrote
        // before. A changed row was this band's row before and stays its only row, with our values or
        // the other machine's. A new row that no longer holds what we wrote was written over by the
        // other machine (the same row number, from a count read before ours) and is theirs. A new row
        // still ours is taken back when the band has another live row (the other machine appended it
        // too): the cheque is then there once, as it wrote it. When it has none, our row is put back:
        // the other machine may have found it and recorded over it, identically, and reported that.
        if (!nova) throw GravadoSemCerteza(linha);
        bool naoFicou = false;
        try {
            if (tbCheques.rowTexts(linha) != escrita) {
                naoFicou = true;
            } else if (tbCheques.moveToRecNo(linha)) {
                tbCheques.deleteRecord();
                naoFicou = LinhaDoCheque(tbCheques, cheque.cmc7) != 0;
                if (!naoFicou) tbCheques.recallRecord(linha);
                tbCheques.moveToRecNo(linha);
            }
        } catch (const std::exception&) {
            // Refused all the same; what the row holds now is for the clerk to look at.
        }
        if (naoFicou) throw;
        throw GravadoSemCerteza(linha);
    }
}

} // namespace

void GravaNoRegistro(Dataset& tbCheques, const ChequeParaGravar& cheque, uint32_t linhaAchada) {
    try {
        Grava(tbCheques, cheque, linhaAchada);
    } catch (const GravadoSemCerteza& e) {
        throw morvane::Error(TravasQueNaoChegam(PastaDe(tbCheques)) + "; confira a linha " +
                             std::to_string(e.linha) + " do registro: o cheque pode ter ficado gravado.");
    } catch (const data::LocksNotShared&) {
        throw morvane::Error(TravasQueNaoChegam(PastaDe(tbCheques)) + "; o cheque não foi gravado.");
    } catch (const data::LockWaitTimeout& e) {
        throw morvane::Error(DesistiuDeEsperar(e.file(), e.limitMs()) + ": o cheque não foi gravado.");
    }
}

void JulgaLinhaDaGrade(Dataset& tbCheques, const BuscaRegra& regras, std::chrono::year_month_day hoje) {
    if (gravandoEm == &tbCheques) return;
    const bool nova = tbCheques.state() == data::DatasetState::Insert;
    if (!nova && tbCheques.state() != data::DatasetState::Edit) return;
    data::Field& campoDaBanda = tbCheques.fieldByName(cheques::CMC7);
    const std::string banda = campoDaBanda.asString();
    std::string antes;
    if (!nova) {
        data::RowView gravada;
        if (tbCheques.reader().readRow(tbCheques.recNo(), gravada)) {
            antes = campoDaBanda.asString(gravada);
            // A line break pasted into the cell would be stored as it is into a recording.
            data::Field& emitente = tbCheques.fieldByName(cheques::EMITENTE);
            if (const std::string agora = emitente.asString(); agora != emitente.asString(gravada))
                if (std::string problema = ProblemaDoEmitente(agora); !problema.empty())
                    throw ChequeRecusado("Linha não gravada: " + problema);
        }
        // Another field changed: a row stored before these rules keeps what it holds.
        if (banda == antes) return;
    }
    BandaJulgada julgada = JulgaSemLinha(banda);
    if (!julgada.valida) throw ChequeRecusado(std::string(kBandaInvalida));
    // The same digits under other separators are still this row's cheque.
    if (DigitosDaBanda(banda) != DigitosDaBanda(antes))
        if (const uint32_t outra = LinhaDoCheque(tbCheques, banda); outra != 0 && outra != tbCheques.recNo())
            throw ChequeRecusado("Esta banda já é o cheque da linha " + std::to_string(outra));
    if (nova) {
        if (tbCheques.fieldByName(cheques::VALOR).isNull()) throw ChequeRecusado("Falta o VALOR do cheque.");
        if (tbCheques.fieldByName(cheques::DEPOSITO).isNull())
            throw ChequeRecusado("Falta a data de DEPOSITO do cheque.");
    }
    DerivaLinha(julgada, regras);
    ChequeParaGravar cheque = ChequeDaLinha(banda, julgada.linha, 0, std::nullopt, std::nullopt,
                                            tbCheques.fieldByName(cheques::EMITENTE).asString());
    if (std::string motivo = MotivoDeRecusa(cheque, tbCheques.codePage()); !motivo.empty())
        throw ChequeRecusado("Linha não gravada: " + motivo);
    cheque.cmc7 = julgada.impressa;
    // The band and its upper line; the value, dates and issuer stay as the clerk typed them.
    for (const CampoDoRegistro& campo : kCamposDoRegistro)
        if (std::holds_alternative<std::string ChequeParaGravar::*>(campo.membro) &&
            campo.nome != std::string_view(cheques::EMITENTE))
            PoeNoCampo(tbCheques.fieldByName(campo.nome), campo, cheque);
    if (nova && tbCheques.fieldByName(cheques::INCLUSAO).isNull())
        tbCheques.fieldByName(cheques::INCLUSAO).setAsDate(hoje);
}

} // namespace morvane::cadastro
