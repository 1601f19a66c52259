#pragma once
// The command line of morvane-cli: global options, the command, the command's own options
// and its arguments.
//
//   morvane-cli [--pasta PASTA] [-h|--help] COMANDO [OPÇÕES DO COMANDO] [ARGUMENTOS...]
//
// Options may come before or after the command's arguments; "--" ends the options, so an
// argument that starts with "-" can follow it (the command too may follow it). "--nome=valor" and
// "--nome valor" both work. An option given twice is refused, since which value was meant cannot be
// told.
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::cli {

// An option a command accepts besides the global ones.
struct OpcaoDeComando {
    std::string_view nome;      // with its dashes: "--arquivo"
    std::string_view argumento; // name of its value in the help ("ARQUIVO"), empty for a flag
    std::string_view descricao;
};

struct LinhaDeComando {
    std::string comando; // empty when none was given
    std::optional<std::string> pasta;
    bool ajuda = false;
    std::map<std::string, std::string, std::less<>>
        opcoes; // the command's own: name -> value ("" for a flag)
    std::vector<std::string> argumentos;
};

// A command line that cannot be understood; the message says why, in Portuguese.
class ErroDeUso : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Splits `args` (the words after the program name). `opcoesDoComando` tells, for a command
// name, which options it takes (nullopt for an unknown command, which is then an error).
using OpcoesDoComando = std::optional<std::span<const OpcaoDeComando>> (*)(std::string_view comando);
LinhaDeComando AnalisaLinhaDeComando(const std::vector<std::string>& args, OpcoesDoComando opcoesDoComando);

} // namespace morvane::cli
