#include "cli/Comandos.h"

#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/MotivosDeDevolucao.h"
#include "cadastro/Registro.h"
#include "cli/Pasta.h"
#include "cli/SaidaSegura.h"
#include "cli/SentinelaDaPasta.h"
#include "data/ByteLock.h"
#include "data/LookupFile.h"
#include "lib/ErroDoSistema.h"
#include "lib/Errors.h"

#include <array>
#include <deque>
#include <exception>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

namespace morvane::cli {
namespace {

constexpr std::string_view kPrograma = "morvane-cli";

// `texto` with every `marca` in it replaced by `valor`.
std::string Substitui(std::string texto, std::string_view marca, std::string_view valor) {
    for (std::size_t p = texto.find(marca); p != std::string::npos; p = texto.find(marca, p + valor.size()))
        texto.replace(p, marca.size(), valor);
    return texto;
}

// "--banda BANDA [--valor V] ...": the band, then what may go with it.
std::string UsoDeGravar() {
    std::string uso;
    for (const OpcaoDeComando& o : OpcoesDeGravar()) {
        const std::string opcao = std::string(o.nome) + " " + std::string(o.argumento);
        uso += uso.empty() ? opcao : " [" + opcao + "]";
    }
    return uso;
}

// The return codes, one a line: "  11* Cheque sem fundos - 1ª apresentação".
std::string ListaDosMotivos() {
    std::string lista;
    for (const cadastro::MotivoDeDevolucao& m : cadastro::MotivosDeDevolucao())
        lista += "  " + m.codigo + (m.reapresentavel ? "* " : "  ") + m.descricao + "\n";
    return lista;
}

// A help text with what it says of the register's fields taken from their description: the marks
// {campos}, {numero de campos}, {colunas de gravar}, {opcoes de gravar} and {largura de NOME} are replaced.
std::string ComOsCampos(std::string_view texto) {
    std::string t = Substitui(std::string(texto), "{campos}", cadastro::NomesDosCampos());
    t = Substitui(std::move(t), "{numero de campos}", std::to_string(std::size(cadastro::kCamposDoRegistro)));
    t = Substitui(std::move(t), "{colunas de gravar}", cadastro::ColunasDigitadas());
    t = Substitui(std::move(t), "{opcoes de gravar}", UsoDeGravar());
    t = Substitui(std::move(t), "{motivos}", ListaDosMotivos());
    t = Substitui(std::move(t), "{campos das devolucoes}", cadastro::NomesDosCamposDasDevolucoes());
    for (const cadastro::CampoDoRegistro& campo : cadastro::kCamposDoRegistro)
        t = Substitui(std::move(t), "{largura de " + std::string(campo.nome) + "}",
                      std::to_string(campo.largura));
    return t;
}

const std::vector<Comando>& TodosOsComandos() {
    // Each command's help lives beside the command; the list is made at its first use.
    static const std::vector<Comando> comandos{
        ComandoValidar(),
        ComandoGravar(),
        ComandoImportar(),
        ComandoListar(),
        ComandoProcurar(),
        ComandoExportar(),
        ComandoBancos(),
        ComandoAgenda(),
        ComandoBordero(),
        ComandoDevolver(),
        ComandoDevolvidos(),
        ComandoEmitente(),
        ComandoVerificar(),
        ComandoReindexar(),
        ComandoCentral(),
        Comando{
            "ajuda",
            "mostra esta ajuda, ou a de um comando",
            "ajuda [COMANDO]",
            "Mostra a ajuda geral ou a do COMANDO dado.\n",
            {},
            &ExecutaAjuda,
        },
    };
    return comandos;
}

std::optional<std::span<const OpcaoDeComando>> OpcoesDe(std::string_view nome) {
    if (const Comando* c = AchaComando(nome)) return c->opcoes;
    return std::nullopt;
}

} // namespace

std::span<const OpcaoDeComando> OpcoesDeGravar() {
    static const struct Opcoes {
        std::deque<std::string> textos; // what the options' views point at
        std::vector<OpcaoDeComando> lista;
    } opcoes = [] {
        Opcoes o;
        for (const cadastro::CampoDoRegistro& campo : cadastro::kCamposDoRegistro) {
            if (!campo.digitado.coluna) continue;
            const std::string& nome = o.textos.emplace_back(std::string("--") + campo.digitado.coluna);
            const std::string& ajuda = o.textos.emplace_back(
                Substitui(campo.digitado.ajuda, "{largura}", std::to_string(campo.largura)));
            o.lista.push_back({nome, campo.digitado.argumento, ajuda});
        }
        return o;
    }();
    return opcoes.lista;
}

std::span<const Comando> Comandos() {
    return TodosOsComandos();
}

const Comando* AchaComando(std::string_view nome) {
    for (const Comando& c : TodosOsComandos())
        if (c.nome == nome) return &c;
    return nullptr;
}

void EscreveAjuda(std::ostream& out) {
    out << "Uso: " << kPrograma << " [--pasta PASTA] COMANDO [ARGUMENTOS...]\n"
        << "\n"
        << "Morvane - validação de cheques, pela linha de comando.\n"
        << "\n"
        << "Comandos:\n";
    std::size_t largura = 12; // every summary in one column, two blanks after the longest name
    for (const Comando& c : TodosOsComandos())
        largura = std::max(largura, c.nome.size() + 2);
    for (const Comando& c : TodosOsComandos()) {
        std::string nome(c.nome);
        nome.resize(largura, ' ');
        out << "  " << nome << c.resumo << '\n';
    }
    out << "\n"
        << "Opções gerais:\n"
        << "  --pasta PASTA   pasta das tabelas (Cheques.dbf, Bancos.dbf)\n"
        << "  -h, --help      mostra esta ajuda; depois de um comando, a ajuda dele\n"
        << "  --              o que vem depois não é opção\n"
        << "\n"
        << "Cada opção é dada uma só vez: repetida, é recusada.\n"
        << "Saída: 0 sucesso, 1 algo recusado ou com problema (banda inválida, linha\n"
        << "recusada, registro danificado), 2 erro de uso, de leitura ou de gravação.\n"
        << "Uma PASTA que para de responder (servidor de arquivos parado) é avisada depois\n"
        << "de 5 s sem resposta (MORVANE_ESPERA_PASTA_MS, em milissegundos; 0 desliga), e o\n"
        << "comando termina com saída 2; um comando só demorado, numa pasta que responde,\n"
        << "segue até o fim.\n"
        << "Ajuda de um comando: " << kPrograma << " ajuda COMANDO\n";
}

void EscreveAjuda(std::ostream& out, const Comando& comando) {
    out << "Uso: " << kPrograma << " [--pasta PASTA] " << ComOsCampos(comando.uso) << "\n\n"
        << ComOsCampos(comando.descricao);
    if (!comando.opcoes.empty()) {
        out << "\nOpções:\n";
        // Every description in one column, two blanks after the longest option (never run into it).
        std::vector<std::string> nomes;
        std::size_t largura = 16;
        for (const OpcaoDeComando& o : comando.opcoes) {
            std::string& nome = nomes.emplace_back(o.nome);
            if (!o.argumento.empty()) nome.append(" ").append(o.argumento);
            largura = std::max(largura, nome.size() + 2);
        }
        for (std::size_t i = 0; i < nomes.size(); ++i) {
            nomes[i].resize(largura, ' ');
            out << "  " << nomes[i] << comando.opcoes[i].descricao << '\n';
        }
    }
}

int ExecutaAjuda(Contexto& contexto) {
    const auto& args = contexto.linha.argumentos;
    if (args.empty()) {
        EscreveAjuda(contexto.out);
        return SaidaOk;
    }
    const Comando* c = AchaComando(args.front());
    if (!c || args.size() > 1)
        throw ErroDeUso(c ? "ajuda aceita um só comando" : "comando desconhecido: " + args.front());
    EscreveAjuda(contexto.out, *c);
    return SaidaOk;
}

int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& errBruta) {
    // Messages echo arguments and the contents of files: their control characters are shown, not obeyed.
    SaidaSegura segura(errBruta.rdbuf());
    std::ostream err(&segura);
    const auto erro = [&](std::string_view mensagem) {
        err << kPrograma << ": " << TextoVisivel(mensagem) << '\n';
        err.flush();
        return SaidaErro;
    };
    const auto erroDeUso = [&](std::string_view mensagem) {
        err << kPrograma << ": " << TextoVisivel(mensagem) << " (veja " << kPrograma << " --help)\n";
        err.flush();
        return SaidaErro;
    };
    // Said as they happen, once each: a wait for another copy's lock (which ends, by the bound, in an
    // error), and a look-up file that is no regular file (the command goes on without it).
    std::string esperado;
    const data::LockWaitReport espera([&](const std::string& arquivo, std::chrono::milliseconds) {
        if (arquivo == esperado) return;
        esperado = arquivo;
        err << kPrograma << ": " << TextoVisivel(cadastro::EsperandoOutraCopia(arquivo)) << '\n';
        err.flush();
    });
    data::LookupFile::setNotRegularHandler([&](const std::string& arquivo) {
        err << kPrograma << ": aviso: " << TextoVisivel(cadastro::ConsultaQueNaoEArquivo(arquivo)) << '\n';
        err.flush();
    });
    struct SemAviso {
        ~SemAviso() { data::LookupFile::setNotRegularHandler(nullptr); }
    } semAviso;
    std::optional<std::string> pasta;
    // Alive until the error is told: telling it may look at the folder again.
    std::optional<SentinelaDaPasta> sentinela;
    try {
        const LinhaDeComando linha = AnalisaLinhaDeComando(args, &OpcoesDe);
        pasta = linha.pasta;
        const Comando* comando = AchaComando(linha.comando);
        if (linha.ajuda || !comando) {
            if (!linha.ajuda) return erroDeUso("falta o comando");
            if (comando)
                EscreveAjuda(out, *comando);
            else
                EscreveAjuda(out);
            out.flush();
            return out ? SaidaOk : erro("erro ao gravar a saída");
        }
        if (pasta && LimiteDeRespostaDaPastaMs() > 0) sentinela.emplace(*pasta);
        Contexto contexto{linha, in, out, err};
        const int codigo = comando->executa(contexto);
        out.flush();
        return out ? codigo : erro("erro ao gravar a saída");
    } catch (const ErroDeUso& e) {
        return erroDeUso(e.what());
    } catch (const data::LockWaitTimeout& e) {
        return erro(cadastro::DesistiuDeEsperar(e.file(), e.limitMs()) + ": nada foi gravado");
    } catch (const Error& e) {
        // A share that went away in the middle of the work: said once, for the folder, whatever
        // file or call met it first.
        const std::string naoResponde = pasta ? PastaQueNaoResponde(*pasta) : std::string();
        return erro(naoResponde.empty() ? std::string(e.what()) : naoResponde);
    } catch (const std::filesystem::filesystem_error& e) {
        // The library's text is English; the system's errors are told in one wording everywhere.
        const std::string caminho = e.path1().empty() ? std::string() : e.path1().string() + ": ";
        return erro(caminho + TextoDoErroDoSistema(e.code().value()));
    } catch (const std::bad_alloc&) {
        return erro("memória insuficiente");
    } catch (const std::exception& e) {
        return erro(e.what());
    }
}

} // namespace morvane::cli
