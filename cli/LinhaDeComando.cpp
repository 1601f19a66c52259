#include "cli/LinhaDeComando.h"

namespace morvane::cli {
namespace {

// "--nome=valor" -> ("--nome", "valor"); anything else -> (word, nullopt).
std::pair<std::string_view, std::optional<std::string_view>> SeparaValor(std::string_view palavra) {
    const auto igual = palavra.find('=');
    if (palavra.starts_with("--") && igual != std::string_view::npos)
        return {palavra.substr(0, igual), palavra.substr(igual + 1)};
    return {palavra, std::nullopt};
}

} // namespace

LinhaDeComando AnalisaLinhaDeComando(const std::vector<std::string>& args, OpcoesDoComando opcoesDoComando) {
    LinhaDeComando linha;
    std::span<const OpcaoDeComando> opcoes;
    bool soArgumentos = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& palavra = args[i];
        const bool ehOpcao = !soArgumentos && palavra.size() > 1 && palavra[0] == '-';
        if (!ehOpcao) {
            if (linha.comando.empty()) { // "--" may come before the command too
                const auto conhecidas = opcoesDoComando(palavra);
                if (!conhecidas) throw ErroDeUso("comando desconhecido: " + palavra);
                linha.comando = palavra;
                opcoes = *conhecidas;
            } else {
                linha.argumentos.push_back(palavra);
            }
            continue;
        }
        if (palavra == "--") {
            soArgumentos = true;
            continue;
        }

        const auto [nome, valorJunto] = SeparaValor(palavra);
        // The value of an option that takes one: joined by "=" or the next word.
        const auto valor = [&, nome = nome, valorJunto = valorJunto](std::string_view argumento) {
            if (valorJunto) return std::string(*valorJunto);
            if (i + 1 >= args.size())
                throw ErroDeUso("a opção " + std::string(nome) + " precisa de " + std::string(argumento));
            return args[++i];
        };
        const auto semValor = [&, nome = nome, valorJunto = valorJunto] {
            if (valorJunto) throw ErroDeUso("a opção " + std::string(nome) + " não aceita valor");
        };

        if (nome == "-h" || nome == "--help" || nome == "--ajuda") {
            semValor();
            linha.ajuda = true;
        } else if (nome == "--pasta") {
            if (linha.pasta) throw ErroDeUso("a opção --pasta foi dada mais de uma vez");
            linha.pasta = valor("uma PASTA");
            if (linha.pasta->empty()) throw ErroDeUso("a opção --pasta precisa de uma PASTA");
        } else {
            const OpcaoDeComando* achada = nullptr;
            for (const OpcaoDeComando& o : opcoes)
                if (o.nome == nome) achada = &o;
            if (!achada) throw ErroDeUso("opção desconhecida: " + std::string(nome));
            // Which of two values was meant cannot be told: neither is taken.
            if (linha.opcoes.contains(nome))
                throw ErroDeUso("a opção " + std::string(nome) + " foi dada mais de uma vez");
            if (achada->argumento.empty()) {
                semValor();
                linha.opcoes[std::string(nome)] = "";
            } else {
                linha.opcoes[std::string(nome)] = valor(achada->argumento);
            }
        }
    }
    return linha;
}

} // namespace morvane::cli
