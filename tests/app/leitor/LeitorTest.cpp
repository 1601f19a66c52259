// The reader on a serial cable: its characters reach the band field, a complete band moves on
// to the Next button, the link shows in the status line, and the port opens, fails and closes
// with the window.
#include <QAbstractSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTabBar>
#include <QTabWidget>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

#include "JanelaComLeitor.h"
#include "cadastro/BandaImpressa.h"
#include "cmc7/CMC7Lib.h"
#include "cmc7/LinhaSuperior.h"
#include "data/Dataset.h"
#include "tests/support/FluxoLongo.h"

using namespace leitor;
using morvane::data::Dataset;

namespace {

const QString Digitos = QStringLiteral("001234510180001235500000123455");
// The band up to its 30th digit: what the field holds when the focus moves on.
const QString BandaAteODigito30 = BandaValida.left(BandaValida.size() - 1);
const QString Configurado = QStringLiteral("LEITOR CONFIGURADO !\n\nConfiguração salva em Morvane.INI");

// Another valid band: the cheque number changed, its check digits searched for.
QString OutraBandaValida() {
    QString banda = QStringLiteral("<00123451<0180009876>500000123455:");
    const int posicoes[] = {8, 19, 32}; // the three check digits, in the text
    for (int n = 0; n < 1000; ++n) {
        banda[posicoes[0]] = QChar(u'0' + n / 100);
        banda[posicoes[1]] = QChar(u'0' + n / 10 % 10);
        banda[posicoes[2]] = QChar(u'0' + n % 10);
        if (morvane::ValidaCMC7(banda.toStdString())) return banda;
    }
    return {};
}

} // namespace

class LeitorTest : public JanelaComLeitor {
protected:
    void SetUp() override {
        JanelaComLeitor::SetUp();
        MORVANE_COM_CABO();
    }

    // Starts the window with the options; every time the Next button takes the focus, the band
    // field's text at that moment is kept.
    TfCaptura& AbrirCom(const Opcoes& o) {
        EscreverIni(o);
        TfCaptura& j = Abrir();
        QObject::connect(qApp, &QApplication::focusChanged, &contexto_, [this](QWidget*, QWidget* novo) {
            if (novo && novo->objectName() == QLatin1String("btProximo")) bandaAoMover_ << Banda();
        });
        return j;
    }

    QObject contexto_;
    QStringList bandaAoMover_;
};

