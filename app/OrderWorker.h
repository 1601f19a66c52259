#pragma once
// Reads a grid's whole order on a thread of its own, one reading at a time, with a dataset of its
// own opened only for reading, and says on the window's thread whether its result still holds: the
// grid's lines may have been placed anew, or the grid's dataset written, while it read.
#include <QList>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/OrderSnapshot.h"

class QThread;
namespace morvane::data {
class Dataset;
}

class OrderWorker : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool readAgain = false;  // asked for again while this reading ran: its result is stale
        bool ready = false;      // read (false: the files could not be read)
        bool sameLines = false;  // nothing placed the lines anew meanwhile
        bool ownWrites = false;  // the grid's dataset wrote meanwhile: its result may or may not hold that
        bool flagsAsked = false; // the request read the deletion flags
        morvane::data::OrderSnapshot snapshot;
        bool holds() const { return ready && sameLines && !ownWrites; }
    };

    explicit OrderWorker(QObject* parent = nullptr);
    // A worker still reading reads files of its own: it ends before the program does.
    ~OrderWorker() override;

    // Reads the order of the table at `folder`/`table`. While a reading runs, another is only noted:
    // under a steady writer the poll would otherwise start a read of the whole order every half
    // second, and all but the last would be thrown away. The outcome comes to `done`.
    void start(const std::string& folder, const std::string& table,
               morvane::data::OrderSnapshotRequest request);
    bool busy() const { return busy_; }
    // Whether a reading runs; if so, another is noted to follow it (the next start then starts none).
    bool noteIfBusy() {
        if (busy_) again_ = true;
        return busy_;
    }
    // The lines were placed anew: a result on its way no longer holds, and none is wanted.
    void linesPlaced();
    // The grid's dataset wrote a row.
    void ownWrite() { ++writes_; }
    // Rows may have been deleted in place: the next reading reads every deletion flag too (unless it
    // filters, which reads every row anyway). A reading whose result goes unused leaves the wish on.
    void wantDeletionFlags() { wantFlags_ = true; }
    // The lines hold the whole order, read together: no flags are wanted.
    void noDeletionFlags() { wantFlags_ = false; }
    // The reading opening is closed and the next reading opens the files again (an opening from
    // before may be dead: a share that came back).
    void forgetOpening() { reading_.reset(); }

    void onDone(std::function<void(Outcome)> done) { done_ = std::move(done); }

private:
    uint64_t job_ = 0;    // the reading whose result is awaited
    uint64_t writes_ = 0; // own writes heard
    bool busy_ = false;
    bool again_ = false; // another reading is wanted once this one ends
    bool wantFlags_ = false;
    QList<QPointer<QThread>> threads_;
    // Opened by the first reading and kept for the next ones: an opening looks at the index's edges,
    // which a title click need not pay.
    std::shared_ptr<morvane::data::Dataset> reading_;
    std::function<void(Outcome)> done_;
};
