#pragma once
// A grid's look for what other programs write to its table: twice a second, the table file's change
// stamp. With the watch of the table's folder the look waits on nothing (the file's attributes come
// from the watch's own looks) and the grid's calls into the folder are made only while it has just
// answered, so that a share that hangs does not hold the window. Without it (a grid on its own) every
// look goes to the files.
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "data/ChangeWatcher.h"

class VigiaDaPasta;
namespace morvane::data {
class Dataset;
}

class ChangePoll : public QObject {
    Q_OBJECT
public:
    explicit ChangePoll(morvane::data::Dataset& ds, QObject* parent = nullptr);

    void setVigia(const VigiaDaPasta* vigia);
    // Whether the grid may call into the table's folder now.
    bool podeLer() const;
    // Whether anyone else wrote to the table since the last look; without a recent look, taken as yes.
    bool mudouDesdeOCarimbo();

    // The table was just opened: what it holds now is what was seen; the looks start.
    void abriu();
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }
    // The table's changes are taken as followed up to now.
    void vistoAgora();
    // A row of that number is in the file (appended by the grid's own dataset).
    void linhaNoArquivo(uint32_t recno);

    struct Mudanca {
        uint32_t antes = 0; // the table file's rows at the look before
        uint32_t agora = 0; // and now
    };
    // The table changed since the last look (and is taken as followed from now on).
    std::optional<Mudanca> mudou();

signals:
    // Time to look.
    void hora();
    // The folder answers again (after a look at it that was late).
    void respondeu();

private:
    morvane::data::Dataset& ds_;
    morvane::data::ChangeStamp carimbo_;
    uint32_t linhasDoArquivo_ = 0; // the table file's rows when its changes were last followed
    QTimer timer_;
    const VigiaDaPasta* vigia_ = nullptr;
    QMetaObject::Connection ligacao_;
};
