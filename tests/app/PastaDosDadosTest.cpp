// Where the program keeps its files when no folder is given: beside itself in a build or a copied
// folder, in the user's data folder once installed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/PastaDosDados.h"
#include "tests/support/QtGTest.h"

using morvane::PastaPadraoDosDados;
using morvane::TituloComPasta;

namespace {

class PastaDosDados : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(raiz_.isValid());
        anterior_ = qgetenv("XDG_DATA_HOME");
        // Not made in advance: the user's data folder may not exist yet on a new account.
        qputenv("XDG_DATA_HOME", QFile::encodeName(raiz_.filePath(QStringLiteral("dados/do/usuario"))));
    }
    void TearDown() override {
        if (anterior_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", anterior_);
    }
    QString Pasta(const QString& nome) {
        const QString caminho = raiz_.filePath(nome);
        EXPECT_TRUE(QDir().mkpath(caminho));
        return caminho;
    }
    QString DoUsuario() const { return raiz_.filePath(QStringLiteral("dados/do/usuario/Morvane")); }

    QTemporaryDir raiz_;
    QByteArray anterior_;
};

TEST_F(PastaDosDados, ProgramFolderUnlessInstalled) {
    const struct {
        const char* pasta;
        bool doUsuario;
    } casos[] = {
        {"build/app", false},            // where the build puts it
        {"Morvane 1.04", false},         // a folder it was copied to, blanks and all
        {"usr/bin", true},               // installed by the package
        {"home/caixa/.local/bin", true}, // installed for one user
    };
    for (const auto& c : casos) {
        const QString programa = Pasta(QString::fromUtf8(c.pasta));
        const QString escolhida = PastaPadraoDosDados(programa);
        EXPECT_EQ(escolhida, c.doUsuario ? DoUsuario() : programa) << c.pasta;
        EXPECT_TRUE(QFileInfo(escolhida).isDir()) << c.pasta;
    }
}

TEST_F(PastaDosDados, ProgramFolderThatMayNotBeWrittenGivesTheUserFolder) {
    const QString programa = Pasta(QStringLiteral("somente-leitura"));
    ASSERT_TRUE(QFile::setPermissions(programa, QFile::ReadOwner | QFile::ExeOwner));
    if (QFileInfo(programa).isWritable()) {
        // Root writes anywhere: there is no folder it may not write to.
        EXPECT_EQ(::geteuid(), 0u);
        EXPECT_EQ(PastaPadraoDosDados(programa), programa);
    } else {
        EXPECT_EQ(PastaPadraoDosDados(programa), DoUsuario());
        EXPECT_TRUE(QFileInfo(DoUsuario()).isDir());
    }
    QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(PastaDosDados, CaptionNamesTheFolderOnlyWhenItIsNotTheProgramFolder) {
    const QString titulo = QStringLiteral("Morvane - validação de cheques");
    const QString programa = Pasta(QStringLiteral("programa"));
    EXPECT_EQ(TituloComPasta(titulo, programa, programa), titulo);
    EXPECT_EQ(TituloComPasta(titulo, programa + QStringLiteral("/"), programa), titulo);
    EXPECT_EQ(TituloComPasta(titulo, programa + QStringLiteral("/../programa"), programa), titulo);
    const QString dados = Pasta(QStringLiteral("dados"));
    EXPECT_EQ(TituloComPasta(titulo, dados, programa), titulo + QStringLiteral(" — ") + dados);
}

} // namespace
