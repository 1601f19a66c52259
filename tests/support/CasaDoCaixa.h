#pragma once
// The clerk's home for tests of what the desktop does with a workbook: a documents folder
// ("Documentos") and desktop settings in a temporary folder, with HOME and the XDG variables pointing
// there for as long as the object lives. No program takes .xlsx files until RegistraPrograma().
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "tests/support/QtTempFolder.h"

struct CasaDoCaixa : TempFolder {
    CasaDoCaixa() {
        QDir(path()).mkpath(QStringLiteral("Documentos"));
        QDir(path()).mkpath(QStringLiteral("config"));
        QDir(path()).mkpath(QStringLiteral("dados/applications"));
        put(QStringLiteral("config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
        qputenv("HOME", QFile::encodeName(path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(file(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(file(QStringLiteral("dados"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(file(QStringLiteral("nenhuma"))));
    }
    ~CasaDoCaixa() {
        Restaura("HOME", homeAntes);
        Restaura("XDG_CONFIG_HOME", configAntes);
        Restaura("XDG_DATA_HOME", dadosAntes);
        Restaura("XDG_DATA_DIRS", dirsAntes);
    }
    CasaDoCaixa(const CasaDoCaixa&) = delete;
    CasaDoCaixa& operator=(const CasaDoCaixa&) = delete;

    // The desktop gets a program for .xlsx files.
    void RegistraPrograma() const {
        put(QStringLiteral("dados/applications/planilha-teste.desktop"),
            "[Desktop Entry]\nType=Application\nName=Planilha\nExec=true %f\n"
            "MimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n");
        put(QStringLiteral("config/mimeapps.list"),
            "[Default Applications]\n"
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet=planilha-teste.desktop\n");
    }

    QStringList Documentos() const {
        return QDir(file(QStringLiteral("Documentos"))).entryList(QDir::Files | QDir::Hidden);
    }

private:
    static void Restaura(const char* nome, const QByteArray& valor) {
        if (valor.isNull())
            qunsetenv(nome);
        else
            qputenv(nome, valor);
    }

    QByteArray homeAntes = qgetenv("HOME"), configAntes = qgetenv("XDG_CONFIG_HOME"),
               dadosAntes = qgetenv("XDG_DATA_HOME"), dirsAntes = qgetenv("XDG_DATA_DIRS");
};
