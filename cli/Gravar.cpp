// morvane-cli gravar: records cheques in the register as the Next button does with recording
// on, from the command line or from a CSV on standard input.
#include "cadastro/Armazenamento.h"
#include "cadastro/BandaJulgada.h"
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/Estrutura.h"
#include "cadastro/FichaDaConta.h"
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
#include <cstring>
#include <functional>
#include <strings.h>

namespace morvane::cli {
namespace {

using cadastro::CampoDoRegistro;
using cadastro::ChequeParaGravar;

// The field the clerk gives under the CSV column or option name `nome` (any case); null for none.
const CampoDoRegistro* CampoDigitado(std::string_view nome) {
    for (const CampoDoRegistro& c : cadastro::kCamposDoRegistro)
        if (c.digitado.coluna && nome.size() == std::strlen(c.digitado.coluna) &&
            strncasecmp(nome.data(), c.digitado.coluna, nome.size()) == 0)
            return &c;
    return nullptr;
}

// The band: without it there is nothing to record.
const CampoDoRegistro& CampoDaBanda() {
    return *std::find_if(
        std::begin(cadastro::kCamposDoRegistro), std::end(cadastro::kCamposDoRegistro),
        [](const CampoDoRegistro& c) { return c.nome == std::string_view(cadastro::cheques::CMC7); });
}

// Puts `texto` into the cheque's member for `campo`; returns why it cannot be read, or empty. With
// `dica`, the message also says how the value is written.
std::string LeDigitado(ChequeParaGravar& cheque, const CampoDoRegistro& campo, std::string_view texto,
                       bool dica) {
    return std::visit(
        [&](auto membro) -> std::string {
            auto& valor = cheque.*membro;
            using Valor = std::decay_t<decltype(valor)>;
            const std::string nome = campo.digitado.nome;
            if constexpr (std::is_same_v<Valor, std::string>) {
                valor = texto;
                return {};
            } else if constexpr (std::is_same_v<Valor, double>) {
                const auto v = LeValor(texto);
                if (v) valor = *v;
                return v ? std::string()
                         : nome + " inválido: " + std::string(texto) +
                               (dica ? " (use ponto decimal, ex.: 12.5)" : "");
            } else {
                const auto d = LeData(texto);
                if (d) valor = *d;
                return d ? std::string()
                         : nome + " inválida: " + std::string(texto) + (dica ? " (use AAAA-MM-DD)" : "");
            }
        },
        campo.membro);
}

class Gravador {
public:
    // `aviso` hears what the clerk should know before the cheque is taken (cheques of its account came
    // back); the cheque is recorded all the same.
    Gravador(std::string pasta, std::function<void(const std::string&)> aviso)
        : pasta_(std::move(pasta)), aviso_(std::move(aviso)), hoje_(Hoje()) {}

    // What the clerk did not give: value 0, deposit today.
    ChequeParaGravar chequeEmBranco() const {
        ChequeParaGravar cheque;
        cheque.deposito = hoje_;
        return cheque;
    }

