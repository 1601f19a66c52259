// Start-up that meets a reader that is not there, or a value in MORVANE.INI that is no number: the
// clerk is told once, in one box that names the device or the key and the file, and the rest of
// start-up is done all the same. Only the port stays closed.
#include <QFile>
#include <QPushButton>

#include <cerrno>

#include "JanelaComLeitor.h"
#include "cadastro/Tables.h"
#include "data/Dataset.h"

namespace {

// The upper line of BandaValida with the rule of bank 001 below applied to its account.
const QString LinhaCorrigida = QStringLiteral("018 001 2345 8 7700012345 3 000123 6");

struct Falha {
    const char* nome;
    const char* config; // the keys of section CONFIG
    const char* com1;   // the device of port 1
    bool gravar;        // what GRAVAR holds
    // "{ini}" stands for the configuration file's full name, "{sistema}" for the system's words
    // for a device that is no terminal.
    const char* erro;
    const char* status;
};

void PrintTo(const Falha& falha, std::ostream* saida) {
    *saida << falha.nome;
}

class InicioComFalha : public JanelaComLeitor, public ::testing::WithParamInterface<Falha> {
protected:
    // A bank-rules row in Bancos.dbf before the window starts.
    void GravarRegra(const char* banco, const char* razao, const char* dv) {
        namespace b = morvane::cadastro::bancos;
        auto tb = morvane::cadastro::makeBancosTable();
        tb->setFilePath(QFile::encodeName(Pasta()).toStdString() + "/");
        tb->open();
        tb->insert();
        tb->fieldByName(b::BANCO).setAsString(banco);
        tb->fieldByName(b::RAZAO).setAsString(razao);
        tb->fieldByName(b::DV).setAsString(dv);
        tb->post();
        tb->close();
    }
};

TEST_P(InicioComFalha, ErrorIsToldOnceAndTheRestOfStartUpIsDone) {
    const Falha& c = GetParam();
    GravarRegra("001", "77", "N");
    EscreverIni(QStringLiteral("[CONFIG]\n%1[PORTAS]\nCOM1=%2\n")
                    .arg(QString::fromLatin1(c.config).arg(c.gravar ? 0 : 1), QString::fromLatin1(c.com1)));
    TfCaptura& j = Abrir();

    const QString erro = QString::fromUtf8(c.erro)
                             .replace(QLatin1String("{ini}"), ArquivoIni())
                             .replace(QLatin1String("{sistema}"), qt_error_string(ENOTTY));
    ASSERT_EQ(caixas_.caixas.size(), 1u);
    EXPECT_EQ(caixas_.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(caixas_.caixas[0].texto, erro);
    EXPECT_FALSE(Porta().Open());
    EXPECT_EQ(j.TextoPainel(1), QString::fromUtf8(c.status));

    // The steps after the failure: the due date ("NÃO"), the recording choice, the bank rules.
    EXPECT_FALSE(W("eDeposito")->isEnabled());
    EXPECT_TRUE(j.TabelaBancos().active());
    EXPECT_EQ(j.TabelaCheques().active(), c.gravar);
    EXPECT_EQ(W("grpValor")->isHidden(), !c.gravar);
    EXPECT_EQ(W<QPushButton>("btProximo")->text(),
              c.gravar ? QStringLiteral("Gravar") : QStringLiteral("&Próximo"));

    // A band of the bank with a rule shows the corrected account and, with recording on, is
    // recorded at once on reaching the button.
    W("eCMC7")->setFocus();
    Digitar(BandaValida);
    Enter();
    EXPECT_EQ(Linha(), LinhaCorrigida);
    EXPECT_TRUE(W<QLineEdit>("eCMC7")->text().isEmpty()) << "passed on to the next cheque";
    EXPECT_EQ(caixas_.caixas.size(), 1u);
    Fechar();
    if (c.gravar) {
        EXPECT_EQ(LinhasDoRegistro(),
                  std::vector<QStringList>{QStringList{BandaValida} + LinhaCorrigida.split(u' ')});
    } else {
        EXPECT_FALSE(QFile::exists(Pasta() + QStringLiteral("/Cheques.dbf")));
    }
}

// GRAVAR takes its value from the case (%1 in the text); recording without confirmation is on.
constexpr const char* ComPorta = "LEITOR=0\nDIGITARVENCTO=1\nGRAVAR=%1\nGRAVARDIRETO=0\nPORTA=1\n";
constexpr const char* LeitorInvalido = "LEITOR=abc\nDIGITARVENCTO=1\nGRAVAR=%1\nGRAVARDIRETO=0\nPORTA=0\n";
constexpr const char* SemDispositivo = "ie_BadId - Specified comport doesn't exist (porta Com1, dispositivo "
                                       "/dev/does-not-exist, seção [PORTAS] de {ini})";
constexpr const char* NaoETerminal = "{sistema} (porta Com1, dispositivo /dev/null, seção [PORTAS] de {ini})";
constexpr const char* NaoENumero =
    "'abc' is not a valid integer value (chave LEITOR, seção [CONFIG] de {ini})";

INSTANTIATE_TEST_SUITE_P(Inicio, InicioComFalha,
                         ::testing::Values(Falha{"ReaderUnplugged", ComPorta, "/dev/does-not-exist", true,
                                                 SemDispositivo, "Porta Com1 não abriu"},
                                           Falha{"ReaderUnpluggedRecordingOff", ComPorta,
                                                 "/dev/does-not-exist", false, SemDispositivo,
                                                 "Porta Com1 não abriu"},
                                           Falha{"DeviceThatIsNoSerialPort", ComPorta, "/dev/null", true,
                                                 NaoETerminal, "Porta Com1 não abriu"},
                                           Falha{"ReaderChoiceNotANumber", LeitorInvalido, "/dev/null", true,
                                                 NaoENumero, "Ligado ao Teclado"},
                                           Falha{"ReaderChoiceNotANumberRecordingOff", LeitorInvalido,
                                                 "/dev/null", false, NaoENumero, "Ligado ao Teclado"}),
                         [](const auto& info) { return std::string(info.param.nome); });

} // namespace
