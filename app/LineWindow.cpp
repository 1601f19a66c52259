/*
 * Keeps a run of record numbers, one per line, where 0 stands for the new row or for a blank
 * filler line. Insertions, removals and moves shift newLine_ along with the rows, so it keeps
 * pointing at the new row's line. Batches read at either edge pass through moreAfter or
 * moreBefore, which note whether that edge was reached and drop deleted records before append or
 * prepend takes them. A whole new list is first matched against the present lines by newLineAmong
 * and linesAmong, which read the old rows, and then installed by replace.
 */
#include "app/LineWindow.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

uint32_t LineWindow::recNoAt(int line) const {
    if (line < 0 || line >= size()) return 0;
    return rows_[size_t(line)];
}

// Tries the hint and its two neighbours before scanning the whole list. Record number 0 is turned
// away first, since it would match the new row or a filler.
int LineWindow::lineOf(uint32_t recno, int hint) const {
    if (recno == 0) return -1;
    for (int l : {hint, hint + 1, hint - 1})
        if (l >= 0 && l < size() && rows_[size_t(l)] == recno) return l;
    auto it = std::find(rows_.begin(), rows_.end(), recno);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

uint32_t LineWindow::firstRow() const {
    auto it = std::find_if(rows_.begin(), rows_.end(), [](uint32_t r) { return r != 0; });
    return it == rows_.end() ? 0 : *it;
}

uint32_t LineWindow::lastRow() const {
    auto it = std::find_if(rows_.rbegin(), rows_.rend(), [](uint32_t r) { return r != 0; });
    return it == rows_.rend() ? 0 : *it;
}

int LineWindow::newRowPlace(uint32_t current, int hint) const {
    return newAtEnd_ ? size() : std::max(0, lineOf(current, hint));
}

void LineWindow::insertNew(int line) {
    rows_.insert(rows_.begin() + line, 0);
    newLine_ = line;
}

void LineWindow::removeNew() {
    if (newLine_ < 0) return;
    rows_.erase(rows_.begin() + newLine_);
    newLine_ = -1;
    newAtEnd_ = false;
}

void LineWindow::insert(int line, uint32_t recno) {
    rows_.insert(rows_.begin() + line, recno);
    if (newLine_ >= line) ++newLine_;
}

void LineWindow::remove(int line) {
    rows_.erase(rows_.begin() + line);
    if (newLine_ > line) --newLine_;
}

void LineWindow::move(int from, int to) {
    const uint32_t recno = rows_[size_t(from)];
    rows_.erase(rows_.begin() + from);
    const int place = to > from ? to - 1 : to;
    rows_.insert(rows_.begin() + place, recno);
    if (newLine_ > from && newLine_ <= place)
        --newLine_;
    else if (newLine_ < from && newLine_ >= place)
        ++newLine_;
}

void LineWindow::append(const std::vector<uint32_t>& rows) {
    rows_.insert(rows_.end(), rows.begin(), rows.end());
}

void LineWindow::prepend(const std::vector<uint32_t>& rowsInOrder) {
    rows_.insert(rows_.begin(), rowsInOrder.begin(), rowsInOrder.end());
    if (newLine_ >= 0) newLine_ += static_cast<int>(rowsInOrder.size());
}

std::vector<uint32_t> LineWindow::liveOf(std::vector<uint32_t> entries, uint32_t keep) const {
    std::erase_if(entries, [&](uint32_t r) { return r == 0 || (r != keep && isDeleted(r)); });
    return entries;
}

std::vector<uint32_t> LineWindow::moreAfter(std::vector<uint32_t> entries, int asked) {
    // Judged before the deleted are filtered out: 50 entries for 50 asked is not the end, even if
    // only 47 survive.
    atEnd_ = entries.size() < static_cast<size_t>(asked);
    return liveOf(std::move(entries));
}

std::vector<uint32_t> LineWindow::moreBefore(std::vector<uint32_t> entries, int asked) {
    atStart_ = entries.size() < static_cast<size_t>(asked);
    entries = liveOf(std::move(entries));
    // Entries come nearest first, so they are turned round into the order prepend expects.
    std::reverse(entries.begin(), entries.end());
    return entries;
}

int LineWindow::newLineAmong(const std::vector<uint32_t>& rows, bool atEnd) const {
    if (newLine_ < 0) return -1;
    if (newAtEnd_ && atEnd) return static_cast<int>(rows.size());
    // The new row is found again by the row above it; if that row is gone from the list, it goes
    // to the top.
    if (newLine_ == 0) return 0;
    auto it = std::find(rows.begin(), rows.end(), rows_[size_t(newLine_) - 1]);
    return it == rows.end() ? 0 : static_cast<int>(it - rows.begin()) + 1;
}

std::vector<int> LineWindow::linesAmong(const std::vector<int>& lines, const std::vector<uint32_t>& rows,
                                        int newLine) const {
    std::unordered_map<uint32_t, int> where;
    for (const int l : lines)
        if (const uint32_t r = recNoAt(l); r != 0) where.emplace(r, -1);
    // Counts the records still unplaced, so the scan of a long list stops once the last is found.
    size_t waiting = where.size();
    for (size_t l = 0; l < rows.size() && waiting > 0; ++l)
        if (auto it = where.find(rows[l]); it != where.end() && it->second < 0) {
            it->second = static_cast<int>(l);
            --waiting;
        }
    std::vector<int> out;
    out.reserve(lines.size());
    for (const int l : lines) {
        const uint32_t r = recNoAt(l);
        out.push_back(r == 0 ? (l == newLine_ ? newLine : -1) : where.at(r));
    }
    return out;
}

void LineWindow::replace(std::vector<uint32_t> rows, int newLine, bool complete, bool atStart, bool atEnd) {
    const size_t before = rows_.size();
    rows_ = std::move(rows);
    // The line count never falls here: 5 lines replaced by 3 rows leave two zero fillers at the
    // end, which shrink can cut afterwards.
    if (rows_.size() < before) rows_.resize(before, 0);
    newLine_ = newLine;
    complete_ = complete;
    atStart_ = atStart;
    atEnd_ = atEnd;
}

void LineWindow::grow(int lines) {
    if (lines > size()) rows_.resize(size_t(lines), 0);
}

void LineWindow::shrink(int lines) {
    if (lines < size()) rows_.resize(size_t(std::max(lines, 0)));
}

void LineWindow::clear() {
    rows_.clear();
    newLine_ = -1;
    newAtEnd_ = false;
    complete_ = atStart_ = atEnd_ = true;
    deleted_.clear();
    toDrop_.clear();
}

int LineWindow::placeByRecNo(uint32_t recno) const {
    auto it = std::find_if(rows_.begin(), rows_.end(), [recno](uint32_t r) { return r > recno; });
    if (it == rows_.end()) return atEnd_ ? size() : -1;
    if (it == rows_.begin() && !atStart_) return -1;
    return static_cast<int>(it - rows_.begin());
}

int LineWindow::placeAfter(const std::vector<uint32_t>& before, int hint) const {
    if (before.empty()) return atStart_ ? 0 : -1;
    const int l = lineOf(before.front(), hint);
    if (l < 0) return -1;
    // Steps over a new row directly below: with the preceding row on 3 and the new one on 4, the
    // place is 5.
    return l + 1 == newLine_ ? l + 2 : l + 1;
}

void LineWindow::foundDeleted(uint32_t recno) {
    deleted_.insert(recno);
    foundWhileReading_.push_back(recno);
}

bool LineWindow::foundDeletedToDrop(uint32_t recno) {
    foundDeleted(recno);
    toDrop_.push_back(recno);
    // True only for the first record waiting, so a caller can arrange one drop for several finds;
    // takeToDrop empties the list and rearms this.
    return toDrop_.size() == 1;
}

std::vector<uint32_t> LineWindow::takeToDrop() {
    return std::exchange(toDrop_, {});
}

void LineWindow::setDeleted(const std::vector<uint32_t>& deleted) {
    deleted_ = std::unordered_set<uint32_t>(deleted.begin(), deleted.end());
}

void LineWindow::forgetDeleted() {
    deleted_.clear();
}

std::shared_ptr<const std::unordered_set<uint32_t>> LineWindow::deletedNow() const {
    // A copy, so later changes to deleted_ do not reach whoever holds it.
    return std::make_shared<const std::unordered_set<uint32_t>>(deleted_);
}

bool LineWindow::dropFoundWhileReading(std::vector<uint32_t>& rows) const {
    if (foundWhileReading_.empty()) return false;
    const std::unordered_set<uint32_t> found(foundWhileReading_.begin(), foundWhileReading_.end());
    std::erase_if(rows, [&](uint32_t r) { return found.count(r) != 0; });
    // True means deletions were noted, even if none was in `rows`; line positions worked out
    // earlier from `rows` may no longer hold.
    return true;
}