    // Records the cheque the clerk gave; returns why it was refused, or empty when it was recorded.
    std::string grava(const ChequeParaGravar& p) {
        cadastro::BandaJulgada banda = cadastro::JulgaSemLinha(p.cmc7);
        if (!banda.valida) return std::string(cadastro::kBandaInvalida);
        // A refused cheque leaves the folder as it was: judged against the code page the register
        // would be created with before creating it.
        if (!cheques_) {
            auto novo = cadastro::makeChequesTable();
            novo->setFilePath(ArquivoDaPasta(pasta_, ""));
            ExigePasta(pasta_);
            if (!ExisteArquivo(novo->fileName())) {
                const int pagina = data::codePageOfLanguageDriver(novo->languageDriver());
                std::string motivo = cadastro::MotivoDeRecusa(p, pagina);
                if (!motivo.empty()) return motivo;
            } else {
                // Another program's file under the register's name, or a register made with other
                // fields: refused from its header (read once for both), before the opening may write
                // to it.
                const data::DbfHeaderReport cabecalho = data::DbfFile::inspectHeader(novo->fileName());
                if (std::string alheia =
                        cadastro::MotivoDaTabelaAlheia(*novo, cadastro::cheques::kOQueE, cabecalho);
                    !alheia.empty())
                    throw Error(alheia);
                if (cabecalho.headerProblem.empty() && !cabecalho.fields.empty())
                    if (std::string motivo = cadastro::MotivoDaEstrutura(cabecalho.fields); !motivo.empty())
                        return motivo;
            }
        }
        AbreTabelas();
        cadastro::DerivaLinha(banda, regras_);
        if (devolucoes_->active()) {
            const LinhaSuperior& u = banda.linha;
            const std::string aviso = cadastro::AvisoDaConta(
                cadastro::FichaDaContaDe(*cheques_, *devolucoes_, u.banco, u.agencia, u.conta));
            if (!aviso.empty()) aviso_(aviso);
        }
        try {
            cadastro::GravaNoRegistro(*cheques_, cadastro::ChequeDaLinha(banda.texto, banda.linha, p.valor,
                                                                         p.deposito, hoje_, p.emitente));
        } catch (const cadastro::ChequeRecusado& e) {
            return e.what();
        }
        return {};
    }

private:
    // Once, at the first valid band: an invalid band alone leaves the folder untouched (the
    // register is created when missing). grava has just looked at the folder.
    void AbreTabelas() {
        if (cheques_) return;
        bancos_ = AbreRegrasDaPasta(pasta_, true);
        regras_ = cadastro::RegrasLidas(*bancos_);
        cheques_ = AbreRegistro(pasta_, true);
        // Only looked at: closed while no cheque came back. One that cannot be read costs the warning,
        // not the recording.
        try {
            devolucoes_ = AbreDevolucoes(pasta_, false);
        } catch (const Error& e) {
            aviso_(std::string("não foi possível ler os cheques devolvidos (") + e.what() +
                   "): os cheques são gravados sem o aviso de devolução");
            devolucoes_ = cadastro::makeDevolucoesTable();
        }
    }

    std::string pasta_;
    std::unique_ptr<data::Dataset> cheques_;
    std::unique_ptr<data::Dataset> bancos_;
    std::unique_ptr<data::Dataset> devolucoes_;
    std::function<void(const std::string&)> aviso_;
    BuscaRegra regras_;
    std::chrono::year_month_day hoje_;
};

int GravaUm(Contexto& contexto, Gravador& gravador) {
    ChequeParaGravar p = gravador.chequeEmBranco();
    for (const CampoDoRegistro& campo : cadastro::kCamposDoRegistro) {
        if (!campo.digitado.coluna) continue;
        const auto dado = contexto.linha.opcoes.find(std::string("--") + campo.digitado.coluna);
        if (dado == contexto.linha.opcoes.end()) continue;
        if (std::string erro = LeDigitado(p, campo, dado->second, true); !erro.empty()) throw ErroDeUso(erro);
    }
    const std::string recusa = gravador.grava(p);
    if (recusa.empty()) return SaidaOk;
    contexto.err << recusa << '\n';
    return SaidaInvalida;
}

// One cheque per CSV record; the header names the columns.
int GravaDaEntrada(Contexto& contexto, Gravador& gravador, std::size_t& linhaDoCsv) {
    LeitorCsv leitor(contexto.in);
    std::vector<std::string> campos;
    if (!leitor.proximo(campos)) return SaidaOk;
    // Each column's field and place, in the register's order, so a record with several bad values is
    // told about the same one whatever the columns' order.
    std::vector<std::pair<const CampoDoRegistro*, std::size_t>> colunas;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        const CampoDoRegistro* campo = CampoDigitado(campos[i]);
        const bool repetida = campo && std::any_of(colunas.begin(), colunas.end(),
                                                   [&](const auto& c) { return c.first == campo; });
        if (!campo || repetida)
            throw Error("linha 1: coluna " + std::string(campo ? "repetida" : "desconhecida") + ": " +
                        campos[i] + " (use " + cadastro::ColunasDigitadas() + ")");
        colunas.emplace_back(campo, i);
    }
    std::sort(colunas.begin(), colunas.end(), [](const auto& a, const auto& b) {
        return std::less<const CampoDoRegistro*>()(a.first, b.first);
    });
    if (std::none_of(colunas.begin(), colunas.end(),
                     [](const auto& c) { return c.first == &CampoDaBanda(); }))
        throw Error(std::string("linha 1: falta a coluna ") + CampoDaBanda().digitado.coluna);

