// The serial port over real pseudo-terminal traffic: what the reader sends must reach the
// window's handler oldest first, once each, whatever the handler does with its notices.
#include "app/serial/Comm.h"
#include "lib/Errors.h"

#include "tests/support/FluxoLongo.h"
#include "tests/support/PtyPair.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using morvane::Comm;

namespace {

const QByteArray Banda = "<23722003<0180015385>713000044551:";

// Collects the notices and runs a chosen way of taking characters on each.
struct Receptor {
    std::vector<quint16> counts;
    QByteArray tomados;
    // Default: take exactly Count characters, as the window does.
    std::function<void(Comm*, quint16)> aoAvisar = [this](Comm* cp, quint16 count) {
        for (quint16 i = 0; i < count; ++i)
            tomados.append(cp->GetChar());
    };

    void ligar(Comm& comm, QObject* contexto) {
        QObject::connect(&comm, &Comm::TriggerAvail, contexto, [this](Comm* cp, quint16 count) {
            counts.push_back(count);
            aoAvisar(cp, count);
        });
    }
};

std::string mensagemAoAbrir(Comm& comm) {
    try {
        comm.setOpen(true);
    } catch (const morvane::Error& e) {
        return e.what();
    }
    return {};
}

// Waits until no notice has come for a while (the sender has finished and all has arrived).
void esperarSilencio(const Receptor& r, int quietoMs = 300) {
    for (int i = 0; i < 50; ++i) {
        const std::size_t antes = r.counts.size();
        QTest::qWait(quietoMs);
        if (r.counts.size() == antes) return;
    }
}

class CommTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PtyPair::socatAvailable()) GTEST_SKIP() << "socat is not installed";
        pty = std::make_unique<PtyPair>();
        ASSERT_TRUE(pty->ready()) << "socat did not create the pseudo-terminals";
        comm.setDeviceMap({{1, pty->a()}});
    }

    void abrir() {
        ASSERT_EQ(mensagemAoAbrir(comm), "");
        ASSERT_TRUE(comm.Open());
    }

    std::unique_ptr<PtyPair> pty;
    QObject contexto;
    Comm comm; // closed before the pseudo-terminals go away
};

TEST(CommSettings, NewPortHasTheReaderDefaultsAndStaysClosed) {
    Comm comm;
    EXPECT_EQ(comm.ComNumber(), 1);
    EXPECT_EQ(comm.Baud(), 2400);
    EXPECT_EQ(comm.Parity(), Comm::pOdd);
    EXPECT_EQ(comm.DataBits(), 7);
    EXPECT_EQ(comm.StopBits(), 1);
    EXPECT_FALSE(comm.Open());
    EXPECT_FALSE(comm.CharReady());
    EXPECT_THROW(
        {
            try {
                comm.GetChar();
            } catch (const morvane::Error& e) {
                EXPECT_STREQ(e.what(), "Buffer is empty");
                throw;
            }
        },
        morvane::Error);
}

TEST(CommSettings, PortNumbersNameTtySDevicesUnlessMapped) {
    Comm comm;
    EXPECT_EQ(comm.deviceFor(1), "/dev/ttyS0");
    EXPECT_EQ(comm.deviceFor(9), "/dev/ttyS8");
    comm.setDeviceMap({{3, "/dev/ttyUSB0"}, {4, ""}});
    EXPECT_EQ(comm.deviceFor(3), "/dev/ttyUSB0");
    EXPECT_EQ(comm.deviceFor(4), "/dev/ttyS3"); // an empty entry names nothing
    EXPECT_EQ(comm.deviceFor(1), "/dev/ttyS0");
}

// A band as a reader sends it: in one piece, or in chunks with pauses between them.
struct Entrega {
    const char* nome;
    std::vector<int> pedacos; // sizes; the last one takes the rest
    int pausaMs;
};

class CommDelivery : public CommTest, public ::testing::WithParamInterface<Entrega> {};

TEST_P(CommDelivery, BandArrivesWholeAndInOrder) {
    Receptor r;
    r.ligar(comm, &contexto);
    abrir();
    qsizetype inicio = 0;
    for (const int tamanho : GetParam().pedacos) {
        pty->write(Banda.mid(inicio, tamanho));
        inicio += tamanho;
        if (GetParam().pausaMs) QTest::qWait(GetParam().pausaMs);
    }
    pty->write(Banda.mid(inicio));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.tomados.size() >= Banda.size(); }, 5000));
    esperarSilencio(r, 100);
    EXPECT_EQ(r.tomados, Banda);
    for (const quint16 c : r.counts)
        EXPECT_GE(c, 1);
    if (GetParam().pausaMs) {
        EXPECT_GT(r.counts.size(), 1u); // the pauses did split the band over several notices
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, CommDelivery,
                         ::testing::Values(Entrega{"OneBurst", {}, 0}, Entrega{"ThreeChunks", {9, 12}, 40},
                                           Entrega{"CharByChar", std::vector<int>(Banda.size() - 1, 1), 10}),
                         [](const auto& info) { return info.param.nome; });

