// MORVANE.INI as the window reads it at start-up and writes it with "&Salvar Configuração".
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

#include <sys/stat.h>
#include <unistd.h>

#include "JanelaComLeitor.h"

using namespace leitor;

namespace {

const QString Configurado = QStringLiteral("LEITOR CONFIGURADO !\n\nConfiguração salva em Morvane.INI");
const char* const Listas[] = {"cbLeitor",     "cbVencto",   "cbGravar",   "cbGravarDireto", "cbPorta",
                              "cbVelocidade", "cbParidade", "cbDataBits", "cbStopBits"};

class ConfiguracaoJanela : public JanelaComLeitor {
protected:
    std::vector<int> Indices() {
        std::vector<int> indices;
        for (const char* lista : Listas)
            indices.push_back(W<QComboBox>(lista)->currentIndex());
        return indices;
    }
    void Salvar() {
        W<QTabWidget>("PageControl1")->setCurrentWidget(W("tbsLeitor"));
        QTest::mouseClick(W("btConfigurar"), Qt::LeftButton);
    }
};

TEST_F(ConfiguracaoJanela, FirstStartWithoutTheFileKeepsTheListsAndWritesNothing) {
    TfCaptura& j = Abrir();
    EXPECT_EQ(Indices(), (std::vector<int>{0, 0, 0, 0, 0, 4, 3, 2, 0}));
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Ligado ao Teclado"));
    EXPECT_FALSE(Porta().Open());
    EXPECT_TRUE(caixas_.caixas.empty());
    Fechar();
    EXPECT_FALSE(QFileInfo::exists(ArquivoIni()));
}

// Section CONFIG with the port alone: the two keys whose missing default differs from a new
// window's become "NÃO". Port 2 names a device that is not there, or the reader's cable.
class SoAPorta : public ConfiguracaoJanela, public ::testing::WithParamInterface<bool> {};

TEST_P(SoAPorta, FileWithOnlyThePortGivesTheMissingKeysTheirDefaults) {
    const bool comCabo = GetParam();
    if (comCabo) MORVANE_COM_CABO();
    EscreverIni(QStringLiteral("[CONFIG]\nPORTA=2\n[PORTAS]\nCOM2=%1\n")
                    .arg(comCabo ? Cabo().a() : Pasta() + QStringLiteral("/semporta")));
    TfCaptura& j = Abrir();
    EXPECT_EQ(Indices(), (std::vector<int>{SIM, NAO, SIM, NAO, 2, 4, 3, 2, 0}));
    EXPECT_EQ(Porta().ComNumber(), 2);
    EXPECT_FALSE(W("pnlConf")->isHidden());
    if (comCabo) {
        EXPECT_TRUE(caixas_.caixas.empty());
        EXPECT_TRUE(Porta().Open());
        EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Com2,2400,Ímpar,7,1"));
        EXPECT_FALSE(W("eDeposito")->isEnabled());
    } else {
        EXPECT_EQ(Caixas(CaixaPedida::Erro),
                  std::vector<QString>{QStringLiteral("ie_BadId - Specified comport doesn't exist.")});
        EXPECT_FALSE(Porta().Open());
        // Start-up ended at the port: the due-date choice was never applied.
        EXPECT_EQ(j.TextoPainel(1), QString());
        EXPECT_TRUE(W("eDeposito")->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Config, SoAPorta, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "PortOnTheCable" : "PortWithoutDevice";
});

TEST_F(ConfiguracaoJanela, ValueThatIsNoWholeNumberEndsStartUpThere) {
    EscreverIni(QStringLiteral("[CONFIG]\nLEITOR=1\nDIGITARVENCTO=1\nGRAVAR=x1\nGRAVARDIRETO=1\nPORTA=1\n"));
    TfCaptura& j = Abrir();
    EXPECT_EQ(Caixas(CaixaPedida::Erro),
              std::vector<QString>{QStringLiteral("'x1' is not a valid integer value.")});
    // The lists before the key took the file's value, the others kept theirs.
    EXPECT_EQ(Indices(), (std::vector<int>{NAO, NAO, SIM, SIM, 0, 4, 3, 2, 0}));
    // Nothing after the reading was applied.
    EXPECT_FALSE(Porta().Open());
    EXPECT_EQ(j.TextoPainel(1), QString());
    EXPECT_TRUE(W<QLineEdit>("eCMC7")->inputMask().isEmpty());
    EXPECT_TRUE(W("eDeposito")->isEnabled());
    EXPECT_TRUE(W("grpLigado")->isVisibleTo(W("tbsLeitor")));
}

// The text of a section: its lines up to the next section, blank ones left out.
QStringList Secao(const QString& arquivo, const QString& nome) {
    QStringList linhas;
    bool dentro = false;
    for (const QString& linha : arquivo.split(u'\n')) {
        if (linha.startsWith(u'[')) {
            dentro = linha == u'[' + nome + u']';
            continue;
        }
        if (dentro && !linha.trimmed().isEmpty()) linhas << linha;
    }
    return linhas;
}

TEST_F(ConfiguracaoJanela, SaveWritesTheNineKeysInOrderAndLeavesTheRestOfTheFile) {
    const QString portas =
        QStringLiteral("; ligação do leitor\n[PORTAS]\nCOM1=/dev/ttyUSB0\ncom4 = /dev/ttyACM0\n\n");
    EscreverIni(portas + QStringLiteral("[CONFIG]\nPORTA=0\nGRAVAR=0\n"));
    Abrir();
    const int escolhas[] = {SIM, NAO, NAO, SIM, 0, 6, 2, 3, 1};
    for (int i = 0; i < 9; ++i)
        W<QComboBox>(Listas[i])->setCurrentIndex(escolhas[i]);
    Salvar();
    EXPECT_EQ(Caixas(CaixaPedida::Mensagem), std::vector<QString>{Configurado});
    EXPECT_TRUE(Caixas(CaixaPedida::Erro).empty());
    const QString arquivo = LerIni();
    EXPECT_TRUE(arquivo.startsWith(portas));
    EXPECT_EQ(Secao(arquivo, QStringLiteral("CONFIG")),
              (QStringList{"LEITOR=0", "DIGITARVENCTO=1", "GRAVAR=1", "GRAVARDIRETO=0", "PORTA=0",
                           "VELOCIDADE=6", "PARIDADE=2", "DATABITS=3", "STOPBITS=1"}));
    // Applied at once: the due date and the recording.
    EXPECT_FALSE(W("eDeposito")->isEnabled());
    EXPECT_TRUE(W("grpValor")->isHidden());
    EXPECT_EQ(W<QPushButton>("btProximo")->text(), QStringLiteral("&Próximo"));

    // And read back by the next start.
    Fechar();
    Abrir();
    EXPECT_EQ(Indices(), std::vector<int>(std::begin(escolhas), std::end(escolhas)));
    EXPECT_TRUE(W("grpValor")->isHidden());
    EXPECT_EQ(W<QPushButton>("btProximo")->text(), QStringLiteral("&Próximo"));
    EXPECT_EQ(LerIni(), arquivo);
}

TEST_F(ConfiguracaoJanela, SaveWithRecordingOnOpensTheRegister) {
    EscreverIni(QStringLiteral("[CONFIG]\nGRAVAR=1\n"));
    Abrir();
    ASSERT_TRUE(W("grpValor")->isHidden());
    W<QComboBox>("cbGravar")->setCurrentIndex(SIM);
    Salvar();
    EXPECT_EQ(Caixas(CaixaPedida::Mensagem), std::vector<QString>{Configurado});
    EXPECT_FALSE(W("grpValor")->isHidden());
    EXPECT_EQ(W<QPushButton>("btProximo")->text(), QStringLiteral("&Gravar"));
    EXPECT_TRUE(QFileInfo::exists(Pasta() + QStringLiteral("/Cheques.dbf")));
}

struct Inicio {
    const char* nome;
    const char* config;
    const char* status;
    int porta;
    qint32 baud;
    morvane::Comm::TParity parity;
    int dataBits;
    double stopBits;
};

class LinhaNoInicio : public ConfiguracaoJanela, public ::testing::WithParamInterface<Inicio> {};

TEST_P(LinhaNoInicio, SavedLineOpensThePortAtStartUp) {
    MORVANE_COM_CABO();
    const Inicio& c = GetParam();
    EscreverIni(QStringLiteral("[CONFIG]\n%1[PORTAS]\nCOM%2=%3\n")
                    .arg(QString::fromLatin1(c.config))
                    .arg(c.porta)
                    .arg(Cabo().a()));
    TfCaptura& j = Abrir();
    EXPECT_TRUE(caixas_.caixas.empty());
    EXPECT_TRUE(Porta().Open());
    EXPECT_EQ(Porta().ComNumber(), c.porta);
    EXPECT_EQ(Porta().Baud(), c.baud);
    EXPECT_EQ(Porta().Parity(), c.parity);
    EXPECT_EQ(Porta().DataBits(), c.dataBits);
    EXPECT_EQ(Porta().StopBits(), c.stopBits);
    EXPECT_EQ(j.TextoPainel(1), QString::fromUtf8(c.status));
}

INSTANTIATE_TEST_SUITE_P(
    Config, LinhaNoInicio,
    ::testing::Values(Inicio{"Com3NoParity", "PORTA=3\nVELOCIDADE=6\nPARIDADE=2\nDATABITS=3\nSTOPBITS=0\n",
                             "Com3,9600,Nenhuma,8,1", 3, 9600, morvane::Comm::pNone, 8, 1},
                      Inicio{"OneAndAHalfStopBits", "PORTA=1\nDATABITS=3\nSTOPBITS=1\n",
                             "Com1,2400,Ímpar,8,1.5", 1, 2400, morvane::Comm::pOdd, 8, 1.5}),
    [](const auto& info) { return std::string(info.param.nome); });

// A folder the program may not write in: a read-only file system for a privileged user (who
// may write anywhere else), a folder without write permission otherwise.
class PastaSomenteLeitura {
public:
    explicit PastaSomenteLeitura(const QString& pasta) : pasta_(pasta) {
        QDir().mkpath(pasta_);
        if (::geteuid() == 0) {
            montada_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", pasta_}) == 0;
            pronta_ = montada_;
        } else {
            pronta_ = true;
        }
    }
    bool pronta() const { return pronta_; }
    bool proteger() {
        if (montada_) return QProcess::execute("mount", {"-o", "remount,ro", pasta_}) == 0 && !gravavel();
        return ::chmod(QFile::encodeName(pasta_).constData(), 0555) == 0 && !gravavel();
    }
    ~PastaSomenteLeitura() {
        if (montada_)
            QProcess::execute("umount", {pasta_});
        else
            ::chmod(QFile::encodeName(pasta_).constData(), 0755);
    }

private:
    bool gravavel() const {
        QFile teste(pasta_ + QStringLiteral("/teste"));
        const bool ok = teste.open(QIODevice::WriteOnly);
        if (ok) teste.remove();
        return ok;
    }
    QString pasta_;
    bool montada_ = false;
    bool pronta_ = false;
};

TEST_F(ConfiguracaoJanela, FolderThatCannotBeWrittenStopsTheSave) {
    const QString pasta = pasta_.path() + QStringLiteral("/dados");
    PastaSomenteLeitura somenteLeitura(pasta);
    if (!somenteLeitura.pronta()) GTEST_SKIP() << "a read-only file system cannot be mounted here";
    UsarPasta(pasta);
    EscreverIni(QStringLiteral("[CONFIG]\nGRAVAR=1\n"));
    Abrir(); // the bank-rules table is created while the folder may still be written
    Fechar();
    if (!somenteLeitura.proteger()) GTEST_SKIP() << "the folder cannot be made read-only";
    const QString antes = LerIni();
    Abrir();
    caixas_.caixas.clear();
    ASSERT_FALSE(W("eDeposito")->isEnabled()); // "NÃO" when the key is missing
    W<QComboBox>("cbVencto")->setCurrentIndex(SIM);
    Salvar();
    EXPECT_EQ(Caixas(CaixaPedida::Erro),
              std::vector<QString>{QStringLiteral("Unable to write to %1/MORVANE.INI.").arg(pasta)});
    EXPECT_TRUE(Caixas(CaixaPedida::Mensagem).empty());
    EXPECT_EQ(LerIni(), antes);
    EXPECT_FALSE(W("eDeposito")->isEnabled()); // nothing after the writing was applied
    Fechar();
}

} // namespace
