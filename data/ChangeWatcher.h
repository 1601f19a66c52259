#pragma once
// Whether anyone else wrote to a table a dataset holds open: a cheap poll for views that keep rows.
// Changes by the dataset itself do not count (its listeners hear of those); opening and closing do.
//
// Other programs change the index only together with the rows (and rebuild it only with the table
// to themselves), so watching the table file is enough.
#include <chrono>
#include <cstdint>

#include "data/DbfFile.h"
#include "data/OpenTable.h"

namespace morvane::data {

// A moment in the life of a dataset, for changedSince().
struct ChangeStamp {
    uint64_t generation = 0;
    bool operator==(const ChangeStamp&) const = default;
};

class ChangeWatcher {
public:
    explicit ChangeWatcher(OpenTable table) : table_(table) {}
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;

    // changedSince() says whether anyone else wrote to the table since changeStamp() gave that stamp
    // (or the table was closed or opened). It costs a look at the kernel's change notices for the
    // file and at the file's times, no read of the file. On a closed table nothing changes. Watching
    // starts with the first stamp asked for.
    ChangeStamp changeStamp();
    // The stamp as the last of those looks left it, without another look.
    ChangeStamp lastStamp() const { return {generation_}; }
    bool changedSince(const ChangeStamp& stamp);
    // The same, with the file's attributes as another thread looked them up (by path) at `lookedAt`,
    // so that the caller's thread makes no call that could wait on the file's server. A look begun
    // before our last write tells nothing new and is passed over.
    bool changedSince(const ChangeStamp& stamp, const FileStamp& looked,
                      std::chrono::steady_clock::time_point lookedAt);
    // Whether the open table file can still be looked at. An opening on a share whose server went
    // away stays dead even once the share is back: the table must then be opened again by path.
    // False on a closed table.
    bool fileAnswers() const;

    // ---- for the dataset that holds the table
    void opened() { ++generation_; }
    void closing(); // before the file goes
    // Whether our writes must take the file's stamp before they write (see ownWrite).
    bool watching() const { return watching_; }
    // After a write of ours that found the file at stamp `before`: the stamp it leaves is ours.
    void ownWrite(const FileStamp& before);

private:
    void pollChanges();
    void takeChanges(const FileStamp& now);

    OpenTable table_;
    bool watching_ = false;
    uint64_t generation_ = 0;
    uint64_t noticesSeen_ = 0; // the file's count of change notices from others, as last seen
    FileStamp settledStamp_;   // the file's stamp as last seen, or as our own last write left it
    std::chrono::steady_clock::time_point lastOwnWrite_{};
};

} // namespace morvane::data