    int recusadas = 0;
    while (leitor.proximo(campos)) {
        if (campos.size() == 1 && campos[0].empty()) continue; // a blank line
        const auto recusa = [&](const std::string& motivo) {
            contexto.err << "linha " << leitor.linhaDoRegistro() << ": " << motivo << '\n';
            ++recusadas;
        };
        if (campos.size() != colunas.size()) {
            recusa("número de campos diferente do cabeçalho");
            continue;
        }
        ChequeParaGravar p = gravador.chequeEmBranco();
        std::string erro;
        for (const auto& [campo, i] : colunas)
            if (erro.empty() && !campos[i].empty()) erro = LeDigitado(p, *campo, campos[i], false);
        if (!erro.empty()) {
            recusa(erro);
            continue;
        }
        try {
            linhaDoCsv = leitor.linhaDoRegistro();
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
    const std::string banda = std::string("--") + CampoDaBanda().digitado.coluna;
    if (!o.contains(banda))
        for (const CampoDoRegistro& campo : cadastro::kCamposDoRegistro) {
            if (!campo.digitado.coluna || &campo == &CampoDaBanda()) continue;
            const std::string so = std::string("--") + campo.digitado.coluna;
            if (o.contains(so)) throw ErroDeUso(so + " só vale com " + banda);
        }
    // A line of the CSV names itself in its warning, as in its refusal.
    std::size_t linhaDoCsv = 0;
    Gravador gravador(PastaExigida(contexto), [&](const std::string& aviso) {
        if (linhaDoCsv) contexto.err << "linha " << linhaDoCsv << ": ";
        contexto.err << "aviso: " << aviso << '\n';
    });
    return o.contains(banda) ? GravaUm(contexto, gravador) : GravaDaEntrada(contexto, gravador, linhaDoCsv);
}

Comando ComandoGravar() {
    return {
        "gravar",
        "grava cheques no registro (Cheques.dbf), como o botão Gravar",
        "gravar [{opcoes de gravar}]",
        "Grava um cheque no registro da PASTA (--pasta é obrigatória) como a tela faz\n"
        "com \"Gravar os Cheques ?\" em SIM: a banda é validada; a linha superior sai da\n"
        "banda, com a conta corrigida pelas regras de PASTA/Bancos.dbf; se o registro já\n"
        "tem uma linha com o mesmo texto de banda, ela é atualizada, senão uma linha nova\n"
        "é incluída. INCLUSAO recebe a data de hoje. O registro é criado se não existir.\n"
        "\n"
        "Sem --banda, lê da entrada padrão um CSV (UTF-8) com o cabeçalho\n"
        "  {colunas de gravar}\n"
        "(só a coluna banda é obrigatória) e grava um cheque por linha. Cada linha\n"
        "recusada é informada na saída de erros com o seu número e o motivo; as outras\n"
        "são gravadas.\n"
        "\n"
        "Valor com ponto decimal (12.5); sem valor, 0. Depósito AAAA-MM-DD; sem data, hoje.\n"
        "Uma banda inválida não grava nada e mostra \"Banda Magnética Inválida !\". Também\n"
        "é recusada a banda que o registro não devolveria igual (mais de {largura de CMC7} caracteres,\n"
        "espaço no fim): cada gravação dela incluiria uma linha nova. O emitente não pode\n"
        "ter caracteres de controle (quebra de linha, tabulação). Um Cheques.dbf que não\n"
        "é um cadastro de cheques (outro programa o fez sem os campos do registro) é\n"
        "recusado sem que nada seja gravado nele.\n"
        "\n"
        "Saída: 0 tudo gravado, 1 algum cheque recusado, 2 erro de uso, de leitura ou de\n"
        "gravação (o registro em uso, por exemplo).\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli --pasta /dados gravar --banda \"<00123451<0180001235>500000123455:\" --valor 150.25\n"
        "  morvane-cli --pasta /dados gravar < cheques.csv\n",
        OpcoesDeGravar(),
        &ExecutaGravar,
    };
}

} // namespace morvane::cli
