// Reads and writes that finish what they were given: through signals, short transfers and refusals.
#include "lib/FullIo.h"
#include "lib/ArquivoNovo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "lib/Errors.h"
#include "tests/support/TempFolder.h"

using namespace morvane;

namespace {

void NadaAFazer(int) {}

// SIGALRM every 100 µs to this thread alone, with no restart, while it lives: a blocked read or write
// is cut short again and again. Threads started meanwhile are spared (they inherit the blocked mask).
class Interrupcoes {
public:
    Interrupcoes() {
        struct sigaction sa {};
        sa.sa_handler = NadaAFazer; // no SA_RESTART
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGALRM, &sa, &antes_);
        sigemptyset(&alarme_);
        sigaddset(&alarme_, SIGALRM);
        ::pthread_sigmask(SIG_BLOCK, &alarme_, nullptr);
        const itimerval t{{0, 100}, {0, 100}};
        ::setitimer(ITIMER_REAL, &t, nullptr);
    }
    // From here on this thread takes the signals (threads already started still block them).
    void Recebe() { ::pthread_sigmask(SIG_UNBLOCK, &alarme_, nullptr); }
    ~Interrupcoes() {
        // A signal still on its way must not meet the handler of before (the default ends the test).
        ::pthread_sigmask(SIG_BLOCK, &alarme_, nullptr);
        const itimerval parado{};
        ::setitimer(ITIMER_REAL, &parado, nullptr);
        const timespec agora{};
        while (::sigtimedwait(&alarme_, nullptr, &agora) > 0) {
        }
        ::sigaction(SIGALRM, &antes_, nullptr);
        ::pthread_sigmask(SIG_UNBLOCK, &alarme_, nullptr);
    }

private:
    struct sigaction antes_ {};
    sigset_t alarme_{};
};

TEST(FullIo, APipeInterruptedAgainAndAgainStillCarriesEveryByte) {
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    std::string enviado(4 << 20, '\0');
    for (size_t i = 0; i < enviado.size(); ++i)
        enviado[i] = char(i * 131 % 251);
    std::string recebido;
    {
        Interrupcoes sinais;
        // A slow reader keeps the pipe full, so the writer waits (and is interrupted) most of the time.
        std::thread leitor([&] {
            char bloco[4096];
            ssize_t n;
            while ((n = ::read(tubo[0], bloco, sizeof bloco)) > 0) {
                recebido.append(bloco, size_t(n));
                if (recebido.size() % (64 << 10) < sizeof bloco)
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        sinais.Recebe();
        EXPECT_TRUE(writeFull(tubo[1], enviado.data(), enviado.size())) << std::strerror(errno);
        ::close(tubo[1]);
        leitor.join();
    }
    ::close(tubo[0]);
    EXPECT_TRUE(recebido == enviado) << recebido.size() << " of " << enviado.size() << " bytes";

    // A read that waits for a writer gets its bytes, not the interruption.
    ASSERT_EQ(::pipe(tubo), 0);
    char lido[16] = {};
    ssize_t n;
    {
        Interrupcoes sinais;
        std::thread escritor([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            (void)!::write(tubo[1], "linha\n", 6);
        });
        sinais.Recebe();
        n = readOnce(tubo[0], lido, sizeof lido);
        escritor.join();
    }
    EXPECT_EQ(n, 6) << std::strerror(errno);
    EXPECT_EQ(std::string(lido, size_t(std::max<ssize_t>(n, 0))), "linha\n");
    ::close(tubo[0]);
    ::close(tubo[1]);
}

TEST(FullIo, AtAnOffsetShortAtTheEndAndRefusalsTellTheirReason) {
    data::testing::TempFolder pasta;
    const int fd = ::open(pasta.file("a").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(pwriteFull(fd, "abcdef", 6, 10));
    char lido[16] = {};
    EXPECT_EQ(preadFull(fd, lido, sizeof lido, 12), 4);
    EXPECT_EQ(std::string(lido, 4), "cdef");
    EXPECT_EQ(preadFull(fd, lido, sizeof lido, 0), 16);
    EXPECT_EQ(std::string(lido, 16), std::string(10, '\0') + "abcdef");
    ::close(fd);

    EXPECT_FALSE(writeFull(fd, "x", 1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(readOnce(fd, lido, 1), -1);
    EXPECT_EQ(errno, EBADF);
    const int cheio = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(cheio, 0);
    EXPECT_FALSE(writeFull(cheio, "x", 1));
    EXPECT_EQ(errno, ENOSPC);
    ::close(cheio);
}

TEST(GravaInteiro, ReplacesTheFileWholeAndSaysWhyItCannot) {
    data::testing::TempFolder pasta;
    const std::string destino = pasta.file("b.pdf");
    std::ofstream(destino) << "antigo";
    const std::string bytes(300000, 'n');
    GravaInteiro(destino, bytes);
    std::stringstream lido;
    lido << std::ifstream(destino).rdbuf();
    EXPECT_TRUE(lido.str() == bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 1);

    const std::string semPasta = pasta.file("falta/b.pdf");
    try {
        GravaInteiro(semPasta, bytes);
        ADD_FAILURE() << "written into a missing folder";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     ("Não foi possível gravar " + semPasta + ": Arquivo ou pasta inexistente").c_str());
    }
}

} // namespace
