#pragma once
// The test folder as Qt code sees it, with small helpers to put and read whole files in it.
#include <QDir>
#include <QFile>

#include "tests/support/TempFolder.h"

struct TempFolder {
    morvane::data::testing::TempFolder folder;

    QString path() const { return QFile::decodeName(folder.path().c_str()); }
    QString file(const QString& nome) const { return QDir(path()).filePath(nome); }

    void put(const QString& nome, const QByteArray& conteudo) const {
        QFile f(file(nome));
        if (f.open(QIODevice::WriteOnly)) f.write(conteudo);
    }
    QByteArray get(const QString& nome) const {
        QFile f(file(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList names() const {
        return QDir(path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};
