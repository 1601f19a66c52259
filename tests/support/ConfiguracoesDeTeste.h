#pragma once
// The desktop settings the window keeps (its size and place) go, for one test run, to a folder of
// that run: a test never reads the clerk's own window place, nor leaves one behind.
#include <QSettings>
#include <QTemporaryDir>

struct ConfiguracoesDeTeste {
    ConfiguracoesDeTeste() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, pasta.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, pasta.path());
    }
    QTemporaryDir pasta;
};
