#include "cadastro/Bordero.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "cadastro/Agenda.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/NomesDosBancos.h"
#include "cadastro/Tables.h"
#include "data/FieldText.h"

namespace morvane::cadastro {
namespace {

using namespace std::chrono;

constexpr double kMargem = 42;
constexpr double kDireita = kLarguraA4 - kMargem;
constexpr double kEntrelinha = 12;
constexpr double kCorpo = 9;
constexpr double kInicioDoCorpo = 128; // baseline of the first line under the column titles
constexpr double kFimDoCorpo = 780;    // no line's baseline goes below
constexpr double kRodape = 812;
// Columns.
constexpr double kAgencia = kMargem, kConta = 92, kCheque = 162, kEmitente = 216;

// The issuer cut, at a character and never inside one, to what fits before the value column.
std::string Cabeca(const MedidaDoTexto& medida, const std::string& texto, double largura,
                   double corpo = kCorpo) {
    if (medida(Peso::Normal, texto, corpo) <= largura) return texto;
    const double reticencias = medida(Peso::Normal, "…", corpo);
    size_t fim = 0;
    for (size_t i = 0; i < texto.size();) {
        size_t proximo = i + 1;
        while (proximo < texto.size() && (static_cast<unsigned char>(texto[proximo]) & 0xC0) == 0x80)
            ++proximo;
        if (medida(Peso::Normal, texto.substr(0, proximo), corpo) + reticencias > largura) break;
        fim = i = proximo;
    }
    return texto.substr(0, fim) + "…";
}

std::string Quantidade(int64_t n) {
    return std::to_string(n) + (n == 1 ? " cheque" : " cheques");
}

class Diagramacao {
public:
    Diagramacao(const Bordero& b, const MedidaDoTexto& medida) : bordero_(b), medida_(medida) {
        novaPagina();
    }

    bool cabe(double linhas) const { return y_ + (linhas - 1) * kEntrelinha <= kFimDoCorpo; }

    void novaPagina() {
        paginas_.emplace_back();
        auto& p = paginas_.back();
        p.textos.push_back({kMargem, 56, 15, Peso::Negrito, Alinhamento::Esquerda, "Borderô de depósito"});
        p.textos.push_back({kDireita, 56, 11, Peso::Negrito, Alinhamento::Direita,
                            "Depósito em " + DataBrasileira(bordero_.dia)});
        p.tracos.push_back({kMargem, kDireita, 66, 1});
        const double y = 100;
        for (const auto& [x, titulo] : {std::pair{kAgencia, "Agência"}, std::pair{kConta, "Conta"},
                                        std::pair{kCheque, "Cheque"}, std::pair{kEmitente, "Emitente"}})
            p.textos.push_back({x, y, kCorpo, Peso::Negrito, Alinhamento::Esquerda, titulo});
        p.textos.push_back({kDireita, y, kCorpo, Peso::Negrito, Alinhamento::Direita, "Valor"});
        p.tracos.push_back({kMargem, kDireita, y + 4, 0.5});
        y_ = kInicioDoCorpo;
    }

    void texto(double x, Peso f, Alinhamento a, std::string t) {
        paginas_.back().textos.push_back({x, y_, kCorpo, f, a, std::move(t)});
    }
    void traco(double dy) { paginas_.back().tracos.push_back({kMargem, kDireita, y_ + dy, 0.5}); }
    void desce(double linhas = 1) { y_ += linhas * kEntrelinha; }

