#pragma once
// A fresh folder for one test, with small helpers to put and read whole files in it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

struct TempFolder {
    QTemporaryDir dir;

    QString path() const { return dir.path(); }
    QString file(const QString& nome) const { return dir.filePath(nome); }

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