TEST_F(CommTest, CharactersLeftUntakenComeWithTheNextArrival) {
    Receptor r;
    r.aoAvisar = [&](Comm* cp, quint16) { r.tomados.append(cp->GetChar()); }; // one per notice
    r.ligar(comm, &contexto);
    abrir();
    pty->write("ABCDEF");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.counts.empty(); }, 5000));
    esperarSilencio(r);
    const qsizetype restantes = 6 - r.tomados.size();
    EXPECT_EQ(r.tomados, QByteArray("ABCDEF").left(r.tomados.size()));
    EXPECT_EQ(qsizetype(comm.InBuffUsed()), restantes);
    // Nothing new arrived: the waiting ones were not offered again on their own.
    const std::size_t avisos = r.counts.size();
    QTest::qWait(200);
    EXPECT_EQ(r.counts.size(), avisos);

    r.aoAvisar = [&](Comm* cp, quint16 count) {
        for (quint16 i = 0; i < count; ++i)
            r.tomados.append(cp->GetChar());
    };
    pty->write("G");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.counts.size() > avisos; }, 5000));
    EXPECT_EQ(qsizetype(r.counts[avisos]), restantes + 1);
    EXPECT_EQ(r.tomados, "ABCDEFG");
    EXPECT_FALSE(comm.CharReady());
}

// A handler that opens a modal box: its message loop delivers the next notice inside the first.
TEST_F(CommTest, NestedLoopInHandlerLosesAndRepeatsNothing) {
    Receptor r;
    int profundidade = 0;
    int profundidadeMaxima = 0;
    bool faltouAoExterno = false;
    r.aoAvisar = [&](Comm* cp, quint16 count) {
        ++profundidade;
        profundidadeMaxima = std::max(profundidadeMaxima, profundidade);
        for (quint16 i = 0; i < count; ++i) {
            if (!cp->CharReady()) { // the nested run has taken them already
                faltouAoExterno = true;
                break;
            }
            const char c = cp->GetChar();
            r.tomados.append(c);
            if (c == 'N' && profundidade == 1) {
                QEventLoop caixa;
                QTimer::singleShot(0, &caixa, [&] { pty->write("123"); });
                QTimer::singleShot(5000, &caixa, &QEventLoop::quit);
                QObject::connect(&comm, &Comm::TriggerAvail, &caixa, [&] {
                    QTimer::singleShot(0, &caixa, [&] {
                        if (r.tomados.contains("123")) caixa.quit();
                    });
                });
                caixa.exec();
            }
        }
        --profundidade;
    };
    r.ligar(comm, &contexto);
    pty->write("N,xyz"); // waits in the device, so the first notice counts all five
    QTest::qWait(50);
    abrir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.tomados.size() >= 8 && profundidade == 0; }, 8000));
    ASSERT_FALSE(r.counts.empty());
    EXPECT_EQ(r.counts.front(), 5);
    esperarSilencio(r, 100);
    EXPECT_EQ(profundidadeMaxima, 2);
    EXPECT_TRUE(faltouAoExterno);
    EXPECT_EQ(r.tomados, "N,xyz123");
    EXPECT_FALSE(comm.CharReady());
}

TEST_F(CommTest, GetCharOnEmptyBufferFailsAndTakesNothingLater) {
    Receptor r;
    std::string erro;
    r.aoAvisar = [&](Comm* cp, quint16 count) {
        for (quint16 i = 0; i < count; ++i)
            r.tomados.append(cp->GetChar());
        try {
            cp->GetChar();
        } catch (const morvane::Error& e) {
            erro = e.what();
        }
    };
    r.ligar(comm, &contexto);
    abrir();
    pty->write("AB");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.tomados.size() == 2; }, 5000));
    EXPECT_EQ(erro, "Buffer is empty");
    pty->write("C");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.tomados.size() == 3; }, 5000));
    EXPECT_EQ(r.tomados, "ABC");
}

TEST_F(CommTest, CloseDiscardsWaitingCharactersAndStopsNotices) {
    Receptor r;
    r.aoAvisar = [](Comm*, quint16) {}; // takes nothing
    r.ligar(comm, &contexto);
    abrir();
    pty->write("ABC");
    ASSERT_TRUE(QTest::qWaitFor([&] { return comm.InBuffUsed() == 3; }, 5000));
    const std::size_t avisos = r.counts.size();
    pty->write("DE"); // may still be on its way, or read and noticed later: neither may show up
    comm.setOpen(false);
    EXPECT_FALSE(comm.Open());
    EXPECT_FALSE(comm.CharReady());
    EXPECT_THROW(comm.GetChar(), morvane::Error);
    pty->write("FGH");
    QTest::qWait(300);
    EXPECT_EQ(r.counts.size(), avisos);
}