namespace {

// How the reader's bytes are cut into writes, each arriving in a notice of its own.
struct Entrega {
    const char* nome;
    std::vector<int> pedacos; // sizes; what is left goes last
};

class LeitorEntrega : public LeitorTest, public ::testing::WithParamInterface<Entrega> {};

TEST_P(LeitorEntrega, BandMovesToTheNextButtonAtItsThirtiethDigit) {
    AbrirCom({});
    ASSERT_EQ(Foco(), QStringLiteral("eCMC7"));
    const QByteArray dados = (BandaValida + QStringLiteral("::")).toLatin1();
    qsizetype feito = 0;
    for (const int tamanho : GetParam().pedacos) {
        Cabo().write(dados.mid(feito, tamanho));
        feito += tamanho;
        QTest::qWait(40);
    }
    Enviar(dados.mid(feito));
    // The ":" right after the 30th digit ends that band; the next ":" begins another band, which
    // does not push out the band shown until it is complete.
    EXPECT_EQ(bandaAoMover_, QStringList{BandaAteODigito30});
    EXPECT_EQ(Banda(), BandaAteODigito30);
    EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
    EXPECT_EQ(Linha(), LinhaDaBandaValida); // the band field was left: the band was validated
    EXPECT_TRUE(caixas_.caixas.empty());
}

INSTANTIATE_TEST_SUITE_P(Reader, LeitorEntrega,
                         ::testing::Values(Entrega{"OneBurst", {}}, Entrega{"Chunks", {3, 9, 10, 7, 4}},
                                           Entrega{"CutBeforeTheLastDigit", {32}},
                                           Entrega{"CutAfterTheLastDigit", {33}}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(LeitorTest, DigitsBeyondThirtyMoveTheFocusOnlyOnce) {
    AbrirCom({});
    Enviar((Digitos + QStringLiteral("789")).toLatin1());
    EXPECT_EQ(bandaAoMover_, QStringList{Digitos});
    EXPECT_EQ(Banda(), Digitos);
    // The clerk goes elsewhere; "789" and more digits are no complete band.
    W("btSair")->setFocus();
    Enviar("12");
    EXPECT_EQ(Foco(), QStringLiteral("btSair"));
    EXPECT_EQ(bandaAoMover_.size(), 1);
}

TEST_F(LeitorTest, BandTextStopsGrowingWhereTheBandRulesStopReading) {
    AbrirCom({});
    W("btSair")->setFocus();
    const QString ruido(250, u'-');
    Enviar((ruido + BandaValida).toLatin1());
    EXPECT_EQ(Banda(), ruido + BandaValida.left(5));
    EXPECT_EQ(Foco(), QStringLiteral("btSair"));
    EXPECT_FALSE(Porta().CharReady());
}

struct Resposta {
    const char* nome;
    const char* enviado;
    int mensagens;
    const char* banda;
};

class LeitorResposta : public LeitorTest, public ::testing::WithParamInterface<Resposta> {};

TEST_P(LeitorResposta, RejectionIsRecognisedOnlyInAnEmptyField) {
    AbrirCom({});
    W("btSair")->setFocus(); // the field stays as the reader leaves it
    Enviar(GetParam().enviado);
    const std::vector<QString> esperadas(GetParam().mensagens, QStringLiteral("Cheque Rejeitado !"));
    EXPECT_EQ(Caixas(CaixaPedida::Mensagem), esperadas);
    EXPECT_TRUE(Caixas(CaixaPedida::Erro).empty());
    EXPECT_EQ(Banda(), QString::fromLatin1(GetParam().banda));
}

INSTANTIATE_TEST_SUITE_P(Reader, LeitorResposta,
                         ::testing::Values(Resposta{"Rejected", "N,", 1, ""},
                                           Resposta{"AfterOtherCharacters", "12N,", 0, "12N,"},
                                           Resposta{"LowerCase", "n,", 0, "n,"},
                                           Resposta{"TwiceInARow", "N,N,", 2, ""},
                                           Resposta{"FollowedByABand", "N,0012", 1, "0012"}),
                         [](const auto& info) { return std::string(info.param.nome); });

// A message box that keeps the event loop running while the clerk reads it, as a real one does;
// the reader goes on sending meanwhile.
class MensageiroQueEspera : public MensageiroFalso {
public:
    std::function<void()> enquantoAberta;
    void mensagem(const QString& texto) override {
        MensageiroFalso::mensagem(texto);
        if (enquantoAberta) enquantoAberta();
    }
};

TEST_F(LeitorTest, CharactersArrivingWhileTheRejectionIsShownAreDroppedWithIt) {
    AbrirCom({});
    W("btSair")->setFocus();
    MensageiroQueEspera caixa;
    const quint64 antes = Porta().TotalRecebido();
    caixa.enquantoAberta = [&] {
        Cabo().write("45");
        EsperarChegada(antes + 7); // "N,123" and "45"
    };
    // The run inside the box takes "123" and "45"; the first run, once the box is closed, finds
    // nothing left of its notice.
    Enviar("N,123");
    EXPECT_EQ(caixa.caixas.size(), 1u);
    EXPECT_EQ(caixa.caixas.at(0).tipo, CaixaPedida::Mensagem);
    EXPECT_EQ(caixa.caixas.at(0).texto, QStringLiteral("Cheque Rejeitado !"));
    EXPECT_EQ(Banda(), QString());
    EXPECT_FALSE(Porta().CharReady());
    Enviar("0012");
    EXPECT_EQ(Banda(), QStringLiteral("0012"));
}

TEST_F(LeitorTest, BandCompletedWhileTheNextButtonHasTheFocusFillsItsUpperLine) {
    AbrirCom({});
    W("btProximo")->setFocus();
    ASSERT_EQ(bandaAoMover_, QStringList{QString()});
    Enviar(BandaValida.toLatin1());
    EXPECT_EQ(bandaAoMover_.size(), 1); // its focus entry does not run again
    EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
    EXPECT_EQ(Linha(), LinhaDaBandaValida);
    EXPECT_EQ(Banda(), BandaAteODigito30);
}

TEST_F(LeitorTest, BandCompletedWhileAnotherControlHasTheFocusFillsItsOwnUpperLine) {
    AbrirCom({});
    const QString vazia = Linha();
    W("btSair")->setFocus();
    Enviar(BandaValida.toLatin1());
    EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
    EXPECT_EQ(Linha(), LinhaDaBandaValida);
    EXPECT_NE(vazia, LinhaDaBandaValida);
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), StatusBandaValida) << "the field is not empty";

    // An invalid band arriving the same way says so at once: the previous upper line goes, the
    // status tells, and the focus stays where the clerk is.
    W("eCMC7")->setFocus(); // entering empties the field
    W("btSair")->setFocus();
    QString invalida = BandaValida;
    invalida[32] = u'6';
    Enviar(invalida.toLatin1());
    EXPECT_EQ(Foco(), QStringLiteral("btSair"));
    EXPECT_EQ(Banda(), invalida.left(33));
    EXPECT_EQ(Linha(), QString(7, u' ')); // all eight fields emptied
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), QStringLiteral("Banda Magnética Inválida !"));
    EXPECT_TRUE(caixas_.caixas.empty());
}

