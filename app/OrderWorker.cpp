#include "app/OrderWorker.h"

#include <QThread>

#include "data/Dataset.h"

OrderWorker::OrderWorker(QObject* parent) : QObject(parent) {}

OrderWorker::~OrderWorker() {
    for (const QPointer<QThread>& t : std::as_const(threads_))
        if (t) t->wait();
}

void OrderWorker::linesPlaced() {
    ++job_;
    again_ = false;
}

void OrderWorker::start(const std::string& folder, const std::string& table,
                        morvane::data::OrderSnapshotRequest request) {
    if (busy_) {
        again_ = true;
        return;
    }
    busy_ = true;
    const uint64_t job = ++job_;
    const uint64_t writes = writes_;
    auto result = std::make_shared<Outcome>();
    request.readDeletionFlags = std::exchange(wantFlags_, false) && !request.filter;
    result->flagsAsked = request.readDeletionFlags;
    // A dataset of its own, opened only for reading: the grid's dataset is not thread-safe, and the
    // other's byte locks do not meet ours (they belong to another opening of the file).
    if (!reading_) reading_ = std::make_shared<morvane::data::Dataset>("ordem");
    QThread* t = QThread::create([result, reading = reading_, folder, table, request = std::move(request)] {
        try {
            if (!reading->active()) {
                reading->setFilePath(folder);
                reading->setTableName(table);
                reading->setOpenMode(morvane::data::OpenMode::ReadOnly);
                reading->open();
            }
            result->snapshot = morvane::data::TakeOrderSnapshot(*reading, request);
            result->ready = true;
        } catch (const std::exception&) {
            // The next reading opens the files again (this opening may be dead: its share went away).
            try {
                reading->close();
            } catch (const std::exception&) {
            }
        }
    });
    connect(t, &QThread::finished, this, [this, job, writes, result] {
        busy_ = false;
        result->readAgain = std::exchange(again_, false);
        result->sameLines = job == job_;
        result->ownWrites = writes != writes_;
        // Flags read for nothing are still wanted by the next reading.
        if (result->flagsAsked && (result->readAgain || !result->holds())) wantFlags_ = true;
        if (done_) done_(std::move(*result));
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    threads_.removeAll(nullptr);
    threads_ << t;
    t->start();
}
