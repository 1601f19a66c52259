#pragma once
// Two linked pseudo-terminals made by socat in a temporary folder: what is written to `b()`
// arrives at `a()`, the device the port under test opens. Stands in for a reader on a cable.
#include <QByteArray>
#include <QProcess>
#include <QString>

class PtyPair {
public:
    // Starts socat and waits for both links; ready() tells whether that worked.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    static bool socatAvailable();
    bool ready() const { return ready_; }
    const QString& folder() const { return folder_; }
    QString a() const { return folder_ + "/a"; }
    QString b() const { return folder_ + "/b"; }

    // Writes every byte to the far end (blocking; safe from a thread other than the event loop's).
    void write(const QByteArray& bytes);
    // Ends socat: the near end then reports the device gone.
    void stop();

private:
    QString folder_;
    QProcess socat_;
    int fdB_ = -1;
    bool ready_ = false;
};