TEST_F(LeitorTest, EachRecordedRowCarriesItsOwnUpperLine) {
    const QString outra = OutraBandaValida();
    ASSERT_FALSE(outra.isEmpty());
    AbrirCom({.gravar = SIM, .gravarDireto = SIM});
    ASSERT_EQ(Foco(), QStringLiteral("eValor"));
    Enviar(BandaValida.toLatin1());
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    // The ":" after the 30th digit came after the recording; it ended that band.
    EXPECT_EQ(Banda(), QString());
    Enviar(outra.toLatin1());
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    EXPECT_TRUE(caixas_.caixas.empty());
    Fechar();

    const morvane::LinhaSuperior linha = morvane::DerivaLinhaSuperior(
        outra.toStdString(), [](const std::string&) { return std::optional<morvane::RegraBanco>(); });
    const QStringList daOutra{outra,
                              QString::fromStdString(linha.compe),
                              QString::fromStdString(linha.banco),
                              QString::fromStdString(linha.agencia),
                              QString::fromStdString(linha.c1),
                              QString::fromStdString(linha.conta),
                              QString::fromStdString(linha.c2),
                              QString::fromStdString(linha.cheque),
                              QString::fromStdString(linha.c3)};
    const std::vector<QStringList> linhas = LinhasDoRegistro();
    ASSERT_EQ(linhas.size(), 2u);
    // Each band stored as printed, ":" included.
    EXPECT_EQ(linhas[0], QStringList{BandaValida} + LinhaDaBandaValida.split(u' '));
    EXPECT_EQ(linhas[1], daOutra);
    EXPECT_NE(linhas[1].mid(1), linhas[0].mid(1));
}

// One cheque is one row however its band came: read twice, or typed under the manual mask and
// then read. The second time the page says the cheque is recorded already.
TEST_F(LeitorTest, TheSameChequeReadTwiceOrTypedThenReadIsOneRow) {
    AbrirCom({.gravar = SIM, .gravarDireto = SIM});
    Enviar(BandaValida.toLatin1());
    ASSERT_EQ(Foco(), QStringLiteral("eValor"));
    EXPECT_FALSE(W<QLabel>("lblRegistrado")->isVisible());
    Enviar(BandaValida.toLatin1());
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    EXPECT_TRUE(W<QLabel>("lblRegistrado")->isVisible());
    EXPECT_TRUE(W<QLabel>("lblRegistrado")->text().startsWith(QStringLiteral("Cheque já registrado")));

    // Typed by hand, under the mask's other separators, then read again.
    const QString outra = OutraBandaValida();
    Escolher("cbLeitor", NAO);
    W("eCMC7")->setFocus();
    QTest::keyClicks(W("eCMC7"), QString(outra).remove(QRegularExpression(QStringLiteral("[^0-9]"))));
    QTest::keyClick(W("eCMC7"), Qt::Key_Return);
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    Escolher("cbLeitor", SIM);
    Enviar(outra.toLatin1());
    EXPECT_TRUE(W<QLabel>("lblRegistrado")->isVisible());
    EXPECT_TRUE(caixas_.caixas.empty());
    Fechar();
    const std::vector<QStringList> linhas = LinhasDoRegistro();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].at(0), BandaValida);
    EXPECT_EQ(linhas[1].at(0), outra);
}

