// The nine settings as a value between the program and MORVANE.INI, without any window.
#include "app/config/Configuracao.h"
#include "app/config/IniFile.h"
#include "lib/Errors.h"

#include "tests/support/QtTempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include <sys/mount.h>

using morvane::Configuracao;
using morvane::gravarConfiguracao;
using morvane::itensDe;
using morvane::lerCentral;
using morvane::lerConfiguracao;
using morvane::lerPortas;
using morvane::textoEscolhido;

namespace {

using Indices = std::array<int, 9>;

// The indexes of a new window.
const Indices NovaJanela{0, 0, 0, 0, 0, 4, 3, 2, 0};
// What a file without any of the nine keys gives.
const Indices SemChaves{0, 1, 0, 1, 0, 4, 3, 2, 0};

// The settings in the order of the keys, so a table of cases reads like the file.
Configuracao De(const Indices& i) {
    return {i[0], i[1], i[2], i[3], i[4], i[5], i[6], i[7], i[8]};
}
Indices Em(const Configuracao& c) {
    return {c.leitor,     c.digitarVencto, c.gravar,   c.gravarDireto, c.porta,
            c.velocidade, c.paridade,      c.dataBits, c.stopBits};
}

class ConfiguracaoArquivo : public ::testing::Test {
protected:
    std::string erroAoLer() {
        try {
            lerConfiguracao(t.path(), config);
        } catch (const morvane::Error& e) {
            return e.what();
        }
        return {};
    }
    std::string erroAoGravar(const QString& pasta) {
        try {
            gravarConfiguracao(pasta, config);
        } catch (const morvane::Error& e) {
            return e.what();
        }
        return {};
    }

