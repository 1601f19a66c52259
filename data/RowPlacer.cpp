/*
 * Merges two ordered streams, the tag's entries as met and the rows held back, into one sequence
 * for the visitor. Each entry first releases the held rows with smaller keys, then its own row is
 * handed, held or skipped. Once the visitor returns false, going_ stays false and nothing more is
 * released.
 */
#include "data/RowPlacer.h"

#include <algorithm>

namespace morvane::data {

// Row numbers index handed_ directly, hence the extra slot. The key and both callbacks are kept by
// reference and must outlive the placer.
RowPlacer::RowPlacer(const IndexKey& key, uint32_t rowCount,
                     const std::function<bool(const RowView& row)>& visit,
                     const MisplacedRowNotice& misplaced)
    : key_(key), visit_(visit), misplaced_(misplaced), handed_(size_t(rowCount) + 1, false) {}

bool RowPlacer::hand(const std::string& rowKey, const RowView& row) {
    if (row.recNo() >= handed_.size()) handed_.resize(size_t(row.recNo()) + 1, false);
    handed_[row.recNo()] = true;
    if (rowKey > lastKey_) lastKey_ = rowKey;
    going_ = visit_(row);
    return going_;
}

bool RowPlacer::handWaiting(const std::string* bound) {
    while (going_ && !waiting_.empty() && (!bound || waiting_.begin()->first.first < *bound)) {
        // The extracted node keeps key and row alive during the visit.
        auto node = waiting_.extract(waiting_.begin());
        waitingRows_.erase(node.mapped().recNo());
        hand(node.key().first, node.mapped());
    }
    return going_;
}

bool RowPlacer::meet(std::string_view entryKey, const RowView& row) {
    const std::string entry(entryKey);
    if (!handWaiting(&entry)) return false;
    if (wasHanded(row.recNo())) return true; // the tag holds it twice
    std::string rowKey = key_.of(row.bytes().data());
    if (rowKey == entry) {
        // A held row now met under its own key is dropped from waiting, or it would be handed
        // twice.
        if (waitingRows_.erase(row.recNo()))
            std::erase_if(waiting_, [&](const auto& w) { return w.second.recNo() == row.recNo(); });
        return hand(rowKey, row);
    }
    if (waitingRows_.count(row.recNo())) return true;
    // With "M" handed last, under entry "P" a row keyed "C" is late; one keyed "N" is held until
    // the next entry.
    const bool late = rowKey < lastKey_;
    if (misplaced_) misplaced_({row.recNo(), entry, rowKey, late});
    if (late) return hand(rowKey, row);
    waitingRows_.insert(row.recNo());
    waiting_.emplace(std::make_pair(std::move(rowKey), met_++), row);
    return true;
}

bool RowPlacer::meetAgain(std::string_view entryKey, uint32_t recno) {
    const std::string entry(entryKey);
    if (!handWaiting(&entry)) return false;
    if (wasHanded(recno)) return true;
    const auto held = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const auto& w) { return w.second.recNo() == recno; });
    if (held == waiting_.end()) return true;
    const RowView row = held->second; // meet may let the held one go
    return meet(entryKey, row);
}

} // namespace morvane::data
