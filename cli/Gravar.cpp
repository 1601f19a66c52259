// morvane-cli gravar: records cheques in the register as the Next button does with recording
// on, from the command line or from a CSV on standard input.
#include "cadastro/Armazenamento.h"
#include "cadastro/Registro.h"
#include "cadastro/RegrasBanco.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "cmc7/CMC7Lib.h"
#include "cmc7/LinhaSuperior.h"
#include "data/LanguageDriver.h"
#include "lib/Biblioteca.h"
#include "lib/TextoAnsi.h"

#include <algorithm>
#include <array>
#include <strings.h>

namespace morvane::cli {
namespace {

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
        if (!cadastro::BandaValida(p.banda)) return std::string(cadastro::kBandaInvalida);
        // A refused cheque leaves the folder as it was: judged against the code page the register
        // would be created with before creating it.
        if (!cheques_) {
            auto novo = cadastro::makeChequesTable();
            novo->setFilePath(ArquivoDaPasta(pasta_, ""));
            if (!ExisteArquivo(novo->fileName())) {
                const int pagina = data::codePageOfLanguageDriver(novo->languageDriver());
                std::string motivo = cadastro::MotivoDeRecusa(
                    {p.banda, {}, {}, {}, {}, {}, {}, {}, {}, 0, {}, {}, p.emitente}, pagina);
                if (!motivo.empty()) return motivo;
            }
        }
        AbreTabelas();
        const LinhaSuperior l = DerivaLinhaSuperior(TextoCurto(ParaAnsi(p.banda)), regras_);
        try {
            cadastro::GravaNoRegistro(*cheques_,
                                      cadastro::ChequeDaLinha(p.banda, cadastro::LinhaEmUtf8(l), p.valor,
                                                              p.deposito, hoje_, p.emitente));
        } catch (const cadastro::ChequeRecusado& e) {
            return e.what();
        }
        return {};
    }

private:
    // Once, at the first valid band: an invalid band alone leaves the folder untouched (the
    // register is created when missing).
    void AbreTabelas() {
        if (cheques_) return;
        bancos_ = AbreRegrasDaPasta(pasta_);
        regras_ = cadastro::RegrasLidas(*bancos_);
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
            throw Error("linha 1: coluna " + std::string(achada < 0 ? "desconhecida" : "repetida") + ": " +
                        campos[i] + " (use banda,valor,deposito,emitente)");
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
        try {
            if (const std::string motivo = gravador.grava(p); !motivo.empty()) recusa(motivo);
        } catch (const Error& e) {
            // The run stops here (a full disk, a damaged register): the lines before it are recorded.
            throw Error("linha " + std::to_string(leitor.linhaDoRegistro()) + ": " + e.what());
        }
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
