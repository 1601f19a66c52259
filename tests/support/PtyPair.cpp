/*
 * Runs a socat child that links two pseudo-terminals, and keeps the far end open from construction
 * until stop(), so write() needs no reopening.
 */
#include "tests/support/PtyPair.h"
#include "lib/FullIo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

bool PtyPair::socatAvailable() {
    return !QStandardPaths::findExecutable("socat").isEmpty();
}

PtyPair::PtyPair() {
    QByteArray modelo = QDir::tempPath().toLocal8Bit() + "/morvane-pty-XXXXXX";
    if (!::mkdtemp(modelo.data())) return;
    // Set only once mkdtemp succeeded: an empty folder_ tells the destructor there is nothing to
    // remove.
    folder_ = QString::fromLocal8Bit(modelo);
    socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat_.start("socat", {"pty,raw,echo=0,link=" + a(), "pty,raw,echo=0,link=" + b()});
    if (!socat_.waitForStarted(5000)) return;
    const QDeadlineTimer prazo(5000);
    // A started socat has not necessarily made its links yet, so they are polled until both exist,
    // socat exits or 5 s pass.
    while (!(QFileInfo::exists(a()) && QFileInfo::exists(b()))) {
        if (prazo.hasExpired() || socat_.state() != QProcess::Running) return;
        QThread::msleep(10);
    }
    // O_NOCTTY keeps the terminal from becoming the test's controlling one.
    fdB_ = ::open(QFile::encodeName(b()).constData(), O_WRONLY | O_NOCTTY);
    ready_ = fdB_ >= 0;
}

PtyPair::~PtyPair() {
    stop();
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

void PtyPair::write(const QByteArray& bytes) {
    if (fdB_ >= 0) morvane::writeFull(fdB_, bytes.constData(), size_t(bytes.size()));
}

void PtyPair::stop() {
    if (fdB_ >= 0) ::close(fdB_);
    // With -1, a later write() does nothing and the destructor's second stop() closes nothing
    // twice.
    fdB_ = -1;
    if (socat_.state() != QProcess::NotRunning) {
        socat_.terminate();
        if (!socat_.waitForFinished(5000)) {
            socat_.kill();
            socat_.waitForFinished(5000);
        }
    }
}
