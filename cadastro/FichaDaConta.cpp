/*
 * Gathers what is known of one bank account, its cheques in the register and its returns, and
 * words a warning when cheques came back. FichaDaContaDaBanda derives bank, branch and account
 * from a band and hands them to FichaDaContaDe, which walks the register, sorts what it finds and
 * then reads the returns. AvisoDaConta needs no table: it works on the finished ficha, plus the
 * returns of other offices when given, and relies on the newest-first order left there.
 */
#include "cadastro/FichaDaConta.h"

#include "cadastro/Agenda.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/Registro.h"
#include "cadastro/Tables.h"
#include "lib/Biblioteca.h"
#include "lib/TextoAnsi.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace morvane::cadastro {

LinhaSuperior LinhaDaBanda(std::string_view bandaUtf8, const BuscaRegra& regras) {
    // The derivation works on ANSI text, so the band is converted on the way in and the derived
    // line back to UTF-8 on the way out.
    return LinhaEmUtf8(DerivaLinhaSuperior(TextoCurto(ParaAnsi(bandaUtf8)), regras));
}

FichaDaConta FichaDaContaDaBanda(Dataset& tbCheques, Dataset& tbDevolucoes, std::string_view bandaUtf8,
                                 const BuscaRegra& regras) {
    const LinhaSuperior l = LinhaDaBanda(bandaUtf8, regras);
    return FichaDaContaDe(tbCheques, tbDevolucoes, l.banco, l.agencia, l.conta);
}

FichaDaConta FichaDaContaDe(Dataset& tbCheques, Dataset& tbDevolucoes, std::string_view banco,
                            std::string_view agencia, std::string_view conta) {
    FichaDaConta ficha{std::string(banco), std::string(agencia), std::string(conta), {}, {}, {}, {}};
    if (tbCheques.active()) {
        const std::string chave = ChaveDaConta(banco, agencia, conta, tbCheques.codePage());
        const LeitorDeValor valor(tbCheques);
        data::Field& fBanco = tbCheques.fieldByName(cheques::BANCO);
        data::Field& fAgencia = tbCheques.fieldByName(cheques::AGENCIA);
        data::Field& fConta = tbCheques.fieldByName(cheques::CONTA);
        const auto visita = [&](const data::RowView& linha) {
            // Checked for rows found by key too, because the walk without the index hands over
            // every row. A row of another account is skipped, not a reason to stop, hence true.
            if (fBanco.asString(linha) != ficha.banco || fAgencia.asString(linha) != ficha.agencia ||
                fConta.asString(linha) != ficha.conta)
                return true;
            ChequeDaConta c;
            c.linha = linha.recNo();
            c.cmc7 = tbCheques.fieldByName(cheques::CMC7).asString(linha);
            c.cheque = tbCheques.fieldByName(cheques::CHEQUE).asString(linha);
            c.emitente = tbCheques.fieldByName(cheques::EMITENTE).asString(linha);
            c.deposito = tbCheques.fieldByName(cheques::DEPOSITO).asDate(linha);
            c.inclusao = tbCheques.fieldByName(cheques::INCLUSAO).asDate(linha);
            c.centavos = valor.centavos(linha);
            ficha.cheques.push_back(std::move(c));
            return true;
        };
        if (tbCheques.hasOrder(ordens::BANCO))
            tbCheques.walkKeyRange(ordens::BANCO, chave, chave,
                                   [&](std::string_view, const data::RowView& l) { return visita(l); });
        else // an index a reader cannot use (another program's, opened read-only): every row
            tbCheques.walkRows("", visita);
        // The index walk need not follow row order, so the cheques are sorted by row. This comes
        // before recentes is filled: it points into this vector, which must not be reordered or
        // grown afterwards.
        std::sort(ficha.cheques.begin(), ficha.cheques.end(),
                  [](const ChequeDaConta& a, const ChequeDaConta& b) { return a.linha < b.linha; });
        // The last recorded: the latest date of entry, and of one day the later row.
        std::vector<const ChequeDaConta*> recentes;
        for (const ChequeDaConta& c : ficha.cheques)
            if (!c.emitente.empty()) recentes.push_back(&c);
        std::stable_sort(recentes.begin(), recentes.end(),
                         [](const ChequeDaConta* a, const ChequeDaConta* b) {
                             // The sides are swapped to sort downwards: rows 7 and 9 entered on
                             // 03/05 and row 12 on 01/05 come out as 9, 7, 12. An empty date
                             // compares less than any date, so cheques without one go last.
                             return std::tie(b->inclusao, b->linha) < std::tie(a->inclusao, a->linha);
                         });
        std::set<std::string> vistos;
        // The insertion succeeds just the first time a name is seen, so the names keep their
        // newest-first order without repeats.
        for (const ChequeDaConta* c : recentes)
            if (vistos.insert(c->emitente).second) ficha.nomes.push_back(c->emitente);
        if (!ficha.nomes.empty()) ficha.ultimoEmitente = ficha.nomes.front();
    }
    // Outside the test above, so the returns are read even when the register is closed.
    ficha.devolucoes = DevolucoesDaConta(tbDevolucoes, banco, agencia, conta);
    std::stable_sort(ficha.devolucoes.begin(), ficha.devolucoes.end(),
                     [](const Devolucao& a, const Devolucao& b) {
                         return std::tie(b.devolucao, b.linha) < std::tie(a.devolucao, a.linha);
                     });
    return ficha;
}

std::string AvisoDaConta(const FichaDaConta& ficha) {
    return AvisoDaConta(ficha, {});
}

std::string AvisoDaConta(const FichaDaConta& ficha, const std::vector<DevolucaoDeOutraFilial>& outras) {
    struct Item {
        std::optional<std::chrono::year_month_day> dia;
        std::string texto;
    };
    std::vector<Item> itens;
    std::set<std::string> cheques;
    const auto poe = [&](const Devolucao& d, const std::string& onde) {
        const std::string digitos = DigitosDaBanda(d.cmc7);
        // Cheques are counted by their band digits while each return gets its own item: one cheque
        // returned twice gives "1 cheque desta conta voltou" with two reasons in the list. A band
        // that yields no digits counts by its raw text; otherwise all such bands would merge into
        // one empty key.
        cheques.insert(digitos.empty() ? d.cmc7 : digitos);
        itens.push_back({d.devolucao, MotivoEmData(d) + onde});
    };
    for (const Devolucao& d : ficha.devolucoes)
        poe(d, "");
    for (const DevolucaoDeOutraFilial& o : outras)
        poe(o.devolucao, " na filial " + o.filial);
    if (itens.empty()) return {};
    // The last to come back first; of one day, this office's first (they are in that order already).
    std::stable_sort(itens.begin(), itens.end(), [](const Item& a, const Item& b) { return b.dia < a.dia; });
    std::string lista;
    for (const Item& item : itens)
        lista.append(lista.empty() ? "" : ", ").append(item.texto);
    const std::size_t n = cheques.size();
    return "Atenção: " + std::to_string(n) +
           (n == 1 ? " cheque desta conta voltou (" : " cheques desta conta voltaram (") + lista + ")";
}

} // namespace morvane::cadastro
