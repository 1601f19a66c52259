#include "cli/Comandos.h"

#include "lib/Errors.h"

#include <array>
#include <exception>
#include <istream>
#include <ostream>

namespace morvane::cli {
namespace {

constexpr std::string_view kPrograma = "morvane-cli";

const std::array kComandos{
    Comando{
        "validar",
        "valida bandas CMC7 e mostra os campos da linha superior",
        "validar [BANDA...]",
        "Valida cada BANDA dada como argumento; sem argumentos, lê uma banda por linha da\n"
        "entrada padrão (linhas vazias são ignoradas).\n"
        "\n"
        "Escreve um CSV (UTF-8, separado por vírgulas) com o cabeçalho\n"
        "  banda,valida,compe,banco,agencia,c1,conta,c2,cheque,c3\n"
        "e uma linha por banda: a banda como foi dada, \"sim\" ou \"nao\", e os campos da\n"
        "linha superior tirados da banda, sem as regras de bancos (vazios quando a banda\n"
        "é inválida). Só os dígitos da banda contam; separadores e espaços são ignorados.\n"
        "\n"
        "Saída: 0 quando todas as bandas são válidas, 1 quando alguma é inválida,\n"
        "2 em erro de uso, de leitura ou de gravação.\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli validar \"<00123451<0180001235>500000123455:\"\n"
        "  morvane-cli validar < bandas.txt > bandas.csv\n",
        {},
        &ExecutaValidar,
    },
    Comando{
        "ajuda",
        "mostra esta ajuda, ou a de um comando",
        "ajuda [COMANDO]",
        "Mostra a ajuda geral ou a do COMANDO dado.\n",
        {},
        &ExecutaAjuda,
    },
};

std::optional<std::span<const OpcaoDeComando>> OpcoesDe(std::string_view nome) {
    if (const Comando* c = AchaComando(nome)) return c->opcoes;
    return std::nullopt;
}

} // namespace

std::span<const Comando> Comandos() {
    return kComandos;
}

const Comando* AchaComando(std::string_view nome) {
    for (const Comando& c : kComandos)
        if (c.nome == nome) return &c;
    return nullptr;
}

void EscreveAjuda(std::ostream& out) {
    out << "Uso: " << kPrograma << " [--pasta PASTA] COMANDO [ARGUMENTOS...]\n"
        << "\n"
        << "Morvane - validação de cheques, pela linha de comando.\n"
        << "\n"
        << "Comandos:\n";
    for (const Comando& c : kComandos) {
        std::string nome(c.nome);
        nome.resize(std::max<std::size_t>(nome.size(), 12), ' ');
        out << "  " << nome << c.resumo << '\n';
    }
    out << "\n"
        << "Opções gerais:\n"
        << "  --pasta PASTA   pasta das tabelas (Cheques.dbf, Bancos.dbf)\n"
        << "  -h, --help      mostra esta ajuda; depois de um comando, a ajuda dele\n"
        << "  --              o que vem depois não é opção\n"
        << "\n"
        << "Saída: 0 sucesso, 1 verificação com falha (banda inválida), 2 erro de uso,\n"
        << "de leitura ou de gravação.\n"
        << "Ajuda de um comando: " << kPrograma << " ajuda COMANDO\n";
}

void EscreveAjuda(std::ostream& out, const Comando& comando) {
    out << "Uso: " << kPrograma << " [--pasta PASTA] " << comando.uso << "\n\n" << comando.descricao;
    if (!comando.opcoes.empty()) {
        out << "\nOpções:\n";
        for (const OpcaoDeComando& o : comando.opcoes) {
            std::string nome(o.nome);
            if (!o.argumento.empty()) nome.append(" ").append(o.argumento);
            nome.resize(std::max<std::size_t>(nome.size(), 16), ' ');
            out << "  " << nome << o.descricao << '\n';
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

int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto erro = [&](std::string_view mensagem) {
        err << kPrograma << ": " << mensagem << '\n';
        err.flush();
        return SaidaErro;
    };
    const auto erroDeUso = [&](std::string_view mensagem) {
        err << kPrograma << ": " << mensagem << " (veja " << kPrograma << " --help)\n";
        err.flush();
        return SaidaErro;
    };
    try {
        const LinhaDeComando linha = AnalisaLinhaDeComando(args, &OpcoesDe);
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
        Contexto contexto{linha, in, out, err};
        const int codigo = comando->executa(contexto);
        out.flush();
        return out ? codigo : erro("erro ao gravar a saída");
    } catch (const ErroDeUso& e) {
        return erroDeUso(e.what());
    } catch (const Error& e) {
        return erro(e.what());
    } catch (const std::bad_alloc&) {
        return erro("memória insuficiente");
    } catch (const std::exception& e) {
        return erro(e.what());
    }
}

} // namespace morvane::cli
