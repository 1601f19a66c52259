// morvane-cli gravar: records cheques in the register as the Next button does with recording
// on, from the command line or from a CSV on standard input.
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "cmc7/CMC7Lib.h"
#include "cmc7/LinhaSuperior.h"
#include "data/Registro.h"
#include "data/RegrasBanco.h"
#include "data/Tables.h"
#include "lib/Biblioteca.h"
#include "lib/TextoAnsi.h"

#include <algorithm>
#include <array>
#include <strings.h>

namespace morvane::cli {
namespace {

constexpr std::string_view kBandaInvalida = "Banda Magnética Inválida !";
constexpr std::size_t kLarguraCmc7 = 36;
constexpr std::size_t kLarguraEmitente = 60;

struct Pedido {
    std::string banda;
    double valor = 0;
    std::chrono::year_month_day deposito;
    std::string emitente;
};

class Gravador {
public:
    explicit Gravador(std::string pasta) : pasta_(std::move(pasta)), hoje_(Hoje()) {}

    std::chrono::year_month_day hoje() const { return hoje_; }

    // Records the cheque; returns why it was refused, or empty when it was recorded.
    std::string grava(const Pedido& p) {
        // The band routines look at 255 characters at most, 4 UTF-8 bytes each.
        const std::string ansi = ParaAnsi(std::string_view(p.banda).substr(0, 4 * TamanhoTextoCurto));
        if (!ValidaCMC7(ansi)) return std::string(kBandaInvalida);
        AbreTabelas();
        // The band text is the key by which a later recording finds this row again: a text the
        // field cannot give back unchanged would add a new row every time.
        const int pagina = cheques_->codePage();
        std::string problema = ProblemaDoTexto(p.banda, "a banda", kLarguraCmc7, pagina);
        if (problema.empty() && p.banda.back() == ' ') problema = "a banda termina em espaço";
        if (problema.empty())
            problema = ProblemaDoTexto(p.emitente, data::cheques::EMITENTE, kLarguraEmitente, pagina);
        if (!problema.empty()) return problema;

        const LinhaSuperior l = DerivaLinhaSuperior(ansi, regras_);
        data::ChequeParaGravar c{p.banda,         DeAnsi(l.compe), DeAnsi(l.banco),  DeAnsi(l.agencia),
                                 DeAnsi(l.c1),    DeAnsi(l.conta), DeAnsi(l.c2),     DeAnsi(l.cheque),
                                 DeAnsi(l.c3),    p.valor,         p.deposito,       hoje_,
                                 p.emitente};
        data::GravaNoRegistro(*cheques_, c);
        return {};
    }

private:
    // Once, at the first valid band: an invalid band alone leaves the folder untouched (the
    // register is created when missing).
    void AbreTabelas() {
        if (cheques_) return;
        bancos_ = AbreRegrasDaPasta(pasta_);
        regras_ = data::RegrasDe(*bancos_);
        cheques_ = AbreRegistro(pasta_);
    }

    std::string pasta_;
    std::unique_ptr<data::Dataset> cheques_;
    std::unique_ptr<data::Dataset> bancos_;
    BuscaRegra regras_;
    std::chrono::year_month_day hoje_;
};

int GravaUm(Contexto& contexto, Gravador& gravador) {
    const auto& o = contexto.linha.opcoes;
    Pedido p{o.at("--banda"), 0, gravador.hoje(), {}};
    if (auto it = o.find("--valor"); it != o.end()) {
        const auto v = LeValor(it->second);
        if (!v) throw ErroDeUso("valor inválido: " + it->second + " (use ponto decimal, ex.: 12.5)");
        p.valor = *v;
    }
    if (auto it = o.find("--deposito"); it != o.end()) {
        const auto d = LeData(it->second);
        if (!d) throw ErroDeUso("data de depósito inválida: " + it->second + " (use AAAA-MM-DD)");
        p.deposito = *d;
    }
    if (auto it = o.find("--emitente"); it != o.end()) p.emitente = it->second;
    const std::string recusa = gravador.grava(p);
    if (recusa.empty()) return SaidaOk;
    contexto.err << recusa << '\n';
    return SaidaInvalida;
}

// One cheque per CSV record; the header names the columns.
int GravaDaEntrada(Contexto& contexto, Gravador& gravador) {
    LeitorCsv leitor(contexto.in);
    std::vector<std::string> campos;
    if (!leitor.proximo(campos)) return SaidaOk;
    enum Coluna { Banda, Valor, Deposito, Emitente, NumeroDeColunas };
    constexpr std::array<std::string_view, NumeroDeColunas> kNomes{"banda", "valor", "deposito", "emitente"};
    std::array<int, NumeroDeColunas> posicao;
    posicao.fill(-1);
    for (std::size_t i = 0; i < campos.size(); ++i) {
        int achada = -1;
        for (int c = 0; c < NumeroDeColunas; ++c)
            if (campos[i].size() == kNomes[c].size() &&
                strncasecmp(campos[i].c_str(), kNomes[c].data(), kNomes[c].size()) == 0)
                achada = c;
        if (achada < 0 || posicao[achada] >= 0)
            throw Error("linha 1: coluna " + std::string(achada < 0 ? "desconhecida" : "repetida") + ": " + campos[i] +
                        " (use banda,valor,deposito,emitente)");
        posicao[achada] = int(i);
    }
    if (posicao[Banda] < 0) throw Error("linha 1: falta a coluna banda");

    int recusadas = 0;
    while (leitor.proximo(campos)) {
        if (campos.size() == 1 && campos[0].empty()) continue; // a blank line
        const auto recusa = [&](const std::string& motivo) {
            contexto.err << "linha " << leitor.linhaDoRegistro() << ": " << motivo << '\n';
            ++recusadas;
        };
        if (campos.size() != posicao.size() - std::count(posicao.begin(), posicao.end(), -1)) {
            recusa("número de campos diferente do cabeçalho");
            continue;
        }
        const auto campo = [&](Coluna c) -> std::string_view {
            return posicao[c] < 0 ? std::string_view() : campos[std::size_t(posicao[c])];
        };
        Pedido p{std::string(campo(Banda)), 0, gravador.hoje(), std::string(campo(Emitente))};
        if (!campo(Valor).empty()) {
            const auto v = LeValor(campo(Valor));
            if (!v) {
                recusa("valor inválido: " + std::string(campo(Valor)));
                continue;
            }
            p.valor = *v;
        }
        if (!campo(Deposito).empty()) {
            const auto d = LeData(campo(Deposito));
            if (!d) {
                recusa("data de depósito inválida: " + std::string(campo(Deposito)));
                continue;
            }
            p.deposito = *d;
        }
        if (const std::string motivo = gravador.grava(p); !motivo.empty()) recusa(motivo);
    }
    return recusadas == 0 ? SaidaOk : SaidaInvalida;
}

} // namespace

int ExecutaGravar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("gravar não aceita argumentos: " + contexto.linha.argumentos.front());
    const auto& o = contexto.linha.opcoes;
    if (!o.contains("--banda"))
        for (const char* so : {"--valor", "--deposito", "--emitente"})
            if (o.contains(so)) throw ErroDeUso(std::string(so) + " só vale com --banda");
    Gravador gravador(PastaExigida(contexto));
    return o.contains("--banda") ? GravaUm(contexto, gravador) : GravaDaEntrada(contexto, gravador);
}

} // namespace morvane::cli