// A band read while the clerk types the cheque's data waits for it: the issuer is finished, Enter
// records the cheque with it, and nothing typed lands in the next cheque. A band read meanwhile
// waits its turn.
TEST_F(LeitorTest, ABandReadWhileTheClerkTypesWaitsUntilTheFieldsAreLeft) {
    const QString outra = OutraBandaValida();
    AbrirCom({.gravar = SIM, .gravarDireto = SIM});
    QTest::keyClicks(W("eValor"), QStringLiteral("12,5"));
    QTest::keyClick(W("eValor"), Qt::Key_Return);
    QTest::keyClick(W("eDeposito"), Qt::Key_Return);
    ASSERT_EQ(Foco(), QStringLiteral("edEmitente"));
    QTest::keyClicks(W("edEmitente"), QStringLiteral("Jo"));
    Enviar(BandaValida.toLatin1());
    EXPECT_EQ(Foco(), QStringLiteral("edEmitente"));
    EXPECT_EQ(Banda(), BandaAteODigito30);
    EXPECT_EQ(Linha(), LinhaDaBandaValida);
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), QStringLiteral("Banda lida: tecle Enter"));
    Enviar(outra.toLatin1()); // the next cheque, read too early
    EXPECT_EQ(Banda(), BandaAteODigito30);
    QTest::keyClicks(W("edEmitente"), QStringLiteral("ao Silva"));
    QTest::keyClick(W("edEmitente"), Qt::Key_Return);
    // The first is recorded; the second comes up as the next cheque, on the same data until the
    // clerk changes them, and is recorded at once since nothing was typed for it.
    (void)QTest::qWaitFor([&] { return LinhasDoRegistro().size() == 2; }, 5000);
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    EXPECT_TRUE(caixas_.caixas.empty());
    Fechar();
    const std::vector<QStringList> linhas = LinhasDoRegistro();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].at(0), BandaValida);
    EXPECT_EQ(linhas[1].at(0), outra);
}

TEST_F(LeitorTest, ManualMaskDropsReceivedCharactersButTheTypedBandMovesOn) {
    TfCaptura& j = AbrirCom({.leitor = NAO});
    // The port opened at start-up before the reader option was applied, and stays open.
    EXPECT_TRUE(Porta().Open());
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Não utiliza Leitor, digitação manual."));
    ASSERT_EQ(Foco(), QStringLiteral("eCMC7"));
    Enviar("N,0123");
    EXPECT_EQ(Banda(), TfCaptura::TextoBandaVazia);
    EXPECT_TRUE(caixas_.caixas.empty());
    EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));

    // Once the clerk has typed all 30 digits, any received character moves on.
    const QString digitada = QStringLiteral("<00123451>0180001235<500000123455:");
    QTest::keyClicks(W("eCMC7"), Digitos);
    ASSERT_EQ(Banda(), digitada);
    EXPECT_EQ(Foco(), QStringLiteral("eCMC7"));
    Enviar("x");
    EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
    EXPECT_EQ(Banda(), digitada);
    EXPECT_EQ(Linha(), LinhaDaBandaValida);
}

TEST_F(LeitorTest, StatusLineShowsTheLinkAsOpened) {
    TfCaptura& j = AbrirCom({});
    EXPECT_TRUE(Porta().Open());
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Com1,2400,Ímpar,7,1"));
    EXPECT_EQ(Porta().ComNumber(), 1);
    EXPECT_EQ(Porta().Baud(), 2400);
    EXPECT_EQ(Porta().Parity(), morvane::Comm::pOdd);
    EXPECT_EQ(Porta().DataBits(), 7);
    EXPECT_EQ(Porta().StopBits(), 1);
    EXPECT_FALSE(W("pnlConf")->isHidden());
    // The choice of another port without saving leaves the open port as it is.
    Escolher("cbPorta", 5);
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Com1,2400,Ímpar,7,1"));
    EXPECT_EQ(Porta().ComNumber(), 1);
    // "Teclado" hides the line settings; the open port goes on feeding the band field.
    Escolher("cbPorta", 0);
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Ligado ao Teclado"));
    EXPECT_TRUE(W("pnlConf")->isHidden());
    W("btSair")->setFocus();
    Enviar("12");
    EXPECT_EQ(Banda(), QStringLiteral("12"));
}