TEST_F(CommTest, HandlerClosingThePortGetsNoFurtherNotice) {
    Receptor r;
    r.aoAvisar = [&](Comm* cp, quint16) {
        r.tomados.append(cp->GetChar());
        cp->setOpen(false);
    };
    r.ligar(comm, &contexto);
    abrir();
    pty->write("AB");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.counts.empty(); }, 5000));
    pty->write("CD");
    QTest::qWait(300);
    EXPECT_EQ(r.counts.size(), 1u);
    EXPECT_EQ(r.tomados, "A");
    EXPECT_FALSE(comm.CharReady());
}

TEST_F(CommTest, ReopenedPortDeliversAgain) {
    Receptor r;
    r.ligar(comm, &contexto);
    abrir();
    comm.setOpen(false);
    abrir();
    pty->write(Banda);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.tomados.size() >= Banda.size(); }, 5000));
    EXPECT_EQ(r.tomados, Banda);
}

TEST_F(CommTest, MissingDeviceIsReportedAsBadId) {
    comm.setDeviceMap({{1, pty->folder() + "/nada"}, {2, pty->folder() + "/quebrado"}});
    ASSERT_TRUE(QFile::link(pty->folder() + "/sumiu", pty->folder() + "/quebrado"));
    for (const int porta : {1, 2}) {
        comm.setComNumber(porta);
        EXPECT_EQ(mensagemAoAbrir(comm), "ie_BadId - Specified comport doesn't exist") << porta;
        EXPECT_FALSE(comm.Open());
    }
}

TEST_F(CommTest, PortHeldByAnotherProgramIsReportedAsOpen) {
    // Another program holds the device under its own name: the lock is found through the link.
    QSerialPort outro;
    outro.setPortName(QFileInfo(pty->a()).canonicalFilePath());
    ASSERT_TRUE(outro.open(QIODevice::ReadWrite));
    EXPECT_EQ(mensagemAoAbrir(comm), "ie_Open - device already open");
    EXPECT_FALSE(comm.Open());
    outro.close();
    abrir(); // free again
}

TEST_F(CommTest, PortInExclusiveUseIsReportedAsOpen) {
    const QByteArray caminho = QFile::encodeName(pty->a());
    const int fd = ::open(caminho.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
    const int segundo = ::open(caminho.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (segundo >= 0) {
        ::close(segundo);
        ::close(fd);
        GTEST_SKIP() << "exclusive mode does not bind a privileged user";
    }
    EXPECT_EQ(mensagemAoAbrir(comm), "ie_Open - device already open");
    ::close(fd);
}

TEST_F(CommTest, InvalidLineSettingsLeaveThePortClosed) {
    comm.setDataBits(9);
    EXPECT_EQ(mensagemAoAbrir(comm), "Invalid argument");
    comm.setDataBits(8);
    comm.setStopBits(3);
    EXPECT_EQ(mensagemAoAbrir(comm), "Invalid argument");
    comm.setStopBits(1);
    comm.setParity(static_cast<Comm::TParity>(7));
    EXPECT_EQ(mensagemAoAbrir(comm), "Invalid argument");
    EXPECT_FALSE(comm.Open());
}

struct Parada {
    int dataBits;
    double stopBits;
    bool duasNoDriver; // CSTOPB: two stop bits, which a 5-bit UART runs as 1.5
};

class CommStopBits : public CommTest, public ::testing::WithParamInterface<Parada> {};

TEST_P(CommStopBits, LineRunsTheStopBitsTheDriverOffers) {
    comm.setDataBits(GetParam().dataBits);
    comm.setStopBits(GetParam().stopBits);
    comm.setParity(Comm::pNone);
    comm.setBaud(9600);
    abrir();
    // A pseudo-terminal keeps the stop-bit flag it is given (it forces 8 bits and no parity).
    const int fd = ::open(QFile::encodeName(pty->a()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) GTEST_SKIP() << "the port cannot be inspected while it is held exclusively";
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, GetParam().duasNoDriver);
    EXPECT_EQ(cfgetispeed(&t), B9600);
}

INSTANTIATE_TEST_SUITE_P(Lines, CommStopBits,
                         ::testing::Values(Parada{5, 1, true}, Parada{5, 2, true}, Parada{5, 1.5, true},
                                           Parada{7, 1, false}, Parada{8, 2, true}, Parada{8, 1.5, true}));

// The line of an open port stays as it was opened; a new value waits for the next open.
TEST_F(CommTest, SettingsTakeEffectAtTheNextOpen) {
    auto velocidade = [&] {
        const int fd = ::open(QFile::encodeName(pty->a()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        const bool lido = fd >= 0 && ::tcgetattr(fd, &t) == 0;
        if (fd >= 0) ::close(fd);
        return lido ? cfgetispeed(&t) : speed_t(-1);
    };
    comm.setBaud(9600);
    abrir();
    if (velocidade() == speed_t(-1)) GTEST_SKIP() << "the port cannot be inspected while held exclusively";
    comm.setBaud(19200);
    EXPECT_EQ(comm.Baud(), 19200);
    EXPECT_EQ(velocidade(), B9600);
    comm.setOpen(false);
    abrir();
    EXPECT_EQ(velocidade(), B19200);
}

TEST_F(CommTest, LostDeviceClosesThePort) {
    Receptor r;
    r.ligar(comm, &contexto);
    abrir();
    pty->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !comm.Open(); }, 5000));
    EXPECT_FALSE(comm.CharReady());
}

// More than the buffer holds, with nobody taking: the newest BufferSize characters stay.
TEST_F(CommTest, FullBufferKeepsTheNewestCharacters) {
    Receptor r;
    r.aoAvisar = [](Comm*, quint16) {};
    r.ligar(comm, &contexto);
    comm.setDataBits(8);
    comm.setParity(Comm::pNone);
    abrir();
    QByteArray dados(Comm::BufferSize + 3000, '\0');
    for (qsizetype i = 0; i < dados.size(); ++i)
        dados[i] = char('a' + i % 26);
    std::thread escritor([&] { pty->write(dados); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.counts.empty(); }, 5000));
    esperarSilencio(r);
    escritor.join();
    ASSERT_EQ(comm.InBuffUsed(), Comm::BufferSize);
    EXPECT_EQ(r.counts.back(), Comm::BufferSize);
    for (const quint16 c : r.counts)
        EXPECT_LE(c, Comm::BufferSize);
    QByteArray restante;
    while (comm.CharReady())
        restante.append(comm.GetChar());
    EXPECT_EQ(restante, dados.right(Comm::BufferSize));
}

