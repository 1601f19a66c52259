#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/DrovLinkLabel.h"
#include "tests/support/QtGTest.h"
#include "tests/support/UrlRecorder.h"

namespace {

TEST(DrovLinkLabel, NewLabelIsABlueUnderlinedLinkToTheMakersSite) {
    TDrovLinkLabel rotulo;
    EXPECT_EQ(rotulo.URL(), TDrovLinkLabel::EnderecoPadrao);
    EXPECT_EQ(rotulo.text(), rotulo.URL());
    EXPECT_TRUE(rotulo.font().underline());
    EXPECT_FALSE(rotulo.font().bold());
    EXPECT_EQ(rotulo.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(rotulo.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(rotulo.focusPolicy(), Qt::NoFocus);
}

TEST(DrovLinkLabel, AssignedAddressKeepsOnlyAsciiCapitalsLowered) {
    const struct {
        QString dado, guardado;
    } casos[] = {
        {QStringLiteral("HTTP://WWW.Example.COM.BR"), QStringLiteral("http://www.example.com.br")},
        {QStringLiteral("Loja@Example.com.br"), QStringLiteral("loja@example.com.br")},
        // Accented capitals are no letters "A" to "Z": they stay as they are.
        {QStringLiteral("http://example.com.br/AÇÃO/Éter"),
         QStringLiteral("http://example.com.br/aÇÃo/Éter")},
        {QString(), QString()},
    };
    for (const auto& c : casos) {
        TDrovLinkLabel rotulo;
        rotulo.setURL(c.dado);
        EXPECT_EQ(rotulo.URL(), c.guardado) << c.dado.toStdString();
        EXPECT_EQ(rotulo.text(), c.guardado);
    }
}

TEST(DrovLinkLabel, ClickRunsTheLabelsOwnEventThenOpensTheTarget) {
    const struct {
        QString endereco, aberto;
    } casos[] = {
        {QStringLiteral("http://loja.example.com.br"), QStringLiteral("http://loja.example.com.br")},
        {QStringLiteral("vendas@example.com.br"), QStringLiteral("mailto:vendas@example.com.br")},
        // No scheme: handed on as a web address, as the desktop's shell would.
        {QStringLiteral("www.example.com.br"), QStringLiteral("http://www.example.com.br")},
    };
    for (const auto& c : casos) {
        UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("mailto")});
        TDrovLinkLabel rotulo;
        rotulo.setURL(c.endereco);
        rotulo.resize(200, 20);
        qsizetype abertosNoClique = -1;
        QObject::connect(&rotulo, &TDrovLinkLabel::clicked, &rotulo,
                         [&] { abertosNoClique = desktop.abertos.size(); });
        QTest::mouseClick(&rotulo, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(abertosNoClique, 0) << "the click event comes before the address is opened";
        ASSERT_EQ(desktop.abertos.size(), 1);
        EXPECT_EQ(desktop.abertos.first().toString(), c.aberto);
    }
}

TEST(DrovLinkLabel, RightButtonOpensNothing) {
    UrlRecorder desktop({QStringLiteral("http")});
    TDrovLinkLabel rotulo;
    rotulo.resize(200, 20);
    QSignalSpy clique(&rotulo, &TDrovLinkLabel::clicked);
    QTest::mouseClick(&rotulo, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clique.count(), 0);
    EXPECT_TRUE(desktop.abertos.isEmpty());
}

TEST(DrovLinkLabel, OnlyWebAndMailAddressesReachTheDesktop) {
    const struct {
        const char* endereco;
        const char* aberto; // nullptr: nothing is opened
    } casos[] = {
        {"https://loja.example.com.br/leitor", "https://loja.example.com.br/leitor"},
        {"HTTP://WWW.EXAMPLE.COM.BR", "http://www.example.com.br"},
        // An address set from elsewhere must not start a program or open a local file.
        {"file:///etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"ftp://example.com.br/leitor.zip", nullptr},
        {"smb://servidor/pasta", nullptr},
        {"javascript:alert(1)", nullptr},
        {"", nullptr},
    };
    for (const auto& c : casos) {
        UrlRecorder desktop({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                             QStringLiteral("file"), QStringLiteral("ftp"), QStringLiteral("smb"),
                             QStringLiteral("javascript")});
        TDrovLinkLabel rotulo;
        rotulo.setURL(QString::fromUtf8(c.endereco));
        rotulo.resize(200, 20);
        QSignalSpy clique(&rotulo, &TDrovLinkLabel::clicked);
        QTest::mouseClick(&rotulo, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(clique.count(), 1) << "the label's own click runs whatever the address: " << c.endereco;
        if (!c.aberto) {
            EXPECT_TRUE(desktop.abertos.isEmpty()) << c.endereco;
            continue;
        }
        ASSERT_EQ(desktop.abertos.size(), 1) << c.endereco;
        EXPECT_EQ(desktop.abertos.first().toString(), QString::fromUtf8(c.aberto));
    }
}

TEST(DrovLinkLabel, ReleasingOutsideTheLabelIsNoClick) {
    UrlRecorder desktop({QStringLiteral("http")});
    TDrovLinkLabel rotulo;
    rotulo.resize(200, 20);
    QSignalSpy clique(&rotulo, &TDrovLinkLabel::clicked);
    QTest::mousePress(&rotulo, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&rotulo, Qt::LeftButton, {}, QPoint(250, 5));
    EXPECT_EQ(clique.count(), 0);
    EXPECT_TRUE(desktop.abertos.isEmpty());
}

} // namespace