TEST_F(LeitorTest, SavedLineSettingsReachThePort) {
    TfCaptura& j = AbrirCom({.porta = 0});
    EXPECT_FALSE(Porta().Open());
    W<QTabWidget>("PageControl1")->setCurrentWidget(W("tbsLeitor"));
    const struct {
        int velocidade, paridade, dataBits, stopBits;
        qint32 baud;
        morvane::Comm::TParity parity;
        int bits;
        double stop;
        const char* status;
    } casos[] = {
        {6, 0, 3, 0, 9600, morvane::Comm::pEven, 8, 1, "Com1,9600,Par,8,1"},
        {0, 1, 0, 1, 150, morvane::Comm::pMark, 5, 1.5, "Com1,150,Marca,5,1.5"},
        {10, 2, 1, 2, 115200, morvane::Comm::pNone, 6, 2, "Com1,115200,Nenhuma,6,2"},
        {4, 3, 2, 1, 2400, morvane::Comm::pOdd, 7, 1.5, "Com1,2400,Ímpar,7,1.5"},
        {3, 4, 3, 2, 1200, morvane::Comm::pSpace, 8, 2, "Com1,1200,Espaço,8,2"},
    };
    for (const auto& c : casos) {
        W<QComboBox>("cbPorta")->setCurrentIndex(1);
        W<QComboBox>("cbVelocidade")->setCurrentIndex(c.velocidade);
        W<QComboBox>("cbParidade")->setCurrentIndex(c.paridade);
        W<QComboBox>("cbDataBits")->setCurrentIndex(c.dataBits);
        W<QComboBox>("cbStopBits")->setCurrentIndex(c.stopBits);
        caixas_.caixas.clear();
        QTest::mouseClick(W("btConfigurar"), Qt::LeftButton);
        EXPECT_EQ(Caixas(CaixaPedida::Mensagem), std::vector<QString>{Configurado}) << c.status;
        EXPECT_TRUE(Caixas(CaixaPedida::Erro).empty()) << c.status;
        EXPECT_TRUE(Porta().Open()) << c.status;
        EXPECT_EQ(Porta().ComNumber(), 1);
        EXPECT_EQ(Porta().Baud(), c.baud) << c.status;
        EXPECT_EQ(Porta().Parity(), c.parity) << c.status;
        EXPECT_EQ(Porta().DataBits(), c.bits) << c.status;
        EXPECT_EQ(Porta().StopBits(), c.stop) << c.status;
        EXPECT_EQ(j.TextoPainel(1), QString::fromUtf8(c.status));
    }
    // Every save closed and reopened the port; the last one still carries the reader.
    W<QTabWidget>("PageControl1")->setCurrentWidget(W("tbsCapturar"));
    W("btSair")->setFocus();
    Enviar("N,");
    EXPECT_EQ(Caixas(CaixaPedida::Mensagem).back(), QStringLiteral("Cheque Rejeitado !"));
}

TEST_F(LeitorTest, LineSettingThatDoesNotConvertStopsTheSaveWithThePortClosed) {
    TfCaptura& j = AbrirCom({});
    ASSERT_TRUE(Porta().Open());
    const QString antes = LerIni();
    W<QComboBox>("cbVelocidade")->setCurrentIndex(6);
    W<QComboBox>("cbParidade")->setCurrentIndex(-1); // no item chosen
    QTest::mouseClick(W("btConfigurar"), Qt::LeftButton);
    EXPECT_EQ(Caixas(CaixaPedida::Erro),
              std::vector<QString>{QStringLiteral("'' is not a valid integer value.")});
    EXPECT_TRUE(Caixas(CaixaPedida::Mensagem).empty());
    EXPECT_FALSE(Porta().Open());
    EXPECT_EQ(Porta().Baud(), 9600);                  // the step before it is done
    EXPECT_EQ(Porta().Parity(), morvane::Comm::pOdd); // it and the later ones are not
    EXPECT_EQ(LerIni(), antes);                       // nothing saved
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Com1,2400,Ímpar,7,1"));
}