// A long stream at a steady pace while the handler takes everything: nothing lost, memory flat,
// and the port still serves a normal band afterwards.
TEST_F(CommTest, SoakOfOneMebibyteKeepsMemoryFlat) {
    constexpr qsizetype Total = 1 << 20;
    const QByteArray dados = BytesAleatorios(Total, 20240601);
    // Everything the test itself keeps is allocated and touched before the first measure, so
    // the growth is the port's own.
    QByteArray recebidos(Total, '\0');
    std::atomic<qsizetype> quantos = 0;
    Receptor r;
    r.counts.assign(Total, 0);
    r.counts.clear();
    r.ligar(comm, &contexto);
    comm.setDataBits(8);
    comm.setParity(Comm::pNone);
    comm.setBaud(115200);
    abrir();
    pty->write(Banda);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.tomados.size() == Banda.size(); }, 5000));
    const auto tomarTudo = r.aoAvisar;
    r.aoAvisar = [&](Comm* cp, quint16 count) {
        for (quint16 i = 0; i < count && quantos < Total; ++i) {
            recebidos[quantos] = cp->GetChar();
            ++quantos;
        }
    };
    const long antes = PaginasResidentes();

    std::atomic<bool> parar = false;
    std::thread escritor([&] {
        // A port nobody takes from keeps only its newest 8 KB (tested on its own). What this test
        // measures is the port's memory over a long stream, not a reader starved of the CPU on a
        // busy machine: the writer stays within 4 KB of what the reader has taken.
        qsizetype enviados = 0;
        EnviarCompassado(dados, parar, [&](const char* bytes, qsizetype tamanho) {
            while (enviados - quantos > 4096 && !parar)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pty->write(QByteArray::fromRawData(bytes, tamanho));
            enviados += tamanho;
            return tamanho;
        });
    });
    const bool chegou = QTest::qWaitFor([&] { return quantos >= Total; }, 25000);
    parar = true;
    escritor.join();
    const long depois = PaginasResidentes();
    ASSERT_TRUE(chegou) << quantos << " of " << Total;
    EXPECT_FALSE(comm.CharReady());
    EXPECT_TRUE(recebidos == dados);
    ASSERT_GT(antes, 0);
    EXPECT_TRUE(CresceramMenosDeUmMiB(antes, depois));

    r.tomados.clear();
    r.aoAvisar = tomarTudo;
    pty->write(Banda);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.tomados.size() >= Banda.size(); }, 5000));
    EXPECT_EQ(r.tomados, Banda);
}

} // namespace
