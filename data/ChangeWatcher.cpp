#include "data/ChangeWatcher.h"

namespace morvane::data {

void ChangeWatcher::closing() {
    if (table_.file) ++generation_;
    watching_ = false;
}

void ChangeWatcher::ownWrite(const FileStamp& before) {
    if (watching_) {
        if (before != settledStamp_) ++generation_; // someone else wrote since we last looked
        settledStamp_ = table_.file->stamp();
    }
    lastOwnWrite_ = std::chrono::steady_clock::now();
}

// Two signals, as for the lookups: the kernel's change notices for the file (other programs on this
// machine, exact even where file times are too coarse to tell their write from ours a moment
// before), and the file's stamp differing from what we last saw or our own last write left (programs
// on other machines sharing the folder). Neither reads the file.
void ChangeWatcher::pollChanges() {
    if (!table_.file) return;
    DbfFile& file = *table_.file;
    if (!watching_) {
        file.trackForeignChanges();
        watching_ = true;
        noticesSeen_ = file.foreignChanges();
        settledStamp_ = file.stamp();
        return;
    }
    takeChanges(file.stamp());
}

void ChangeWatcher::takeChanges(const FileStamp& now) {
    const uint64_t notices = table_.file->foreignChanges();
    // A file that cannot be looked at (its share went away) has not changed: taken as a change, its
    // views would read it again and find no rows at all.
    if (now == FileStamp{}) return;
    if (notices != noticesSeen_ || now != settledStamp_) {
        ++generation_;
        noticesSeen_ = notices;
        settledStamp_ = now;
    }
}

bool ChangeWatcher::changedSince(const ChangeStamp& stamp, const FileStamp& looked,
                                 std::chrono::steady_clock::time_point lookedAt) {
    if (!table_.file) return generation_ != stamp.generation;
    if (!watching_) {
        pollChanges(); // the first look of all is the caller's own
    } else if (lookedAt > lastOwnWrite_) {
        takeChanges(looked);
    } else if (table_.file->foreignChanges() != noticesSeen_) {
        ++generation_;
        noticesSeen_ = table_.file->foreignChanges();
    }
    return generation_ != stamp.generation;
}

bool ChangeWatcher::fileAnswers() const {
    return table_.file && table_.file->stamp() != FileStamp{};
}

ChangeStamp ChangeWatcher::changeStamp() {
    pollChanges();
    return {generation_};
}

bool ChangeWatcher::changedSince(const ChangeStamp& stamp) {
    pollChanges();
    return generation_ != stamp.generation;
}

} // namespace morvane::data