    TempFolder t;
    Configuracao config;
};

TEST(Configuracao, ANewValueHoldsTheIndexesOfANewWindowAndTheKeysTheirItems) {
    EXPECT_EQ(Em(Configuracao{}), NovaJanela);
    const struct {
        int Configuracao::*campo;
        int indice;
        const char* texto;
    } casos[] = {
        {&Configuracao::leitor, 1, "NÃO"},      {&Configuracao::porta, 0, "Teclado"},
        {&Configuracao::porta, 9, "Com9"},      {&Configuracao::porta, 10, ""},
        {&Configuracao::velocidade, 4, "2400"}, {&Configuracao::velocidade, 10, "115200"},
        {&Configuracao::paridade, 3, "Ímpar"},  {&Configuracao::paridade, -1, ""},
        {&Configuracao::dataBits, 2, "7"},      {&Configuracao::stopBits, 1, "1.5"},
        {&Configuracao::stopBits, 3, ""},
    };
    for (const auto& c : casos) {
        Configuracao config;
        config.*c.campo = c.indice;
        EXPECT_EQ(textoEscolhido(config, c.campo), QString::fromUtf8(c.texto)) << c.texto;
    }
    EXPECT_EQ(itensDe(&Configuracao::paridade), (QStringList{"Par", "Marca", "Nenhuma", "Ímpar", "Espaço"}));
    EXPECT_EQ(itensDe(&Configuracao::porta).size(), 10);
}

TEST_F(ConfiguracaoArquivo, FirstStartWithoutFileChangesNothingAndCreatesNothing) {
    config = De({1, 1, 1, 1, 3, 6, 2, 3, 2});
    EXPECT_EQ(erroAoLer(), "");
    EXPECT_EQ(Em(config), (Indices{1, 1, 1, 1, 3, 6, 2, 3, 2}));
    EXPECT_TRUE(t.names().isEmpty());
    EXPECT_TRUE(lerPortas(t.path()).isEmpty());
}

struct Arquivo {
    const char* nome;
    const char* conteudo;
    Indices esperado;
};

class ConfiguracaoLida : public ConfiguracaoArquivo, public ::testing::WithParamInterface<Arquivo> {};

TEST_P(ConfiguracaoLida, ListsTakeTheFileOrTheKeyDefaults) {
    t.put("MORVANE.INI", GetParam().conteudo);
    EXPECT_EQ(erroAoLer(), "");
    EXPECT_EQ(Em(config), GetParam().esperado);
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

TEST_F(ConfiguracaoArquivo, OutOfRangeIndexGivesTheKeyDefaultNotThePreviousChoice) {
    config = De({1, 0, 1, 0, 5, 8, 0, 0, 1});
    t.put("MORVANE.INI", "[CONFIG]\nLEITOR=7\nDIGITARVENCTO=9\nPORTA=99\nVELOCIDADE=-1\nSTOPBITS=3\n");
    EXPECT_EQ(erroAoLer(), "");
    EXPECT_EQ(Em(config), (Indices{0, 1, 0, 1, 0, 4, 3, 2, 0}));
    for (const auto& c : morvane::ChavesConfiguracao)
        EXPECT_FALSE(textoEscolhido(config, c.campo).isEmpty()) << c.chave;
}

class ConfiguracaoInvalida : public ConfiguracaoArquivo, public ::testing::WithParamInterface<const char*> {};

// A bad value spoils only its own setting: every other key is read, and the error names each bad
// value with its key and the file, one a line.
TEST_P(ConfiguracaoInvalida, BadValueKeepsItsSettingAndTheOtherKeysAreRead) {
    const QByteArray valor = GetParam();
    config = De({1, 1, 1, 1, 5, 8, 0, 0, 1});
    t.put("MORVANE.INI", "[CONFIG]\nLEITOR=0\nDIGITARVENCTO=0\nGRAVAR=0\nGRAVARDIRETO=" + valor +
                             "\nPORTA=3\nVELOCIDADE=6\nPARIDADE=2\nDATABITS=3\nSTOPBITS=x\n");
    const QString arquivo = t.file("MORVANE.INI");
    EXPECT_EQ(QString::fromStdString(erroAoLer()),
              QString("'%1' is not a valid integer value (chave GRAVARDIRETO, seção [CONFIG] de %2)\n"
                      "'x' is not a valid integer value (chave STOPBITS, seção [CONFIG] de %2)")
                  .arg(QString::fromUtf8(valor), arquivo));
    EXPECT_EQ(Em(config), (Indices{0, 0, 0, 1, 3, 6, 2, 3, 1}));
}

INSTANTIATE_TEST_SUITE_P(Values, ConfiguracaoInvalida,
                         ::testing::Values("abc", "1.5", "", "$1", "1 0", "99999999999"));

// A profile of a few settings is a few hundred bytes. A larger file than the limit is not read (a
// megabyte line or a file of hundreds of megabytes would hold the window up and fill its memory),
// and not replaced by a save either: what it holds would be lost without a word.
TEST_F(ConfiguracaoArquivo, FileLargerThanTheLimitIsNeitherReadNorReplaced) {
    const qint64 limite = morvane::IniFile::TamanhoMaximo;
    const QByteArray chaves = "[CONFIG]\nGRAVAR=1\nPORTA=3\n[PORTAS]\nCOM3=/dev/ttyUSB0\n";
    // A comment fills the file up to the given size, the keys after it.
    const auto arquivoDe = [&](qint64 tamanho) {
        return ";" + QByteArray(tamanho - 2 - chaves.size(), 'x') + "\n" + chaves;
    };
    const QString nome = t.file("MORVANE.INI");
    const std::string recusado =
        QString("O arquivo de configuração %1 tem mais de 1 MB e não foi lido; valem as "
                "opções padrão.")
            .arg(nome)
            .toStdString();

    t.put("MORVANE.INI", arquivoDe(limite));
    EXPECT_EQ(erroAoLer(), "");
    EXPECT_EQ(config.gravar, 1);
    EXPECT_EQ(config.porta, 3);
    EXPECT_EQ(lerPortas(t.path()).value(3), "/dev/ttyUSB0");

    const struct {
        const char* caso;
        std::function<void()> criar;
    } casos[] = {
        {"one byte over", [&] { t.put("MORVANE.INI", arquivoDe(limite + 1)); }},
        // 300 MB that take no room on the disk: holes read as zero bytes.
        {"300 MB",
         [&] {
             t.put("MORVANE.INI", chaves);
             QFile f(nome);
             ASSERT_TRUE(f.resize(300 * limite));
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        c.criar();
        const QByteArray antes = QFileInfo(nome).size() > 2 * limite ? QByteArray() : t.get("MORVANE.INI");
        const qint64 tamanho = QFileInfo(nome).size();
        config = Configuracao{};
        EXPECT_EQ(erroAoLer(), recusado);
        EXPECT_EQ(Em(config), NovaJanela);
        EXPECT_TRUE(lerPortas(t.path()).isEmpty());

        config.leitor = 1;
        EXPECT_EQ(erroAoGravar(t.path()),
                  QString("A configuração não foi salva: o arquivo %1 tem mais de 1 MB e não foi lido, por "
                          "isso não é substituído. Apague ou corrija o arquivo e salve de novo.")
                      .arg(nome)
                      .toStdString());
        EXPECT_EQ(QFileInfo(nome).size(), tamanho);
        if (!antes.isEmpty()) {
            EXPECT_EQ(t.get("MORVANE.INI"), antes);
        }
        EXPECT_EQ(t.names(), QStringList({"MORVANE.INI"})); // no temporary file left behind
    }
}

// A value as long as the file is quoted by its beginning: a message box lays out every character
// it is given, and a megabyte of them holds the window up for half a minute.
TEST_F(ConfiguracaoArquivo, AVeryLongValueIsQuotedByItsBeginning) {
    t.put("MORVANE.INI", "[CONFIG]\nLEITOR=" + QByteArray(900 * 1024, '7') + "x\n");
    const QString erro = QString::fromStdString(erroAoLer());
    EXPECT_TRUE(erro.startsWith("'" + QString(80, u'7') + QChar(0x2026) +
                                "' is not a valid integer value (chave LEITOR"))
        << erro.left(200).toStdString();
    EXPECT_LT(erro.size(), 300);
    EXPECT_EQ(Em(config), SemChaves);
}

// An edited file may repeat a key any number of times: a save leaves it once, in its place in the
// order of the table.
TEST_F(ConfiguracaoArquivo, SaveLeavesOneLineOfAKeyTheFileRepeatedManyTimes) {
    QByteArray conteudo = "[CONFIG]\n";
    for (int i = 0; i < 2000; ++i)
        conteudo += "LEITOR=1\nPORTA=2\n";
    conteudo += "[PORTAS]\nCOM2=/dev/ttyUSB0\n";
    t.put("MORVANE.INI", conteudo);
    config = De({0, 1, 1, 0, 3, 6, 2, 3, 0});
    EXPECT_EQ(erroAoGravar(t.path()), "");
    EXPECT_EQ(t.get("MORVANE.INI"),
              "[CONFIG]\nLEITOR=0\nDIGITARVENCTO=1\nGRAVAR=1\nGRAVARDIRETO=0\nPORTA=3\n"
              "VELOCIDADE=6\nPARIDADE=2\nDATABITS=3\nSTOPBITS=0\n[PORTAS]\nCOM2=/dev/ttyUSB0\n");
}

TEST_F(ConfiguracaoArquivo, SaveCreatesTheFileWithTheNineKeysInOrder) {
    config = De({0, 1, 1, 0, 3, 6, 2, 3, 0});
    EXPECT_EQ(erroAoGravar(t.path()), "");
    EXPECT_EQ(t.names(), QStringList({"MORVANE.INI"}));
    EXPECT_EQ(t.get("MORVANE.INI"), "[CONFIG]\nLEITOR=0\nDIGITARVENCTO=1\nGRAVAR=1\nGRAVARDIRETO=0\nPORTA=3\n"
                                    "VELOCIDADE=6\nPARIDADE=2\nDATABITS=3\nSTOPBITS=0\n");
    Configuracao lida;
    lerConfiguracao(t.path(), lida);
    EXPECT_EQ(Em(lida), (Indices{0, 1, 1, 0, 3, 6, 2, 3, 0}));
}

TEST_F(ConfiguracaoArquivo, SaveRewritesTheNineKeysInOrderAndKeepsEverythingElse) {
    t.put("MORVANE.INI", "; Morvane settings\r\n"
                         "[config]\r\n"
                         "porta=2\r\n"
                         "LEMBRETE=fica\r\n"
                         "GRAVAR=0\r\n"
                         "PORTA=7\r\n"
                         "\r\n"
                         "[PORTAS]\r\n"
                         "COM2=/dev/ttyUSB0\r\n");
    config = De({1, 0, 1, 1, 2, 10, 4, 3, 2});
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

TEST_F(ConfiguracaoArquivo, ADifferentlyCasedFileIsTheConfigurationFile) {
    t.put("Morvane.ini", "[CONFIG]\nPORTA=3\n[PORTAS]\nCOM3=/dev/ttyACM0\n");
    lerConfiguracao(t.path(), config);
    EXPECT_EQ(config.porta, 3);
    EXPECT_EQ(lerPortas(t.path()).value(3), "/dev/ttyACM0");
    config.porta = 5;
    EXPECT_EQ(erroAoGravar(t.path()), "");
    EXPECT_EQ(t.names(), QStringList({"Morvane.ini"}));
    EXPECT_TRUE(t.get("Morvane.ini").contains("PORTA=5\n"));
    // Once the exact name exists it is the one read.
    t.put("MORVANE.INI", "[CONFIG]\nPORTA=8\n");
    lerConfiguracao(t.path(), config);
    EXPECT_EQ(config.porta, 8);
}

TEST_F(ConfiguracaoArquivo, PortsSectionNamesDevicesOfPortsOneToNine) {
    t.put("MORVANE.INI",
          "[portas]\ncom1=/dev/ttyUSB0\nCOM3 =  /dev/ttyACM0 \nCOM4=\nCOM10=/dev/x\nCOM0=/dev/y\n");
    EXPECT_EQ(lerPortas(t.path()), (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {3, "/dev/ttyACM0"}}));
}

// Situations where even the superuser cannot write the file.
TEST_F(ConfiguracaoArquivo, UnwritableFileIsReportedWithItsFullName) {
    const QString semPasta = t.file("nao-existe");
    EXPECT_EQ(erroAoGravar(semPasta), "Unable to write to " + (semPasta + "/MORVANE.INI").toStdString());

    ASSERT_TRUE(QDir(t.path()).mkdir("MORVANE.INI")); // the name is taken by a folder
    EXPECT_EQ(erroAoLer(), "");                       // not a file: nothing to read
    EXPECT_EQ(Em(config), NovaJanela);
    EXPECT_EQ(erroAoGravar(t.path()), "Unable to write to " + t.file("MORVANE.INI").toStdString());
    EXPECT_EQ(t.names(), QStringList({"MORVANE.INI"})); // no temporary file left behind
}

TEST_F(ConfiguracaoArquivo, ReadOnlyFolderIsReportedAndTheFileKept) {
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
        lerConfiguracao(pasta, config);
        EXPECT_EQ(config.porta, 1);
    }
    QFile f(pasta + "/MORVANE.INI");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == antes);
    f.close();
    ::umount2(caminho.constData(), MNT_DETACH);
    if (!somenteLeitura) GTEST_SKIP() << "cannot make the file system read-only here";
}

} // namespace

// The central's section is the office's, written by hand: a save leaves it byte for byte, and the
// window reads it as the command line does.
TEST_F(ConfiguracaoArquivo, SaveKeepsTheCentralSectionAsItIs) {
    const QByteArray central =
        "[CENTRAL]\r\n; a central da empresa\r\nFILIAL=\"Centro Sul\"\r\n"
        "CONEXAO=host=central.empresa dbname=morvane user=centro sslmode=verify-full\r\n";
    t.put("MORVANE.INI", "[CONFIG]\r\nPORTA=2\r\n" + central + "[PORTAS]\r\nCOM2=/dev/ttyUSB0\r\n");
    config = De({1, 0, 1, 1, 2, 10, 4, 3, 2});
    EXPECT_EQ(erroAoGravar(t.path()), "");
    EXPECT_TRUE(t.get("MORVANE.INI").contains(central)) << t.get("MORVANE.INI").toStdString();
    const morvane::central::ConfiguracaoCentral lida = lerCentral(t.path());
    EXPECT_EQ(lida.filial, "Centro Sul");
    EXPECT_EQ(lida.conexao, "host=central.empresa dbname=morvane user=centro sslmode=verify-full");
    EXPECT_EQ(lida.servico, "");
    const auto daLinhaDeComando = morvane::central::LeConfiguracaoCentral(t.path().toStdString());
    EXPECT_EQ(daLinhaDeComando.filial, lida.filial);
    EXPECT_EQ(daLinhaDeComando.conexao, lida.conexao);
    EXPECT_FALSE(lerCentral(QDir::tempPath() + "/nao-existe-morvane").configurada());
}
