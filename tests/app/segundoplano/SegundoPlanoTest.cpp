// The reader while the clerk works in another program: every band is validated and recorded as
// it is with the window in front. Each scenario runs twice over the same cable, once with the
// window active and once behind another window, and both runs must see the same thing after
// every band; then the clerk comes back to the window, and nothing that happened behind it
// happens a second time.
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <ostream>

#include "tests/app/leitor/JanelaComLeitor.h"

using leitor::Opcoes;

namespace {

// What the clerk would find on the validation page.
struct Estado {
    QString banda;
    QString status;
    QString linha;
    QString foco; // the control the window gives the focus to when it is active
    std::vector<QString> caixas;
    bool operator==(const Estado&) const = default;
};

std::ostream& operator<<(std::ostream& s, const Estado& e) {
    s << "{banda \"" << e.banda.toStdString() << "\", status \"" << e.status.toStdString() << "\", linha \""
      << e.linha.toStdString() << "\", foco " << e.foco.toStdString() << ", caixas";
    for (const QString& c : e.caixas)
        s << " \"" << c.toStdString() << '"';
    return s << '}';
}

struct Rodada {
    std::vector<Estado> estados;
    std::vector<QStringList> registro;
};

struct Cenario {
    const char* nome;
    Opcoes opcoes;
    std::vector<QString> leituras;
    std::size_t linhasGravadas;
};

void PrintTo(const Cenario& c, std::ostream* s) {
    *s << c.nome;
}

QString Invalida() {
    QString banda = BandaValida;
    banda[32] = u'6';
    return banda;
}

} // namespace

class SegundoPlano : public JanelaComLeitor, public ::testing::WithParamInterface<Cenario> {
protected:
    void SetUp() override {
        JanelaComLeitor::SetUp();
        ASSERT_TRUE(ComCabo()) << "socat is needed for the reader's cable";
        outroPrograma_.setWindowTitle(QStringLiteral("Outro programa"));
        outroPrograma_.setGeometry(600, 450, 300, 40);
    }

    static void Ativar(QWidget* janela) {
        janela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela));
        janela->raise();
        janela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela));
    }

    Estado Observar() {
        const QWidget* foco = Janela().focusWidget();
        return {Banda(), W<QLabel>("lblStatus")->text(), Linha(),
                foco ? foco->objectName() : QStringLiteral("(nenhum)"), Caixas(CaixaPedida::Mensagem)};
    }

    Rodada Rodar(const Cenario& c, bool atras) {
        Rodada r;
        QTemporaryDir pasta;
        EXPECT_TRUE(pasta.isValid());
        UsarPasta(pasta.path());
        caixas_.caixas.clear();
        EscreverIni(c.opcoes);
        janela_ = std::make_unique<TfCaptura>(Pasta());
        Ativar(janela_.get());
        if (atras) {
            Ativar(&outroPrograma_);
            EXPECT_FALSE(Janela().isActiveWindow());
        }
        for (const QString& leitura : c.leituras) {
            Enviar(leitura.toLatin1());
            r.estados.push_back(Observar());
        }
        // The bands went in without taking the clerk away from the other program.
        if (atras) {
            EXPECT_TRUE(outroPrograma_.isActiveWindow());
        }
        Ativar(janela_.get());
        QTest::qWait(100);
        r.estados.push_back(Observar());
        outroPrograma_.hide();
        Fechar();
        r.registro = LinhasDoRegistro();
        return r;
    }

    QLineEdit outroPrograma_;
};

TEST_P(SegundoPlano, BandsBehindAnotherWindowGoAsInFront) {
    const Cenario& c = GetParam();
    const Rodada frente = Rodar(c, false);
    const Rodada atras = Rodar(c, true);
    ASSERT_EQ(frente.estados.size(), c.leituras.size() + 1);
    ASSERT_EQ(atras.estados.size(), frente.estados.size());
    for (std::size_t i = 0; i < frente.estados.size(); ++i)
        EXPECT_EQ(atras.estados[i], frente.estados[i]) << "after reading " << i + 1;
    EXPECT_EQ(frente.registro.size(), c.linhasGravadas);
    EXPECT_EQ(atras.registro, frente.registro);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, SegundoPlano,
    ::testing::Values(
        // Recorded without confirmation, the value field ready again; the same cheque read twice
        // is one row.
        Cenario{"RecordingWithoutConfirmation",
                {.gravar = SIM, .gravarDireto = SIM},
                {BandaValida, BandaValida, Invalida()},
                1},
        // A rejected cheque, an invalid band taken back into the emptied field, then a valid
        // band that waits on the Next button.
        Cenario{
            "RejectedInvalidAndValid", {.gravar = NAO}, {QStringLiteral("N,"), Invalida(), BandaValida}, 0},
        // Recording that waits for the clerk's click: the band waits on the Next button.
        Cenario{"RecordingWithConfirmation", {.gravar = SIM, .gravarDireto = NAO}, {BandaValida}, 0}),
    [](const auto& info) { return std::string(info.param.nome); });
