// The nine settings between the configuration page's lists and MORVANE.INI.
#include "app/config/Configuracao.h"
#include "lib/Errors.h"

#include "TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/mount.h>

using morvane::gravarConfiguracao;
using morvane::lerConfiguracao;
using morvane::lerPortas;

namespace {

using Indices = std::array<int, 9>;

// The page's lists with their items and their indexes in a new window.
const Indices NovaJanela{0, 0, 0, 0, 0, 4, 3, 2, 0};
// What a file without any of the nine keys gives.
const Indices SemChaves{0, 1, 0, 1, 0, 4, 3, 2, 0};

class Configuracao : public ::testing::Test {
protected:
    Configuracao() {
        const QStringList simNao{"SIM", "NÃO"};
        const std::array<QStringList, 9> itens{
            simNao,
            simNao,
            simNao,
            simNao,
            QStringList{"Teclado", "Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8", "Com9"},
            QStringList{"150", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600",
                        "115200"},
            QStringList{"Par", "Marca", "Nenhuma", "Ímpar", "Espaço"},
            QStringList{"5", "6", "7", "8"},
            QStringList{"1", "1.5", "2"}};
        for (std::size_t i = 0; i < 9; ++i) {
            donos[i] = std::make_unique<QComboBox>();
            donos[i]->addItems(itens[i]);
            listas[i] = donos[i].get();
        }
        escolher(NovaJanela);
    }

    void escolher(const Indices& indices) {
        for (std::size_t i = 0; i < 9; ++i)
            listas[i]->setCurrentIndex(indices[i]);
    }
    Indices indices() const {
        Indices r{};
        for (std::size_t i = 0; i < 9; ++i)
            r[i] = listas[i]->currentIndex();
        return r;
    }
    std::string erroAoLer() {
        try {
            lerConfiguracao(t.path(), listas);
        } catch (const morvane::Error& e) {
            return e.what();
        }
        return {};
    }
    std::string erroAoGravar(const QString& pasta) {
        try {
            gravarConfiguracao(pasta, listas);
        } catch (const morvane::Error& e) {
            return e.what();
        }
        return {};
    }