    std::vector<PaginaImpressa> termina(const std::string& nomeDaPasta) {
        const size_t total = paginas_.size();
        for (size_t i = 0; i < total; ++i) {
            auto& p = paginas_[i];
            p.tracos.push_back({kMargem, kDireita, kRodape - 12, 0.5});
            p.textos.push_back({kMargem, kRodape, 8, Peso::Normal, Alinhamento::Esquerda,
                                "Pasta: " + Cabeca(medida_, nomeDaPasta, kDireita - 100 - kMargem - 30, 8)});
            p.textos.push_back({kDireita, kRodape, 8, Peso::Normal, Alinhamento::Direita,
                                "Página " + std::to_string(i + 1) + " de " + std::to_string(total)});
        }
        return std::move(paginas_);
    }

private:
    const Bordero& bordero_;
    const MedidaDoTexto& medida_;
    std::vector<PaginaImpressa> paginas_;
    double y_ = 0;
};

} // namespace

Bordero BorderoDoDia(Dataset& tbCheques, year_month_day dia, const std::set<std::string>* foraDoBordero) {
    Bordero bordero;
    bordero.dia = dia;
    if (!tbCheques.active()) return bordero;
    data::Field& deposito = tbCheques.fieldByName(cheques::DEPOSITO);
    data::Field& cmc7 = tbCheques.fieldByName(cheques::CMC7);
    data::Field& banco = tbCheques.fieldByName(cheques::BANCO);
    data::Field& agencia = tbCheques.fieldByName(cheques::AGENCIA);
    data::Field& conta = tbCheques.fieldByName(cheques::CONTA);
    data::Field& cheque = tbCheques.fieldByName(cheques::CHEQUE);
    data::Field& emitente = tbCheques.fieldByName(cheques::EMITENTE);
    std::map<std::string, BancoDoBordero> porBanco;
    const auto junta = [&](const data::RowView& linha) {
        // The row's own date decides, not its key: a row another program changed is not put on a day
        // it no longer has.
        const auto data = deposito.asDate(linha);
        if (!data || sys_days(*data) != sys_days(dia)) return;
        if (foraDoBordero && foraDoBordero->contains(DigitosDaBanda(cmc7.asString(linha)))) return;
        ChequeDoBordero c{banco.asString(linha),    agencia.asString(linha),
                          conta.asString(linha),    cheque.asString(linha),
                          emitente.asString(linha), CentavosDoValor(tbCheques, linha)};
        BancoDoBordero& b = porBanco[c.banco];
        b.banco = c.banco;
        b.centavos += c.centavos;
        ++bordero.cheques;
        bordero.centavos += c.centavos;
        b.cheques.push_back(std::move(c));
    };
    if (tbCheques.reader().hasOrder(ordens::DEPOSITO)) {
        const std::string chave = data::dateKeyText(dia);
        tbCheques.reader().walkKeyRange(ordens::DEPOSITO, chave, chave,
                                        [&](std::string_view k, const data::RowView& linha) {
                                            if (k.substr(0, chave.size()) != chave) return false;
                                            junta(linha);
                                            return true;
                                        });
    } else {
        tbCheques.reader().walkRows("", [&](const data::RowView& linha) {
            junta(linha);
            return true;
        });
    }
    for (auto& [codigo, b] : porBanco) {
        std::stable_sort(b.cheques.begin(), b.cheques.end(), [](const auto& x, const auto& y) {
            return std::tie(x.agencia, x.conta, x.cheque) < std::tie(y.agencia, y.conta, y.cheque);
        });
        bordero.bancos.push_back(std::move(b));
    }
    return bordero;
}

std::vector<PaginaImpressa> PaginasDoBordero(const Bordero& bordero, const std::string& nomeDaPasta,
                                             const MedidaDoTexto& medida) {
    Diagramacao d(bordero, medida);
    // The issuer's room: up to the widest value a cheque may hold, and a blank before it.
    const double larguraDoEmitente =
        kDireita - medida(Peso::Normal, "R$ 999.999.999,99", kCorpo) - 8 - kEmitente;
    const auto titulo = [&](const BancoDoBordero& b, bool continua) {
        d.texto(kMargem, Peso::Negrito, Alinhamento::Esquerda,
                "Banco " + BancoComNome(b.banco) + (continua ? " (continuação)" : ""));
        d.desce();
    };
    // Under the last cheque come its bank's subtotal and the day's total: they go with it, so that
    // the last page never holds the total alone.
    constexpr double kAposOUltimo = 1 + 1.7;
    for (size_t i = 0; i < bordero.bancos.size(); ++i) {
        const BancoDoBordero& b = bordero.bancos[i];
        const bool ultimoBanco = i + 1 == bordero.bancos.size();
        const auto linhasDoCheque = [&](size_t j) {
            return 1 + (ultimoBanco && j + 1 == b.cheques.size() ? kAposOUltimo : 0);
        };
        // A bank's heading never ends a page: it goes with its first cheque.
        if (!d.cabe(1 + linhasDoCheque(0))) d.novaPagina();
        titulo(b, false);
        for (size_t j = 0; j < b.cheques.size(); ++j) {
            const ChequeDoBordero& c = b.cheques[j];
            if (!d.cabe(linhasDoCheque(j))) {
                d.novaPagina();
                titulo(b, true);
            }
            d.texto(kAgencia, Peso::Normal, Alinhamento::Esquerda, c.agencia);
            d.texto(kConta, Peso::Normal, Alinhamento::Esquerda, c.conta);
            d.texto(kCheque, Peso::Normal, Alinhamento::Esquerda, c.cheque);
            d.texto(kEmitente, Peso::Normal, Alinhamento::Esquerda,
                    Cabeca(medida, c.emitente, larguraDoEmitente));
            d.texto(kDireita, Peso::Normal, Alinhamento::Direita, EmReais(c.centavos));
            d.desce();
        }
        if (!d.cabe(1)) {
            d.novaPagina();
            titulo(b, true);
        }
        d.traco(-kEntrelinha + 3);
        d.texto(kEmitente, Peso::Negrito, Alinhamento::Esquerda,
                "Subtotal do banco " + b.banco + ": " + Quantidade(int64_t(b.cheques.size())));
        d.texto(kDireita, Peso::Negrito, Alinhamento::Direita, EmReais(b.centavos));
        d.desce(1.7);
    }
    if (!d.cabe(1)) d.novaPagina();
    d.traco(-kEntrelinha + 3);
    d.traco(-kEntrelinha + 1.5);
    d.texto(kMargem, Peso::Negrito, Alinhamento::Esquerda,
            "Total do dia " + DataBrasileira(bordero.dia) + ": " + Quantidade(bordero.cheques) + " em " +
                std::to_string(bordero.bancos.size()) + (bordero.bancos.size() == 1 ? " banco" : " bancos"));
    d.texto(kDireita, Peso::Negrito, Alinhamento::Direita, EmReais(bordero.centavos));
    return d.termina(nomeDaPasta);
}

} // namespace morvane::cadastro