TEST_F(LeitorTest, PortWithoutADeviceIsReportedAtStartUpAndLeftClosed) {
    EscreverIni(QStringLiteral("[CONFIG]\nPORTA=3\n[PORTAS]\nCOM3=%1/nada\n").arg(Pasta()));
    TfCaptura& j = Abrir();
    EXPECT_EQ(Caixas(CaixaPedida::Erro),
              std::vector<QString>{QStringLiteral("ie_BadId - Specified comport doesn't exist (porta Com3, "
                                                  "dispositivo %1/nada, seção [PORTAS] de %2)")
                                       .arg(Pasta(), ArquivoIni())});
    EXPECT_FALSE(Porta().Open());
    EXPECT_EQ(Porta().ComNumber(), 3);
    EXPECT_FALSE(W("pnlConf")->isHidden());
    // The rest of start-up is done, the port is not tried again: the status line says it did not
    // open and the due date ("NÃO" when the key is missing) is applied.
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Porta Com3 não abriu"));
    EXPECT_FALSE(W("eDeposito")->isEnabled());
}

TEST_F(LeitorTest, PortWithoutADeviceStopsTheSaveAfterTheFileIsWritten) {
    EscreverIni(QStringLiteral("[PORTAS]\nCOM3=%1/nada\n").arg(Pasta()));
    TfCaptura& j = Abrir();
    ASSERT_EQ(j.TextoPainel(1), QStringLiteral("Ligado ao Teclado"));
    W<QComboBox>("cbPorta")->setCurrentIndex(3);
    W<QComboBox>("cbGravar")->setCurrentIndex(NAO);
    QTest::mouseClick(W("btConfigurar"), Qt::LeftButton);
    EXPECT_EQ(Caixas(CaixaPedida::Erro),
              std::vector<QString>{QStringLiteral("ie_BadId - Specified comport doesn't exist (porta Com3, "
                                                  "dispositivo %1/nada, seção [PORTAS] de %2)")
                                       .arg(Pasta(), ArquivoIni())});
    EXPECT_TRUE(Caixas(CaixaPedida::Mensagem).empty());
    EXPECT_FALSE(Porta().Open());
    EXPECT_FALSE(W("pnlConf")->isHidden());
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Ligado ao Teclado"));
    EXPECT_TRUE(LerIni().contains(QStringLiteral("PORTA=3\n")));
    // The options after the port were not applied.
    EXPECT_FALSE(W("grpValor")->isHidden());
}

TEST_F(LeitorTest, PortHeldByAnotherProgramIsReportedAsOpen) {
    QSerialPort outro;
    outro.setPortName(QFileInfo(Cabo().a()).canonicalFilePath());
    ASSERT_TRUE(outro.open(QIODevice::ReadWrite));
    TfCaptura& j = AbrirCom({});
    EXPECT_EQ(
        Caixas(CaixaPedida::Erro),
        std::vector<QString>{QStringLiteral("ie_Open - device already open (porta Com1, dispositivo %1, "
                                            "seção [PORTAS] de %2)")
                                 .arg(Cabo().a(), ArquivoIni())});
    EXPECT_FALSE(Porta().Open());
    outro.close();
    // Freed, the clerk's choice of the port opens it.
    Escolher("cbPorta", 1);
    EXPECT_TRUE(Porta().Open());
    EXPECT_EQ(j.TextoPainel(1), QStringLiteral("Com1,2400,Ímpar,7,1"));
}

TEST_F(LeitorTest, ClosingTheWindowClosesThePort) {
    TfCaptura& j = AbrirCom({});
    ASSERT_TRUE(Porta().Open());
    EXPECT_TRUE(j.close());
    EXPECT_FALSE(Porta().Open());
    // Another program may take the device now.
    QSerialPort outro;
    outro.setPortName(QFileInfo(Cabo().a()).canonicalFilePath());
    EXPECT_TRUE(outro.open(QIODevice::ReadWrite));
}