    TempFolder t;
    std::array<std::unique_ptr<QComboBox>, 9> donos;
    morvane::ListasConfiguracao listas{};
};

TEST_F(Configuracao, FirstStartWithoutFileChangesNothingAndCreatesNothing) {
    escolher({1, 1, 1, 1, 3, 6, 2, 3, 2});
    EXPECT_EQ(erroAoLer(), "");
    EXPECT_EQ(indices(), (Indices{1, 1, 1, 1, 3, 6, 2, 3, 2}));
    EXPECT_TRUE(t.names().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(lerPortas(t.path()).isEmpty());
}

struct Arquivo {
    const char* nome;
    const char* conteudo;
    Indices esperado;
};

class ConfiguracaoLida : public Configuracao, public ::testing::WithParamInterface<Arquivo> {};

TEST_P(ConfiguracaoLida, ListsTakeTheFileOrTheKeyDefaults) {
    t.put("MORVANE.INI", GetParam().conteudo);
    EXPECT_EQ(erroAoLer(), "");
    EXPECT_EQ(indices(), GetParam().esperado);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfiguracaoLida,
    ::testing::Values(
        Arquivo{"OnlyPorta", "[CONFIG]\nPORTA=2\n", {0, 1, 0, 1, 2, 4, 3, 2, 0}},
        Arquivo{"OnlyPortaLowerCase", "[config]\r\nporta=2\r\n", {0, 1, 0, 1, 2, 4, 3, 2, 0}},
        Arquivo{"BlanksAndQuotes", "[Config]\n  Porta =  \"2\"  \n", {0, 1, 0, 1, 2, 4, 3, 2, 0}},
        Arquivo{"EmptyFile", "", SemChaves},
        Arquivo{"OtherSectionOnly", "[PORTAS]\nPORTA=5\nCOM1=/dev/ttyUSB0\n", SemChaves},
        Arquivo{"AllNine",
                "[CONFIG]\nLEITOR=1\nDIGITARVENCTO=0\nGRAVAR=1\nGRAVARDIRETO=0\nPORTA=3\nVELOCIDADE=6\n"
                "PARIDADE=2\nDATABITS=3\nSTOPBITS=2\n",
                {1, 0, 1, 0, 3, 6, 2, 3, 2}},
        Arquivo{"SignedValues", "[CONFIG]\nGRAVAR=+1\nPORTA=-0\n", {0, 1, 1, 1, 0, 4, 3, 2, 0}},
        // A number that names no item is taken as a missing key.
        Arquivo{"OutOfRange",
                "[CONFIG]\nLEITOR=2\nDIGITARVENCTO=-1\nPORTA=10\nVELOCIDADE=11\nPARIDADE=-3\nSTOPBITS=3\n",
                SemChaves}),
    [](const auto& info) { return info.param.nome; });

TEST_F(Configuracao, OutOfRangeIndexGivesTheKeyDefaultNotThePreviousChoice) {
    escolher({1, 0, 1, 0, 5, 8, 0, 0, 1});
    t.put("MORVANE.INI", "[CONFIG]\nLEITOR=7\nDIGITARVENCTO=9\nPORTA=99\nVELOCIDADE=-1\nSTOPBITS=3\n");
    EXPECT_EQ(erroAoLer(), "");
    EXPECT_EQ(indices(), (Indices{0, 1, 0, 1, 0, 4, 3, 2, 0}));
    for (QComboBox* l : listas)
        EXPECT_FALSE(l->currentText().isEmpty());
}

TEST_F(Configuracao, BusyCursorWhileTheListsAreSet) {
    t.put("MORVANE.INI", "[CONFIG]\nPORTA=2\n");
    const QCursor* durante = nullptr;
    Qt::CursorShape forma = Qt::ArrowCursor;
    QObject::connect(listas[4], &QComboBox::currentIndexChanged, listas[4], [&] {
        durante = QApplication::overrideCursor();
        if (durante) forma = durante->shape();
    });
    lerConfiguracao(t.path(), listas);
    ASSERT_NE(durante, nullptr);
    EXPECT_EQ(forma, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class ConfiguracaoInvalida : public Configuracao, public ::testing::WithParamInterface<const char*> {};

// Reading stops at the bad key: the lists before it changed, it and the ones after did not.
TEST_P(ConfiguracaoInvalida, StopsAtTheFirstBadKey) {
    const QByteArray valor = GetParam();
    escolher({1, 1, 1, 1, 5, 8, 0, 0, 1});
    t.put("MORVANE.INI", "[CONFIG]\nLEITOR=0\nDIGITARVENCTO=0\nGRAVAR=0\nGRAVARDIRETO=" + valor +
                             "\nPORTA=3\nVELOCIDADE=6\nPARIDADE=2\nDATABITS=3\nSTOPBITS=x\n");
    EXPECT_EQ(erroAoLer(), QString("'%1' is not a valid integer value").arg(valor.constData()).toStdString());
    EXPECT_EQ(indices(), (Indices{0, 0, 0, 1, 5, 8, 0, 0, 1}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfiguracaoInvalida,
                         ::testing::Values("abc", "1.5", "", "$1", "1 0", "99999999999"));

TEST_F(Configuracao, SaveCreatesTheFileWithTheNineKeysInOrder) {
    escolher({0, 1, 1, 0, 3, 6, 2, 3, 0});
    EXPECT_EQ(erroAoGravar(t.path()), "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(t.names(), QStringList({"MORVANE.INI"}));
    EXPECT_EQ(t.get("MORVANE.INI"), "[CONFIG]\nLEITOR=0\nDIGITARVENCTO=1\nGRAVAR=1\nGRAVARDIRETO=0\nPORTA=3\n"
                                    "VELOCIDADE=6\nPARIDADE=2\nDATABITS=3\nSTOPBITS=0\n");
    escolher(NovaJanela);
    lerConfiguracao(t.path(), listas);
    EXPECT_EQ(indices(), (Indices{0, 1, 1, 0, 3, 6, 2, 3, 0}));
}

TEST_F(Configuracao, SaveRewritesTheNineKeysInOrderAndKeepsEverythingElse) {
    t.put("MORVANE.INI", "; Morvane settings\r\n"
                         "[config]\r\n"
                         "porta=2\r\n"
                         "LEMBRETE=fica\r\n"
                         "GRAVAR=0\r\n"
                         "PORTA=7\r\n"
                         "\r\n"
                         "[PORTAS]\r\n"
                         "COM2=/dev/ttyUSB0\r\n");
    escolher({1, 0, 1, 1, 2, 10, 4, 3, 2});
    EXPECT_EQ(erroAoGravar(t.path()), "");
    EXPECT_EQ(t.get("MORVANE.INI"), "; Morvane settings\r\n"
                                    "[config]\r\n"
                                    "LEMBRETE=fica\r\n"
                                    "LEITOR=1\r\n"
                                    "DIGITARVENCTO=0\r\n"
                                    "GRAVAR=1\r\n"
                                    "GRAVARDIRETO=1\r\n"
                                    "PORTA=2\r\n"
                                    "VELOCIDADE=10\r\n"
                                    "PARIDADE=4\r\n"
                                    "DATABITS=3\r\n"
                                    "STOPBITS=2\r\n"
                                    "\r\n"
                                    "[PORTAS]\r\n"
                                    "COM2=/dev/ttyUSB0\r\n");
    EXPECT_EQ(lerPortas(t.path()), (QMap<int, QString>{{2, "/dev/ttyUSB0"}}));
}

TEST_F(Configuracao, ADifferentlyCasedFileIsTheConfigurationFile) {
    t.put("Morvane.ini", "[CONFIG]\nPORTA=3\n[PORTAS]\nCOM3=/dev/ttyACM0\n");
    lerConfiguracao(t.path(), listas);
    EXPECT_EQ(listas[4]->currentIndex(), 3);
    EXPECT_EQ(lerPortas(t.path()).value(3), "/dev/ttyACM0");
    listas[4]->setCurrentIndex(5);
    EXPECT_EQ(erroAoGravar(t.path()), "");
    EXPECT_EQ(t.names(), QStringList({"Morvane.ini"}));
    EXPECT_TRUE(t.get("Morvane.ini").contains("PORTA=5\n"));
    // Once the exact name exists it is the one read.
    t.put("MORVANE.INI", "[CONFIG]\nPORTA=8\n");
    lerConfiguracao(t.path(), listas);
    EXPECT_EQ(listas[4]->currentIndex(), 8);
}

TEST_F(Configuracao, PortsSectionNamesDevicesOfPortsOneToNine) {
    t.put("MORVANE.INI",
          "[portas]\ncom1=/dev/ttyUSB0\nCOM3 =  /dev/ttyACM0 \nCOM4=\nCOM10=/dev/x\nCOM0=/dev/y\n");
    EXPECT_EQ(lerPortas(t.path()), (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {3, "/dev/ttyACM0"}}));
}

// Situations where even the superuser cannot write the file.
TEST_F(Configuracao, UnwritableFileIsReportedWithItsFullName) {
    const QString semPasta = t.file("nao-existe");
    EXPECT_EQ(erroAoGravar(semPasta), "Unable to write to " + (semPasta + "/MORVANE.INI").toStdString());

    ASSERT_TRUE(QDir(t.path()).mkdir("MORVANE.INI")); // the name is taken by a folder
    EXPECT_EQ(erroAoLer(), "");                       // not a file: nothing to read
    EXPECT_EQ(indices(), NovaJanela);
    EXPECT_EQ(erroAoGravar(t.path()), "Unable to write to " + t.file("MORVANE.INI").toStdString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(t.names(), QStringList({"MORVANE.INI"})); // no temporary file left behind
}

TEST_F(Configuracao, ReadOnlyFolderIsReportedAndTheFileKept) {
    const QString pasta = t.file("ro");
    ASSERT_TRUE(QDir().mkpath(pasta));
    const QByteArray caminho = QFile::encodeName(pasta);
    if (::mount("tmpfs", caminho.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    const QByteArray antes = "[CONFIG]\nPORTA=1\n";
    {
        QFile f(pasta + "/MORVANE.INI");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(antes);
    }
    const bool somenteLeitura =
        ::mount(nullptr, caminho.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    if (somenteLeitura) {
        EXPECT_EQ(erroAoGravar(pasta), "Unable to write to " + (pasta + "/MORVANE.INI").toStdString());
        lerConfiguracao(pasta, listas);
        EXPECT_EQ(listas[4]->currentIndex(), 1);
    }
    QFile f(pasta + "/MORVANE.INI");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == antes);
    f.close();
    ::umount2(caminho.constData(), MNT_DETACH);
    if (!somenteLeitura) GTEST_SKIP() << "cannot make the file system read-only here";
}

} // namespace
