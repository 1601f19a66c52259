/*
 * Keeps the table of returned cheques: defines it, finds returns by cheque or by account, records
 * a new one and settles it. Searches use a tag to narrow the rows and then compare the row's own
 * texts, so they also work when the tag is missing. RegistraDevolucao and ResolveDevolucao check
 * the state again while holding the table's writer turn, and confirm the turn only after a
 * successful post. Settling a cheque as deposited again also changes its date in the register.
 */
#include "cadastro/Devolucoes.h"

#include "cadastro/Agenda.h"
#include "cadastro/Armazenamento.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/ChequeRecusado.h"
#include "cadastro/MotivosDeDevolucao.h"
#include "cadastro/Tables.h"
#include "lib/CodePage.h"

#include <algorithm>
#include <sys/stat.h>

namespace morvane::cadastro {
namespace {

using namespace devolucoes;
constexpr int kLarguraCmc7 = 36, kLarguraBanco = 3, kLarguraAgencia = 4, kLarguraConta = 10;

// Makes a text exactly largura bytes long: at width 4, "12" becomes "12" and two blanks, and
// "12345" becomes "1234". It counts bytes, so callers convert to the table's code page first.
std::string Preenchido(std::string texto, std::size_t largura) {
    texto.resize(std::max(largura, texto.size()), ' ');
    texto.resize(largura);
    return texto;
}

// Returns the rows that serve accepts, or none on a closed table. The key only picks candidates:
// it is cut to the field widths and has "?" for characters the code page lacks, so different texts
// can share one.
std::vector<Devolucao> DaEtiqueta(Dataset& tb, const char* etiqueta, const std::string& chave,
                                  const std::function<bool(const Devolucao&)>& serve) {
    std::vector<Devolucao> lidas;
    if (!tb.active()) return lidas;
    const auto visita = [&](const data::RowView& linha) {
        Devolucao d = DevolucaoDaLinha(tb, linha);
        if (serve(d)) lidas.push_back(std::move(d));
        return true;
    };
    if (tb.hasOrder(etiqueta))
        tb.walkKeyRange(etiqueta, chave, chave,
                        [&](std::string_view, const data::RowView& l) { return visita(l); });
    else // an index another program left without the tag (read-only, not mended): every row
        tb.walkRows("", visita);
    // The tag yields rows by key, so sorting by record number gives callers the same order on both
    // paths.
    std::sort(lidas.begin(), lidas.end(),
              [](const Devolucao& a, const Devolucao& b) { return a.linha < b.linha; });
    return lidas;
}

} // namespace

std::string_view NomeDaSituacao(Situacao situacao) {
    switch (situacao) {
    case Situacao::Aberta:
        return "aberta";
    case Situacao::Redepositada:
        return "depositada de novo";
    case Situacao::Paga:
        return "paga";
    case Situacao::Retirada:
        return "retirada pelo emitente";
    }
    return "aberta";
}

std::unique_ptr<Dataset> makeDevolucoesTable() {
    auto t = std::make_unique<Dataset>(kComponent);
    t->setTableName(kTableName);
    t->addField({CMC7, data::FieldType::String, kLarguraCmc7});
    t->addField({BANCO, data::FieldType::String, kLarguraBanco});
    t->addField({AGENCIA, data::FieldType::String, kLarguraAgencia});
    t->addField({CONTA, data::FieldType::String, kLarguraConta});
    t->addField({DEPOSITO, data::FieldType::Date});
    t->addField({VALOR, data::FieldType::Float, 15, 2});
    t->addField({DEVOLUCAO, data::FieldType::Date});
    t->addField({MOTIVO, data::FieldType::String, 2});
    t->addField({SITUACAO, data::FieldType::String, 1});
    t->addField({RESOLVIDO, data::FieldType::Date});
    t->addField({OBS, data::FieldType::String, kLarguraObs});
    // The key's length is the sum of the three field widths, 3 + 4 + 10 = 17; ChaveDaConta must
    // build its text with the same parts and widths.
    t->addIndex({kEtiquetaConta, "BANCO+AGENCIA+CONTA", kLarguraBanco + kLarguraAgencia + kLarguraConta});
    t->addIndex({kEtiquetaCheque, "CMC7", kLarguraCmc7});
    return t;
}

// Returns the table open for reading only if its file exists beside the register's. Otherwise it
// comes back closed, and the searches here answer a closed table with an empty list, so callers
// need no separate case.
std::unique_ptr<Dataset> DevolucoesParaLer(const Dataset& tbCheques) {
    auto t = makeDevolucoesTable();
    t->setFilePath(tbCheques.filePath());
    t->setOpenMode(data::OpenMode::ReadOnly);
    struct stat st {};
    if (::stat(t->fileName().c_str(), &st) == 0) t->open();
    return t;
}

std::string NomesDosCamposDasDevolucoes() {
    std::string nomes;
    const auto tabela = makeDevolucoesTable();
    for (const auto& campo : tabela->fieldDefs())
        nomes.append(nomes.empty() ? "" : ",").append(campo.name);
    return nomes;
}

// Pads each part to its field's width, so that bank "1" with branch "23" can't give the same key
// as bank "12" with branch "3".
std::string ChaveDaConta(std::string_view banco, std::string_view agencia, std::string_view conta,
                         int paginaDeCodigo) {
    const auto parte = [&](std::string_view texto, std::size_t largura) {
        return Preenchido(toCodePageOr(paginaDeCodigo, texto, '?'), largura);
    };
    return parte(banco, kLarguraBanco) + parte(agencia, kLarguraAgencia) + parte(conta, kLarguraConta);
}

Devolucao DevolucaoDaLinha(Dataset& tb, const data::RowView& linha) {
    Devolucao d;
    d.linha = linha.recNo();
    const auto texto = [&](const char* campo) { return tb.fieldByName(campo).asString(linha); };
    d.cmc7 = texto(CMC7);
    d.banco = texto(BANCO);
    d.agencia = texto(AGENCIA);
    d.conta = texto(CONTA);
    d.motivo = texto(MOTIVO);
    d.obs = texto(OBS);
    d.deposito = tb.fieldByName(DEPOSITO).asDate(linha);
    d.devolucao = tb.fieldByName(DEVOLUCAO).asDate(linha);
    d.resolvido = tb.fieldByName(RESOLVIDO).asDate(linha);
    d.centavos = CentavosDoValor(tb, linha);
    const std::string situacao = texto(SITUACAO);
    // A letter another program wrote that is none of ours counts as still open: the cheque is not paid.
    for (Situacao s : {Situacao::Redepositada, Situacao::Paga, Situacao::Retirada})
        if (situacao.size() == 1 && situacao[0] == char(s)) d.situacao = s;
    return d;
}

// RegistraDevolucao stores the band in its printed form, so the key is made from that form: 30
// digits and 4 separators, 34 characters, padded to 36.
std::vector<Devolucao> DevolucoesDoCheque(Dataset& tb, std::string_view bandaUtf8) {
    const std::string digitos = DigitosDaBanda(bandaUtf8);
    const std::string impressa = BandaImpressa(bandaUtf8);
    return DaEtiqueta(tb, kEtiquetaCheque,
                      Preenchido(toCodePageOr(tb.codePage(), impressa, '?'), kLarguraCmc7),
                      [&](const Devolucao& d) {
                          return digitos.empty() ? d.cmc7 == impressa : DigitosDaBanda(d.cmc7) == digitos;
                      });
}

std::vector<Devolucao> DevolucoesDaConta(Dataset& tb, std::string_view banco, std::string_view agencia,
                                         std::string_view conta) {
    // Arguments may come padded to the field's width; without their trailing blanks, "345 " and
    // "345" ask for the same account.
    const auto sem = [](std::string_view t) {
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        return t;
    };
    return DaEtiqueta(tb, kEtiquetaConta, ChaveDaConta(banco, agencia, conta, tb.codePage()),
                      [&](const Devolucao& d) {
                          return d.banco == sem(banco) && d.agencia == sem(agencia) && d.conta == sem(conta);
                      });
}

std::vector<Devolucao> TodasAsDevolucoes(Dataset& tb) {
    std::vector<Devolucao> todas;
    if (!tb.active()) return todas;
    tb.walkRows("", [&](const data::RowView& linha) {
        todas.push_back(DevolucaoDaLinha(tb, linha));
        return true;
    });
    return todas;
}

// No tag covers the state, so every row is read. The digits are what BorderoDoDia looks for when
// it leaves cheques out.
std::set<std::string> ChequesEmAberto(Dataset& tb) {
    std::set<std::string> abertos;
    for (const Devolucao& d : TodasAsDevolucoes(tb))
        if (d.aberta()) abertos.insert(DigitosDaBanda(d.cmc7));
    return abertos;
}

// Refuses bad input before taking the writer turn, then copies the cheque's data from the register
// into a new open return. The copy keeps the old deposit date even after ResolveDevolucao gives
// the register a new one. Returns the new row's record number, which ResolveDevolucao takes as
// linha.
uint32_t RegistraDevolucao(Dataset& tbCheques, Dataset& tb, const PedidoDeDevolucao& pedido) {
    if (std::string motivo = ProblemaDoMotivo(pedido.motivo); !motivo.empty()) throw ChequeRecusado(motivo);
    if (std::string obs = ProblemaDoTexto(pedido.obs, OBS, kLarguraObs, tb.codePage()); !obs.empty())
        throw ChequeRecusado(obs);
    // The check is shared with the issuer's text, so its message is replaced by one that speaks of
    // the observation.
    if (std::string controle = ProblemaDoEmitente(pedido.obs); !controle.empty())
        throw ChequeRecusado("A observação não pode ter caracteres de controle");
    const std::string banda = BandaImpressa(pedido.banda);
    // One turn over the look-up of the cheque's returns and the new row: two copies marking the same
    // cheque at once give it one open return, not two.
    Dataset::WriterTurn vez = tb.writerTurn();
    const uint32_t noRegistro = LinhaDoCheque(tbCheques, pedido.banda);
    if (noRegistro == 0) throw ChequeRecusado("O cadastro não tem este cheque: " + banda);
    // Returns already settled don't block: a cheque deposited again may be returned once more.
    for (const Devolucao& antes : DevolucoesDoCheque(tb, banda))
        if (antes.aberta())
            throw ChequeRecusado("O cheque já está devolvido (" + MotivoEmData(antes) +
                                 ") e ainda em aberto");
    data::RowView linha;
    tbCheques.readRow(noRegistro, linha);
    const auto doRegistro = [&](const char* campo) { return tbCheques.fieldByName(campo).asString(linha); };
    tb.insert();
    try {
        tb.fieldByName(CMC7).setAsString(banda);
        tb.fieldByName(BANCO).setAsString(doRegistro(cheques::BANCO));
        tb.fieldByName(AGENCIA).setAsString(doRegistro(cheques::AGENCIA));
        tb.fieldByName(CONTA).setAsString(doRegistro(cheques::CONTA));
        tb.fieldByName(DEPOSITO).setAsDate(tbCheques.fieldByName(cheques::DEPOSITO).asDate(linha));
        // The value passes as decimal text made from whole cents, so the return holds the same
        // cents as the register's row.
        tb.fieldByName(VALOR).setAsString(ComPontoDecimal(CentavosDoValor(tbCheques, linha)));
        tb.fieldByName(DEVOLUCAO).setAsDate(pedido.data);
        tb.fieldByName(MOTIVO).setAsString(pedido.motivo);
        tb.fieldByName(SITUACAO).setAsString(std::string(1, char(Situacao::Aberta)));
        tb.fieldByName(OBS).setAsString(pedido.obs);
        tb.post();
    } catch (...) {
        // Drops the half-filled row, so the table isn't left in the middle of an insert for its
        // next user. The first error goes on to the caller.
        if (tb.active()) tb.cancel();
        throw;
    }
    const uint32_t nova = tb.recNo();
    vez.confirm();
    return nova;
}

// Settles an open return with one of the three final states. The date given is the day of settling
// and, for Redepositada, also the cheque's new deposit date in the register.
void ResolveDevolucao(Dataset& tbCheques, Dataset& tb, uint32_t linha, Situacao situacao,
                      std::chrono::year_month_day data) {
    if (situacao == Situacao::Aberta) throw ChequeRecusado("Escolha o que foi feito do cheque devolvido");
    Dataset::WriterTurn vez = tb.writerTurn();
    data::RowView lida;
    // Read again under the turn, because another copy may have settled or deleted the return since
    // the caller listed it.
    if (!tb.reader().readRow(linha, lida) || lida.deleted())
        throw ChequeRecusado("A devolução " + std::to_string(linha) + " não existe");
    const Devolucao d = DevolucaoDaLinha(tb, lida);
    if (!d.aberta())
        throw ChequeRecusado("A devolução (" + MotivoEmData(d) +
                             ") já foi resolvida: " + std::string(NomeDaSituacao(d.situacao)));
    if (situacao == Situacao::Redepositada) {
        const MotivoDeDevolucao* motivo = AchaMotivo(d.motivo);
        // A reason code absent from the list is refused just like one that doesn't allow a new
        // deposit.
        if (!motivo || !motivo->reapresentavel)
            throw ChequeRecusado("Um cheque devolvido com o motivo " + d.motivo +
                                 " não pode ser depositado de novo");
        // The register first: a cut between the two writes leaves the return open, which keeps the
        // cheque off every slip until it is settled again, rather than on the old day's slip.
        Dataset::WriterTurn vezDoRegistro = tbCheques.writerTurn();
        // Besides finding the cheque, this makes its row current, which edit() below needs. A
        // refusal here comes before either table is changed.
        if (!LocalizaCheque(tbCheques, d.cmc7))
            throw ChequeRecusado("O cadastro não tem mais este cheque: " + d.cmc7);
        tbCheques.edit();
        try {
            tbCheques.fieldByName(cheques::DEPOSITO).setAsDate(data);
            tbCheques.post();
        } catch (...) {
            if (tbCheques.active()) tbCheques.cancel();
            throw;
        }
        // The register's turn is confirmed before the return is touched, and it is taken while the
        // returns' turn is held; code that needs both should take them in this same order, or two
        // copies could wait for each other.
        vezDoRegistro.confirm();
    }
    // The earlier read only filled lida; the row must be current before edit().
    if (!tb.moveToRecNo(linha)) throw ChequeRecusado("A devolução " + std::to_string(linha) + " não existe");
    tb.edit();
    try {
        tb.fieldByName(SITUACAO).setAsString(std::string(1, char(situacao)));
        tb.fieldByName(RESOLVIDO).setAsDate(data);
        tb.post();
    } catch (...) {
        // This undoes only the edit of the return. For Redepositada the register's new date is
        // already posted and stays, while the return remains open and can be settled again.
        if (tb.active()) tb.cancel();
        throw;
    }
    vez.confirm();
}

// Gives, for example, "motivo 11 em dd/mm/aaaa", with "?" in place of the date when the row has
// none.
std::string MotivoEmData(const Devolucao& d) {
    return "motivo " + d.motivo + " em " + (d.devolucao ? DataBrasileira(*d.devolucao) : std::string("?"));
}

} // namespace morvane::cadastro