// A band read while another page is shown is the validation page's: shown there, validated and
// moved on at once, never left unchecked for the Next button to record with another band's
// upper line.
TEST_F(LeitorTest, BandReadWhileAnotherPageIsShownIsTakenOnTheValidationPage) {
    AbrirCom({});
    QTabWidget* paginas = W<QTabWidget>("PageControl1");
    for (const char* pagina : {"tbsLeitor", "tbsCheques"}) {
        SCOPED_TRACE(pagina);
        // The clerk reaches the other page through the tabs, so the band field is never entered.
        paginas->tabBar()->setFocus();
        paginas->setCurrentWidget(W(pagina));
        bandaAoMover_.clear();
        Enviar((BandaValida + QStringLiteral("7")).toLatin1());
        EXPECT_TRUE(caixas_.caixas.empty());
        EXPECT_EQ(paginas->currentWidget(), W("tbsCapturar"));
        EXPECT_EQ(bandaAoMover_, QStringList{BandaAteODigito30});
        EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
        EXPECT_EQ(Linha(), LinhaDaBandaValida);
        EXPECT_FALSE(Porta().CharReady());
        W("eCMC7")->setFocus(); // the clerk starts again: the "7" begun goes with the field
    }
}

// With recording on, such a band would go in with the value and issuer of the cheque before, which
// the clerk did not see: it waits on the Next button until the clerk has checked them. Enter records
// it as shown; going back into the fields to correct them, Enter through them records it with the
// corrections.
TEST_F(LeitorTest, BandReadWhileAnotherPageIsShownWaitsForTheClerkToCheckItsData) {
    const QString outra = OutraBandaValida();
    AbrirCom({.gravar = SIM, .gravarDireto = SIM});
    QTest::keyClicks(W("eValor"), QStringLiteral("50"));
    QTest::keyClick(W("eValor"), Qt::Key_Return);
    QTest::keyClick(W("eDeposito"), Qt::Key_Return);
    QTest::keyClicks(W("edEmitente"), QStringLiteral("Ana"));
    QTest::keyClick(W("edEmitente"), Qt::Key_Return);
    Enviar(BandaValida.toLatin1()); // on the validation page: recorded at once, as ever
    ASSERT_EQ(Janela().TabelaCheques().recordCount(), 1u);
    ASSERT_EQ(Foco(), QStringLiteral("eValor"));

    QTabWidget* paginas = W<QTabWidget>("PageControl1");
    const struct {
        const char* pagina;
        QString banda;
        bool corrige; // the clerk types another value and issuer before recording
        const char* valor;
        const char* emitente;
    } casos[] = {{"tbsCheques", outra, true, "7.25", "Bia"},
                 {"tbsLeitor", BandaValida, false, "7.25", "Bia"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pagina);
        const uint32_t linhas = Janela().TabelaCheques().recordCount();
        paginas->tabBar()->setFocus();
        paginas->setCurrentWidget(W(c.pagina));
        Enviar(c.banda.toLatin1());
        EXPECT_EQ(paginas->currentWidget(), W("tbsCapturar"));
        EXPECT_EQ(Banda(), c.banda.left(c.banda.size() - 1));
        QLabel* status = W<QLabel>("lblStatus");
        EXPECT_EQ(status->text(), QStringLiteral("Banda lida: confira valor e emitente e tecle Enter"));
        EXPECT_LE(status->heightForWidth(status->width()), status->height()) << "the whole text in sight";
        EXPECT_EQ(Foco(), QStringLiteral("btProximo"));
        EXPECT_FALSE(Linha().trimmed().isEmpty());
        EXPECT_EQ(Janela().TabelaCheques().recordCount(), linhas) << "nothing recorded yet";
        if (c.corrige) {
            W("eValor")->setFocus();
            W<QAbstractSpinBox>("eValor")->selectAll();
            QTest::keyClicks(W("eValor"), QStringLiteral("7,25"));
            QTest::keyClick(W("eValor"), Qt::Key_Return);
            QTest::keyClick(W("eDeposito"), Qt::Key_Return);
            W<QLineEdit>("edEmitente")->selectAll();
            QTest::keyClicks(W("edEmitente"), QStringLiteral("Bia"));
            QTest::keyClick(W("edEmitente"), Qt::Key_Return);
        } else {
            Enter();
        }
        EXPECT_EQ(Banda(), QString()) << "recorded";
        EXPECT_EQ(Foco(), QStringLiteral("eValor"));
        EXPECT_TRUE(caixas_.caixas.empty());
        Dataset& tb = Janela().TabelaCheques();
        ASSERT_TRUE(morvane::cadastro::LocalizaCheque(tb, c.banda.toStdString()));
        EXPECT_EQ(tb.fieldByName("VALOR").asString(), c.valor);
        EXPECT_EQ(tb.fieldByName("EMITENTE").asString(), c.emitente);
    }
    EXPECT_EQ(Janela().TabelaCheques().recordCount(), 2u);
}

