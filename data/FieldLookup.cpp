#include "data/FieldLookup.h"

#include <algorithm>
#include <functional>

#include "data/FieldText.h"

namespace morvane::data {
namespace {
constexpr size_t kChunkBytes = 4 << 20;
} // namespace

FieldLookup::FieldLookup(DbfFile& file, int fieldIndex) : file_(file), field_(file.fields().at(fieldIndex)) {}

uint64_t FieldLookup::hashOf(const char* row) const {
    return std::hash<std::string_view>{}(trimStored(std::string_view(row + field_.offset, field_.length)));
}

void FieldLookup::setHash(uint32_t recno, uint64_t hash) {
    if (rowHash_.size() < recno) rowHash_.resize(recno, 0);
    if (rowHash_[recno - 1] == hash && hash != 0) return;
    rowHash_[recno - 1] = hash;
    recent_.emplace(hash, recno);
}

void FieldLookup::resort() {
    sorted_.clear();
    sorted_.reserve(rowHash_.size());
    for (uint32_t i = 0; i < rowHash_.size(); ++i)
        sorted_.emplace_back(rowHash_[i], i + 1);
    std::sort(sorted_.begin(), sorted_.end());
    recent_.clear();
}

void FieldLookup::scan() {
    const uint64_t foreign = file_.foreignChanges();
    const FileStamp before = file_.stamp();
    const uint32_t rows = file_.rowCount();
    const size_t rowLength = file_.rowLength();
    const uint32_t perChunk = static_cast<uint32_t>(std::max<size_t>(1, kChunkBytes / rowLength));
    std::vector<char> buffer(size_t(perChunk) * rowLength);
    if (!valid_) {
        rowHash_.assign(rows, 0);
        sorted_.clear();
        recent_.clear();
    }
    rowHash_.resize(rows, 0);
    for (uint32_t first = 1; first <= rows;) {
        uint32_t got = file_.readRows(first, std::min(perChunk, rows - first + 1), buffer.data());
        if (got == 0) break;
        for (uint32_t i = 0; i < got; ++i) {
            uint64_t h = hashOf(&buffer[size_t(i) * rowLength]);
            if (!valid_)
                rowHash_[first + i - 1] = h;
            else
                setHash(first + i, h);
        }
        first += got;
    }
    if (!valid_ || recent_.size() > sorted_.size() / 8 + 1024) resort();
    valid_ = true;
    known_ = before;
    foreignSeen_ = foreign;
}

void FieldLookup::sync() {
    if (!valid_ || file_.foreignChanges() != foreignSeen_ || !(file_.stamp() == known_)) scan();
}

std::vector<uint32_t> FieldLookup::candidates(std::string_view stored) {
    sync();
    const uint64_t h = std::hash<std::string_view>{}(stored);
    std::vector<uint32_t> out;
    auto range = std::equal_range(sorted_.begin(), sorted_.end(), std::make_pair(h, uint32_t(0)),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    auto recent = recent_.equal_range(h);
    for (auto it = recent.first; it != recent.second; ++it)
        out.push_back(it->second);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    std::erase_if(out, [&](uint32_t r) { return r > rowHash_.size() || rowHash_[r - 1] != h; });
    return out;
}

void FieldLookup::ownWrite(const FileStamp& before, uint32_t recno, const char* row) {
    if (!valid_) return;
    // Rows between the ones we know and this one (passed over by an append) are read at the next sync.
    const bool contiguous = recno <= rowHash_.size() + 1;
    setHash(recno, hashOf(row));
    if (recent_.size() > sorted_.size() / 4 + 4096) resort();
    if (before == known_ && contiguous && file_.foreignChanges() == foreignSeen_) known_ = file_.stamp();
}

} // namespace morvane::data
