#pragma once
// Where the rows of a walk through a tag are handed: the entries come in key order, each with its
// row, and a row whose values give another key than its entry's (another program changed it without
// keeping the index) is told of and held until the place of its own key comes, unless the walk has
// passed that place already (then it is handed where it was met: late). A row the tag holds more than
// once is handed once. However the rows were read (one batch after another through the tag, or the
// table in file order), the same entries give the same rows in the same sequence.
//
// Internal to the dataset layer.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data/IndexKey.h"
#include "data/RowView.h"
#include "data/TableReader.h"

namespace morvane::data {

class RowPlacer {
public:
    RowPlacer(const IndexKey& key, uint32_t rowCount, const std::function<bool(const RowView& row)>& visit,
              const MisplacedRowNotice& misplaced);

    // A live row met under the entry of key `entryKey`. False once the visitor asked to stop.
    bool meet(std::string_view entryKey, const RowView& row);
    // Whether a live row of that number was met already (handed, or held for its place): a row whose
    // bytes a walk read once meets its further entries through meetAgain.
    bool knows(uint32_t recno) const { return wasHanded(recno) || waitingRows_.count(recno) != 0; }
    // A row it knows met again under another entry, as meet would take it.
    bool meetAgain(std::string_view entryKey, uint32_t recno);
    // The rows still held, at the end of the walk.
    void finish() { handWaiting(nullptr); }

private:
    bool wasHanded(uint32_t recno) const { return recno < handed_.size() && handed_[recno]; }
    bool hand(const std::string& rowKey, const RowView& row);
    // The rows held whose key comes before `bound` (all of them without one).
    bool handWaiting(const std::string* bound);

    const IndexKey& key_;
    const std::function<bool(const RowView& row)>& visit_;
    const MisplacedRowNotice& misplaced_;
    std::vector<bool> handed_;
    // Rows held for their place, by (key, when met): equal keys keep the order they were met in.
    std::map<std::pair<std::string, uint64_t>, RowView> waiting_;
    std::unordered_set<uint32_t> waitingRows_;
    uint64_t met_ = 0;
    std::string lastKey_; // of the last row handed: a late row goes back no further
    bool going_ = true;
};

} // namespace morvane::data
