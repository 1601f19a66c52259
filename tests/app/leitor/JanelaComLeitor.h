#pragma once
// The window on a fresh data folder whose MORVANE.INI the test writes, with message boxes
// recorded and, when a test asks for one, a reader on a pseudo-terminal cable that the
// configuration maps to a port number.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Captura.h"
#include "app/serial/Comm.h"
#include "tests/support/JanelaNaTela.h"
#include "tests/support/MensageiroFalso.h"
#include "tests/support/PtyPair.h"
#include "tests/support/QtGTest.h"
#include "tests/support/TextosDaJanela.h"

namespace leitor {

// The choices of the section CONFIG the reader tests start with.
struct Opcoes {
    int leitor = SIM;
    int vencto = SIM;
    int gravar = NAO;
    int gravarDireto = NAO;
    int porta = 1;
};

} // namespace leitor

class JanelaComLeitor : public JanelaNaTela {
protected:
    void SetUp() override { ASSERT_TRUE(pasta_.isValid()); }

    // The data folder of the window: the test's temporary folder unless a test names another.
    QString Pasta() const { return outraPasta_.isEmpty() ? pasta_.path() : outraPasta_; }
    void UsarPasta(const QString& pasta) { outraPasta_ = pasta; }
    QString ArquivoIni() const { return Pasta() + QStringLiteral("/MORVANE.INI"); }

    // Starts the cable; false (and the test skipped) when socat is missing.
    bool ComCabo() {
        if (!PtyPair::socatAvailable()) return false;
        pty_ = std::make_unique<PtyPair>();
        return pty_->ready();
    }
    PtyPair& Cabo() { return *pty_; }

    void EscreverIni(const QString& texto) {
        QFile f(ArquivoIni());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto.toUtf8());
    }
    QString LerIni() {
        QFile f(ArquivoIni());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The options as keys of CONFIG, and port 1 wired to the cable's near end.
    void EscreverIni(const leitor::Opcoes& o) {
        EscreverIni(
            QStringLiteral("[CONFIG]\nLEITOR=%1\nDIGITARVENCTO=%2\nGRAVAR=%3\nGRAVARDIRETO=%4\nPORTA=%5\n"
                           "[PORTAS]\nCOM1=%6\n")
                .arg(o.leitor)
                .arg(o.vencto)
                .arg(o.gravar)
                .arg(o.gravarDireto)
                .arg(o.porta)
                .arg(pty_ ? pty_->a() : QString()));
    }

    TfCaptura& Abrir() { return AbrirEm(Pasta()); }
    TfCaptura& Janela() { return *janela_; }
    void Fechar() { janela_.reset(); }

    morvane::Comm& Porta() { return *W<morvane::Comm>("Comm"); }
    QString Banda() { return W<QLineEdit>("eCMC7")->displayText(); }

    // The reader sends bytes; returns once everything sent has arrived and been handled.
    void Enviar(const QByteArray& bytes) {
        const quint64 alvo = Porta().TotalRecebido() + static_cast<quint64>(bytes.size());
        pty_->write(bytes);
        EsperarChegada(alvo);
    }
    // Until the port has read `alvo` characters in all and noticed the window of them. A closed
    // port reads nothing: then only a quiet while can say that nothing more will come.
    void EsperarChegada(quint64 alvo) {
        if (!Porta().Open()) {
            EsperarSilencio();
            return;
        }
        if (!QTest::qWaitFor([&] { return Porta().TotalRecebido() >= alvo && !Porta().AvisoPendente(); },
                             10000))
            ADD_FAILURE() << "the port read " << Porta().TotalRecebido() << " characters of " << alvo;
        QCoreApplication::processEvents();
    }
    void EsperarSilencio(int quietoMs = 120) {
        int avisos = 0;
        QObject contexto;
        QObject::connect(&Porta(), &morvane::Comm::TriggerAvail, &contexto, [&] { ++avisos; });
        for (int i = 0; i < 100; ++i) {
            const int antes = avisos;
            QTest::qWait(quietoMs);
            if (avisos == antes) return;
        }
    }

    std::vector<QString> Caixas(CaixaPedida::Tipo tipo) const {
        std::vector<QString> textos;
        for (const CaixaPedida& c : caixas_.caixas)
            if (c.tipo == tipo) textos.push_back(c.texto);
        return textos;
    }

    // The register's rows as another program reads them: CMC7 and the eight upper-line fields.
    std::vector<QStringList> LinhasDoRegistro();

    QTemporaryDir pasta_;
    QString outraPasta_;
    MensageiroFalso caixas_;
    // Outlives the window, whose port it feeds: the fixture's TearDown closes the window first.
    std::unique_ptr<PtyPair> pty_;
};

#define MORVANE_COM_CABO()                                                                                   \
    do {                                                                                                     \
        if (!PtyPair::socatAvailable()) GTEST_SKIP() << "socat is not installed";                            \
        ASSERT_TRUE(ComCabo()) << "socat did not create the pseudo-terminals";                               \
    } while (0)
