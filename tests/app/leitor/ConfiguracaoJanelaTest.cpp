// MORVANE.INI as the window reads it at start-up and writes it with "&Salvar Configuração".
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "JanelaComLeitor.h"
#include "app/config/IniFile.h"
#include "data/Dataset.h"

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
        EXPECT_EQ(
            Caixas(CaixaPedida::Erro),
            std::vector<QString>{QStringLiteral("ie_BadId - Specified comport doesn't exist (porta Com2, "
                                                "dispositivo %1/semporta, seção [PORTAS] de %2)")
                                     .arg(Pasta(), ArquivoIni())});
        EXPECT_FALSE(Porta().Open());
        // Start-up went on after the port: the due-date choice was applied.
        EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Porta Com2 não abriu"));
        EXPECT_FALSE(W("eDeposito")->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Config, SoAPorta, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "PortOnTheCable" : "PortWithoutDevice";
});

TEST_F(ConfiguracaoJanela, ValueThatIsNoWholeNumberIsReportedAndStartUpGoesOn) {
    EscreverIni(QStringLiteral("[CONFIG]\nLEITOR=1\nDIGITARVENCTO=1\nGRAVAR=x1\nGRAVARDIRETO=1\nPORTA=0\n"));
    TfCaptura& j = Abrir();
    EXPECT_EQ(Caixas(CaixaPedida::Erro),
              std::vector<QString>{QStringLiteral("'x1' is not a valid integer value (chave GRAVAR, seção "
                                                  "[CONFIG] de %1)")
                                       .arg(ArquivoIni())});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The bad key kept its list's index; the keys before and after it took the file's values.
    EXPECT_EQ(Indices(), (std::vector<int>{NAO, NAO, SIM, NAO, 0, 4, 3, 2, 0}));
    // And all of them were applied.
    EXPECT_FALSE(Porta().Open());
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Não utiliza Leitor, digitação manual."));
    EXPECT_FALSE(W<QLineEdit>("eCMC7")->inputMask().isEmpty());
    EXPECT_FALSE(W("eDeposito")->isEnabled());
    EXPECT_FALSE(W("grpLigado")->isVisibleTo(W("tbsLeitor")));
    EXPECT_TRUE(j.TabelaCheques().active());
    EXPECT_TRUE(j.TabelaBancos().active());
}

// A file over the limit is refused: the window starts as a new one, and a save leaves the file as
// it is rather than throw away what it holds.
TEST_F(ConfiguracaoJanela, FileOverTheLimitIsRefusedAndKeptAndTheWindowStartsWithDefaults) {
    const QString conteudo = QStringLiteral("[CONFIG]\nLEITOR=1\nGRAVAR=1\n;") +
                             QString(morvane::IniFile::TamanhoMaximo, u'x') + QStringLiteral("\n");
    EscreverIni(conteudo);
    TfCaptura& j = Abrir();
    EXPECT_EQ(
        Caixas(CaixaPedida::Erro),
        std::vector<QString>{QStringLiteral("O arquivo de configuração %1 tem mais de 1 MB e não foi lido; "
                                            "valem as opções padrão.")
                                 .arg(ArquivoIni())});
    EXPECT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(Indices(), (std::vector<int>{0, 0, 0, 0, 0, 4, 3, 2, 0}));
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Ligado ao Teclado"));
    EXPECT_FALSE(W("grpValor")->isHidden());
    EXPECT_TRUE(j.TabelaCheques().active());
    EXPECT_TRUE(j.TabelaBancos().active());

    caixas_.caixas.clear();
    W<QComboBox>("cbGravar")->setCurrentIndex(NAO);
    Salvar();
    EXPECT_EQ(
        Caixas(CaixaPedida::Erro),
        std::vector<QString>{QStringLiteral("A configuração não foi salva: o arquivo %1 tem mais de 1 MB e "
                                            "não foi lido, por isso não é substituído. Apague ou corrija o "
                                            "arquivo e salve de novo.")
                                 .arg(ArquivoIni())});
    EXPECT_TRUE(Caixas(CaixaPedida::Mensagem).empty());
    EXPECT_EQ(LerIni(), conteudo);
    EXPECT_EQ(QDir(Pasta()).entryList(QDir::Files),
              (QStringList{"Bancos.dbf", "Cheques.dbf", "Cheques.mdx", "MORVANE.INI"}));
}

// A device name as long as the file allows is shown and told by its beginning: a label or a box
// lays out every character it is given.
TEST_F(ConfiguracaoJanela, AVeryLongDeviceNameIsShownByItsBeginning) {
    const QString dispositivo = QStringLiteral("/dev/") + QString(500 * 1024, u'x');
    EscreverIni(QStringLiteral("[CONFIG]\nPORTA=2\n[PORTAS]\nCOM2=%1\n").arg(dispositivo));
    Abrir();
    const QString resumido = dispositivo.left(80) + QChar(0x2026);
    EXPECT_EQ(Caixas(CaixaPedida::Erro),
              std::vector<QString>{QStringLiteral("ie_BadId - Specified comport doesn't exist (porta Com2, "
                                                  "dispositivo %1, seção [PORTAS] de %2)")
                                       .arg(resumido, ArquivoIni())});
    EXPECT_EQ(W<QLabel>("lblDispositivo")->text(), resumido);
    EXPECT_EQ(W<QComboBox>("cbPorta")->itemData(2, Qt::ToolTipRole).toString(), resumido);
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

// A list with no item chosen is saved as -1 and read back as its key's default; the lists take
// what was read while the busy cursor shows, and the normal cursor is back afterwards.
TEST_F(ConfiguracaoJanela, SavedSettingsAreReadBackUnderTheBusyCursor) {
    Abrir();
    QComboBox* paridade = W<QComboBox>("cbParidade");
    paridade->setCurrentIndex(-1);
    std::optional<Qt::CursorShape> durante;
    QObject::connect(paridade, &QComboBox::currentIndexChanged, paridade, [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        durante = cursor ? cursor->shape() : Qt::ArrowCursor;
    });
    Salvar();
    EXPECT_EQ(Caixas(CaixaPedida::Mensagem), std::vector<QString>{Configurado});
    EXPECT_TRUE(Secao(LerIni(), QStringLiteral("CONFIG")).contains(QStringLiteral("PARIDADE=-1")));
    EXPECT_EQ(paridade->currentIndex(), 3);
    EXPECT_EQ(durante, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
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
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(LerIni(), antes);
    EXPECT_FALSE(W("eDeposito")->isEnabled()); // nothing after the writing was applied
    Fechar();
}

} // namespace
