#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/QtGTest.h"

namespace {

const QString Programa = QStringLiteral(MORVANE_BINARY_DIR "/app/morvane");

struct Saida {
    int codigo;
    QString erros;
};

Saida Rodar(const QStringList& argumentos) {
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(ambiente);
    p.start(Programa, argumentos);
    EXPECT_TRUE(p.waitForFinished(20000)) << argumentos.join(u' ').toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

TEST(Programa, RefusesAnyArgumentButTheDataFolder) {
    const struct {
        QStringList argumentos;
        const char* motivo;
    } casos[] = {
        {{QStringLiteral("--depurar")}, "argumento desconhecido: --depurar"},
        {{QStringLiteral("--pasta")}, "falta a pasta depois de --pasta"},
        {{QStringLiteral("--pasta"), QStringLiteral("/pasta/que/nao/existe")}, "a pasta não existe"},
        {{QStringLiteral("/tmp")}, "argumento desconhecido: /tmp"},
    };
    for (const auto& c : casos) {
        const Saida s = Rodar(c.argumentos);
        EXPECT_EQ(s.codigo, 2) << c.motivo;
        EXPECT_TRUE(s.erros.contains(QString::fromUtf8(c.motivo))) << s.erros.toStdString();
    }
}

TEST(Programa, StartsOnAnExistingDataFolder) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(ambiente);
    p.start(Programa, {QStringLiteral("--pasta"), pasta.path()});
    ASSERT_TRUE(p.waitForStarted());
    // Still running after a while: the window is up and waiting for the clerk.
    EXPECT_FALSE(p.waitForFinished(1500)) << p.readAllStandardError().toStdString();
    p.kill();
    p.waitForFinished();
}

} // namespace
