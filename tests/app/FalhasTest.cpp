/*
 * Checks how errors and messages become boxes: the final period added to a text, the guard that
 * turns exceptions into boxes, and the messenger that shows them. Most tests put a fake messenger
 * in place for as long as it lives and read the boxes it recorded. The last one opens the real
 * box, so it needs a running QApplication and closes the box from a timer.
 */
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

#include "tests/support/MensageiroFalso.h"
#include "tests/support/QtGTest.h"

namespace {

TEST(Falhas, PeriodIsAppendedWhenTheLastCharacterComesAfterThePeriod) {
    // The last character decides by its code: "9" (0x39) is above "." (0x2E) and gets a period,
    // while "," (0x2C) and "-" (0x2D) are below and do not. An empty text stays empty.
    const struct {
        const char* mensagem;
        const char* caixa;
    } casos[] = {
        {"", ""},
        {"Arquivo em uso", "Arquivo em uso."},
        {"Valor 9", "Valor 9."},
        {"Pasta sem permissão: /dados/", "Pasta sem permissão: /dados/."}, // "/" comes after "."
        {"Nome inválido: Ação", "Nome inválido: Ação."},
        {"Banco Itaú", "Banco Itaú."},
        {"Cheque Rejeitado !", "Cheque Rejeitado !"},
        {"Já terminou.", "Já terminou."},
        {"Valores: 1, 2,", "Valores: 1, 2,"},
        {"Termina em blank ", "Termina em blank "},
        {"Linha -", "Linha -"},
        {"Aspas \"", "Aspas \""},
        {"Fora do plano básico \xF0\x9F\x98\x80", "Fora do plano básico \xF0\x9F\x98\x80."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(morvane::TextoDoErro(QString::fromUtf8(c.mensagem)), QString::fromUtf8(c.caixa))
            << c.mensagem;
}

TEST(Falhas, GuardShowsErrorsSwallowsSilentAbortsAndReportsWhetherTheBodyEnded) {
    MensageiroFalso falso;
    int depois = 0;
    EXPECT_TRUE(morvane::Protegido([&] { ++depois; }));
    EXPECT_FALSE(morvane::Protegido([&] {
        throw morvane::Error("Tabela de cheques em uso");
        ++depois;
    }));
    EXPECT_FALSE(morvane::Protegido([] { throw morvane::SilentAbort(); }));
    EXPECT_FALSE(morvane::Protegido([] { throw std::out_of_range("índice fora da lista"); }));
    // Still 1: the first body ran to its end, and the throw left the second before its increment.
    EXPECT_EQ(depois, 1);
    // Four bodies ran but two boxes came: the one that ended well and the silent abort show
    // nothing.
    ASSERT_EQ(falso.caixas.size(), 2u);
    EXPECT_EQ(falso.caixas[0].tipo, CaixaPedida::Erro);
    EXPECT_EQ(falso.caixas[0].texto, QStringLiteral("Tabela de cheques em uso."));
    EXPECT_EQ(falso.caixas[1].texto, QStringLiteral("índice fora da lista."));
}

TEST(Falhas, RemovingTheFakeRestoresThePreviousMessenger) {
    MensageiroFalso externo;
    {
        MensageiroFalso interno;
        morvane::Mensagens().mensagem(QStringLiteral("dentro"));
        EXPECT_EQ(interno.caixas.size(), 1u);
    }
    morvane::Mensagens().informacao(QStringLiteral("fora"));
    // A single box here also shows that "dentro" went to the inner fake alone and was not passed
    // on to the outer one.
    ASSERT_EQ(externo.caixas.size(), 1u);
    EXPECT_EQ(externo.caixas[0].tipo, CaixaPedida::Informacao);
}

} // namespace

// The plain box of a short message ("Cheque Rejeitado !") is wide enough for the window manager to
// show its caption "Morvane" beside the title bar's buttons, not "Mo… ne".
TEST(Falhas, AShortMessagesBoxIsWideEnoughForItsCaption) {
    int largura = 0;
    QString titulo;
    QTimer olhar; // until the box is up, then it is measured and closed
    olhar.setInterval(10);
    QObject::connect(&olhar, &QTimer::timeout, [&] {
        QWidget* caixa = QApplication::activeModalWidget();
        // The timer may fire before the box is on screen, when its width is not yet settled; it
        // then tries again at the next tick.
        if (!caixa || !caixa->isVisible()) return;
        olhar.stop();
        largura = caixa->width();
        titulo = caixa->windowTitle();
        // mensagem() blocks until the box closes, so without this the test would never get past
        // that call.
        caixa->close();
    });
    // Started before the box opens, since the ticks have to come from the box's own event loop.
    olhar.start();
    morvane::MensageiroCaixas().mensagem(QStringLiteral("Cheque Rejeitado !"));
    EXPECT_EQ(titulo, QStringLiteral("Morvane"));
    EXPECT_GE(largura, 260);
}
