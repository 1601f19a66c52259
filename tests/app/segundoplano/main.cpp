// main() of the suite that needs a real X server: focus and activation are the window system's
// business, and the offscreen platform has no other program to hand the focus to. Each run starts
// an Xvfb of its own on a display number the server picks (-displayfd), so runs side by side do
// not meet; listing the tests needs no server.
#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ConfiguracoesDeTeste.h"

namespace {

// Starts Xvfb; its display number, or -1.
int IniciarXvfb(pid_t& servidor) {
    int canal[2];
    if (::pipe(canal) != 0) return -1;
    servidor = ::fork();
    if (servidor < 0) return -1;
    if (servidor == 0) {
        ::close(canal[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM); // no server left behind by a crashed test
        const std::string fd = std::to_string(canal[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(canal[1]);
    std::string numero;
    char c;
    while (::read(canal[0], &c, 1) == 1 && c != '\n')
        numero += c;
    ::close(canal[0]);
    return numero.empty() ? -1 : std::atoi(numero.c_str());
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    pid_t servidor = -1;
    const int tela = IniciarXvfb(servidor);
    if (tela < 0) {
        std::fprintf(stderr, "Xvfb não iniciou (está instalado? scripts/setup-deps.sh o instala)\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(tela));
    qputenv("QT_QPA_PLATFORM", "xcb");
    int resultado;
    {
        QApplication app(argc, argv);
        const ConfiguracoesDeTeste configuracoes;
        resultado = RUN_ALL_TESTS();
    }
    ::kill(servidor, SIGTERM);
    ::waitpid(servidor, nullptr, 0);
    return resultado;
}