TEST_F(LeitorTest, DeviceOfEachPortIsShownBesideTheList) {
    AbrirCom({.porta = 0});
    QComboBox* portas = W<QComboBox>("cbPorta");
    QLabel* dispositivo = W<QLabel>("lblDispositivo");
    EXPECT_EQ(dispositivo->parentWidget(), W("grpLigado"));
    EXPECT_EQ(dispositivo->text(), QString());
    EXPECT_EQ(portas->itemData(1, Qt::ToolTipRole).toString(), Cabo().a());
    EXPECT_EQ(portas->itemData(3, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS2"));
    Escolher("cbPorta", 1);
    EXPECT_EQ(dispositivo->text(), Cabo().a());
    Escolher("cbPorta", 9);
    EXPECT_EQ(dispositivo->text(), QStringLiteral("/dev/ttyS8"));
    QStringList textos;
    for (int i = 0; i < portas->count(); ++i)
        textos << portas->itemText(i);
    EXPECT_EQ(textos, (QStringList{"Teclado", "Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8",
                                   "Com9"}));
}

// Line noise for a long while (a reader at the wrong speed): the window keeps up, its memory
// stays flat, and the next good band read is recorded.
TEST_F(LeitorTest, SoakOfRandomBytesLeavesTheWindowWorking) {
    constexpr qsizetype Total = 1 << 20;
    const QByteArray dados = BytesAleatorios(Total, 20240611);
    AbrirCom({.gravar = SIM, .gravarDireto = SIM});
    const long antes = PaginasResidentes();

    // A writer of its own that never blocks, so a window that falls behind fails the test
    // instead of holding it.
    const int fd = ::open(QFile::encodeName(Cabo().b()).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::atomic<bool> escrito = false;
    std::atomic<bool> parar = false;
    std::thread escritor([&] {
        const qsizetype feito = EnviarCompassado(dados, parar, [fd](const char* bytes, qsizetype tamanho) {
            return qsizetype(::write(fd, bytes, tamanho));
        });
        escrito = feito == Total;
    });
    // While the noise goes on, the window still handles its other events; all of it is taken in
    // far less time than the limit here.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int atendidos = 0;
    while (!escrito && std::chrono::steady_clock::now() < limite) {
        bool atendido = false;
        QMetaObject::invokeMethod(
            &contexto_, [&] { atendido = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&] { return atendido; }, 5000)) break;
        ++atendidos;
        QTest::qWait(20);
    }
    parar = true;
    escritor.join();
    ::close(fd);
    ASSERT_TRUE(escrito) << "the window did not keep up with the reader";
    EXPECT_GT(atendidos, 0);
    EsperarSilencio();
    EXPECT_FALSE(Porta().CharReady());
    EXPECT_TRUE(Porta().Open());
    const long depois = PaginasResidentes();
    ASSERT_GT(antes, 0);
    EXPECT_TRUE(CresceramMenosDeUmMiB(antes, depois));
    for (const QString& erro : Caixas(CaixaPedida::Erro))
        ADD_FAILURE() << erro.toStdString();

    // The clerk starts the band again; the next band read is recorded.
    W("eCMC7")->setFocus();
    ASSERT_EQ(Banda(), QString());
    Enviar(BandaValida.toLatin1());
    EXPECT_EQ(Foco(), QStringLiteral("eValor"));
    Fechar();
    const std::vector<QStringList> linhas = LinhasDoRegistro();
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.back(), QStringList{BandaValida} + LinhaDaBandaValida.split(u' '));
}

} // namespace
