// morvane-cli: the headless companion of the Morvane window.
#include "cli/Comandos.h"
#include "cli/FdStream.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    morvane::cli::FdInputBuffer entrada(STDIN_FILENO);
    morvane::cli::FdOutputBuffer saida(STDOUT_FILENO);
    std::istream in(&entrada);
    std::ostream out(&saida);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return morvane::cli::runCli(args, in, out, std::cerr);
}
