#include "data/TableReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <unordered_set>

#include "data/FileOrderPasses.h"
#include "data/IndexKey.h"
#include "data/OrderWalker.h"
#include "data/RowFetcher.h"
#include "data/RowPlacer.h"
#include "data/mdx/MdxFile.h"
#include "data/mdx/TagScan.h"
#include "lib/Errors.h"

namespace morvane::data {
namespace {

// The deletion flag of every row the file holds, read in large sequential chunks: one bit a row, and
// no more than a chunk of the file in memory at a time.
class DeletionFlags {
public:
    explicit DeletionFlags(const DbfFile& file) {
        const size_t rowLength = file.rowLength();
        const uint32_t perChunk = static_cast<uint32_t>(std::max<size_t>(1, (1u << 20) / rowLength));
        std::vector<char> chunk(size_t(perChunk) * rowLength);
        words_.reserve(file.rowCount() / 64 + 1);
        for (uint32_t got = perChunk; got == perChunk;) {
            got = file.readRows(rows_ + 1, perChunk, chunk.data());
            words_.resize((size_t(rows_) + got + 63) / 64);
            for (uint32_t i = 0; i < got; ++i)
                if (chunk[size_t(i) * rowLength] == '*') {
                    const size_t bit = size_t(rows_) + i;
                    words_[bit / 64] |= uint64_t(1) << (bit % 64);
                }
            rows_ += got;
        }
    }
    uint32_t rows() const { return rows_; } // rows 1 to rows() were read
    bool deleted(uint32_t recno) const {
        const size_t bit = recno - 1;
        return (words_[bit / 64] >> (bit % 64)) & 1;
    }

private:
    uint32_t rows_ = 0;
    std::vector<uint64_t> words_;
};

// The most rows a batch of the bulk walks holds: 16 MB of them.
size_t largestRowBatch(size_t rowLength) {
    return std::max<size_t>(4096, (16u << 20) / std::max<size_t>(1, rowLength));
}

// The size of the batch after one of `size` rows. Batches start small and grow fourfold, so a walk
// stopped after a screenful reads only that. With `firstScreen` the third takes the first three to a
// hundred rows, the first screen of a listing, so that a listing into head or a pager reads no row
// past it before it is shown (a walk of a range of keys goes on in fourfold steps: their batches
// fall better on its rows). On a local disk, past a few thousand rows
// the next batch is the largest at once: a batch of an order that lies scattered over the table costs a read
// of the whole table whatever its size, so middle-sized ones would cost whole reads for few rows. On a share
// every row is a request of its own and the growth goes on step by step.
size_t nextRowBatch(size_t size, size_t largest, bool remote, bool firstScreen) {
    constexpr size_t kScreenfuls = 4096;
    constexpr size_t kSecond = 16, kFirstScreen = 100;
    if (!remote && size >= kScreenfuls) return largest;
    if (firstScreen && size == kSecond) return std::min(kFirstScreen - 4 - kSecond, largest);
    return std::min(size * 4, largest);
}

std::atomic<size_t> g_entriesThroughTag{WholeOrderWalk{}.entriesThroughTag};
std::atomic<size_t> g_passBytes{WholeOrderWalk{}.passBytes};

} // namespace

WholeOrderWalk wholeOrderWalk() {
    return {g_entriesThroughTag.load(), g_passBytes.load()};
}

void setWholeOrderWalk(const WholeOrderWalk& limits) {
    g_entriesThroughTag = limits.entriesThroughTag;
    g_passBytes = limits.passBytes;
}

void TableReader::fail(const std::string& message) const {
    throw morvane::Error(name_ + ": " + message);
}

void TableReader::checkActive() const {
    if (!active()) fail("Cannot perform this operation on a closed dataset");
}

const std::vector<DbfFieldDef>& TableReader::fileFields() const {
    static const std::vector<DbfFieldDef> none;
    return table_.file ? table_.file->fields() : none;
}

bool TableReader::isLive(uint32_t recno, char* row) const {
    return recno != 0 && table_.file->readRow(recno, row) && row[0] != '*';
}

// The tag of that name (case ignored) among those this table keeps up to date: its place in
// the open table's tagOfKey and keys, -1 when there is none.
int TableReader::keptTagOf(std::string_view tagName) const {
    if (!table_.mdx || tagName.empty()) return -1;
    const int tag = table_.mdx->findTag(tagName);
    if (tag < 0) return -1;
    auto it = std::find(table_.tagOfKey.begin(), table_.tagOfKey.end(), tag);
    return it == table_.tagOfKey.end() ? -1 : static_cast<int>(it - table_.tagOfKey.begin());
}

std::string TableReader::orderNameOf(std::string_view orderName) const {
    const int kept = keptTagOf(orderName);
    if (kept < 0) return {};
    return table_.mdx->tags()[static_cast<size_t>(table_.tagOfKey[static_cast<size_t>(kept)])].name;
}

// The tag of that name among those this table keeps up to date, else row numbers.
std::unique_ptr<OrderWalker> TableReader::walkerOf(std::string_view orderName, std::string* tagName) const {
    const int kept = keptTagOf(orderName);
    if (kept >= 0) {
        const int tag = table_.tagOfKey[static_cast<size_t>(kept)];
        *tagName = table_.mdx->tags()[static_cast<size_t>(tag)].name;
        return makeTagWalker(*table_.mdx, tag, table_.keys[static_cast<size_t>(kept)]);
    }
    tagName->clear();
    return makeRowNumberWalker(*table_.file);
}

bool TableReader::readRow(uint32_t recno, RowView& row) const {
    checkActive();
    row.bytes_.resize(table_.file->rowLength());
    if (!table_.file->readRow(recno, row.bytes_.data())) {
        row.bytes_.clear();
        row.recno_ = 0;
        return false;
    }
    row.recno_ = recno;
    row.source_ = this;
    return true;
}

bool TableReader::isDeleted(uint32_t recno) const {
    checkActive();
    std::string row(table_.file->rowLength(), ' ');
    return table_.file->readRow(recno, row.data()) && row[0] == '*';
}

std::vector<uint32_t> TableReader::liveRecNos(std::string_view orderName) const {
    checkActive();
    std::string tagName;
    std::unique_ptr<OrderWalker> walker = walkerOf(orderName, &tagName);
    if (!orderName.empty() && tagName.empty()) fail("Index '" + std::string(orderName) + "' not found");
    return liveRecNosOf(*walker);
}

std::vector<uint32_t> TableReader::orderEntries(std::string_view orderName, const IndexBlocks* known) const {
    checkActive();
    std::string tagName;
    std::unique_ptr<OrderWalker> walker = walkerOf(orderName, &tagName);
    if (!orderName.empty() && tagName.empty()) fail("Index '" + std::string(orderName) + "' not found");
    std::vector<uint32_t> out;
    out.reserve(table_.file->rowCount()); // one key a row: no list left behind by growing
    walker->appendAll(out, known);
    return out;
}

// The order's entries in one go, then filtered by the rows' deletion flags. The flags are read first:
// a row another program appends meanwhile lies past them and is read on its own, so it is kept exactly
// when a walk would show it.
std::vector<uint32_t> TableReader::liveRecNosOf(const OrderWalker& order) const {
    const DeletionFlags flags(*table_.file);
    std::vector<uint32_t> out;
    out.reserve(size_t(flags.rows()) + flags.rows() / 64 + 16);
    order.appendAll(out);
    std::string row(table_.file->rowLength(), ' ');
    std::erase_if(out, [&](uint32_t r) {
        return r == 0 || (r <= flags.rows() ? flags.deleted(r) : !isLive(r, row.data()));
    });
    return out;
}

// The tag's entries are taken in batches and each batch's rows read in runs of near row numbers: a
// range of a tag is scattered over the table, and one read per row would cost a system call each (a
// round trip on a network share). Batches start small, so a walk stopped after a few rows reads only
// those.
void TableReader::walkFromKey(
    std::string_view tagName, std::string_view fromKey,
    const std::function<bool(std::string_view key, const RowView& row)>& visit) const {
    walkTagFrom(tagName, fromKey, std::nullopt, visit);
}

void TableReader::walkKeyRange(
    std::string_view tagName, std::string_view fromKey, std::string_view toKey,
    const std::function<bool(std::string_view key, const RowView& row)>& visit) const {
    walkTagFrom(tagName, fromKey, toKey, visit);
}

void TableReader::walkTagFrom(
    std::string_view tagName, std::string_view fromKey, std::optional<std::string_view> toKey,
    const std::function<bool(std::string_view key, const RowView& row)>& visit) const {
    checkActive();
    const int kept = keptTagOf(tagName);
    if (kept < 0) fail("Index '" + std::string(tagName) + "' not found");
    MdxFile::Cursor cursor = table_.mdx->cursor(table_.tagOfKey[static_cast<size_t>(kept)]);
    const bool more = cursor.seekKey(fromKey);
    walkCursor(cursor, more, toKey, visit);
}

// Batches start small, so a walk stopped after a screenful reads only that; they grow to 16 MB of
// rows (100,000 register rows), so a walk of a whole order reads the table some ten times rather than
// once for every few thousand rows: on a local disk neighbouring rows are read together, and the rows
// of a batch of a tenth of the table lie a few rows apart. The rows of a batch are kept in the order's
// sequence, so handing them out reads memory in order.
template <class TagCursor>
TableReader::CursorStop
TableReader::walkCursor(TagCursor& cursor, bool more, std::optional<std::string_view> toKey,
                        const std::function<bool(std::string_view key, const RowView& row)>& visit,
                        size_t stopBefore, bool firstScreen) const {
    const size_t rowLength = table_.file->rowLength();
    const size_t largestBatch = largestRowBatch(rowLength);
    RowFetcher fetcher(*table_.file);
    std::vector<std::pair<std::string, uint32_t>> batch;
    std::vector<uint32_t> wanted;
    RowView row;
    row.bytes_.resize(rowLength);
    row.source_ = this;
    CursorStop stop;
    size_t batchSize = 4;
    while (more) {
        if (stop.entries + batchSize > stopBefore) {
            stop.stopped = true;
            return stop;
        }
        batch.clear();
        batch.emplace_back(cursor.key(), cursor.recno());
        more = cursor.nextEntries(batchSize - 1, batch) == batchSize - 1 && cursor.next();
        batchSize = nextRowBatch(batchSize, largestBatch, fetcher.remote(), firstScreen);
        stop.entries += batch.size();
        stop.lastKey = batch.back().first;
        stop.lastRecno = batch.back().second;
        if (toKey) {
            const auto past = std::find_if(batch.begin(), batch.end(), [&](const auto& entry) {
                return std::string_view(entry.first).substr(0, toKey->size()) > *toKey;
            });
            if (past != batch.end()) {
                batch.erase(past, batch.end());
                more = false;
            }
        }
        wanted.clear();
        for (const auto& entry : batch)
            wanted.push_back(entry.second);
        fetcher.fetch(wanted);
        for (size_t i = 0; i < batch.size(); ++i) {
            const char* bytes = fetcher.row(i);
            if (!bytes || bytes[0] == '*') continue;
            std::memcpy(row.bytes_.data(), bytes, rowLength);
            row.recno_ = batch[i].second;
            if (!visit(batch[i].first, row)) return stop;
        }
    }
    return stop;
}

void TableReader::walkRows(std::string_view orderName,
                           const std::function<bool(const RowView& row)>& visit) const {
    checkActive();
    if (!orderName.empty()) {
        const int kept = keptTagOf(orderName);
        if (kept < 0) fail("Index '" + std::string(orderName) + "' not found");
        MdxFile::Cursor cursor = table_.mdx->cursor(table_.tagOfKey[static_cast<size_t>(kept)]);
        const bool more = cursor.first();
        walkCursor(cursor, more, std::nullopt,
                   [&](std::string_view, const RowView& row) { return visit(row); });
        return;
    }
    // Row-number order: runs of rows from the start, growing to a few megabytes a read.
    const size_t rowLength = table_.file->rowLength();
    const uint32_t largest = uint32_t(std::max<size_t>(1, (4u << 20) / rowLength));
    std::vector<char> chunk;
    RowView row;
    row.bytes_.resize(rowLength);
    row.source_ = this;
    uint32_t count = 64;
    for (uint32_t first = 1;; first += count, count = std::min(count * 4, largest)) {
        chunk.resize(size_t(count) * rowLength);
        const uint32_t got = table_.file->readRows(first, count, chunk.data());
        for (uint32_t i = 0; i < got; ++i) {
            const char* bytes = &chunk[size_t(i) * rowLength];
            if (bytes[0] == '*') continue;
            std::memcpy(row.bytes_.data(), bytes, rowLength);
            row.recno_ = first + i;
            if (!visit(row)) return;
        }
        if (got < count) return;
    }
}

std::string TableReader::keyOf(std::string_view tagName, const RowView& row) const {
    checkActive();
    const int kept = keptTagOf(tagName);
    if (kept < 0) fail("Index '" + std::string(tagName) + "' not found");
    return table_.keys[static_cast<size_t>(kept)].of(row.bytes().data());
}

std::vector<uint32_t> TableReader::orderEntries(std::string_view tagName, std::string& keys) const {
    checkActive();
    const int kept = keptTagOf(tagName);
    if (kept < 0) fail("Index '" + std::string(tagName) + "' not found");
    std::vector<uint32_t> out;
    out.reserve(table_.file->rowCount());
    mdx::appendTagRecNos(table_.mdx->path(), table_.tagOfKey[static_cast<size_t>(kept)], out, nullptr, &keys);
    return out;
}

void TableReader::walkRowsPlaced(std::string_view orderName,
                                 const std::function<bool(const RowView& row)>& visit,
                                 const MisplacedRowNotice& misplaced) const {
    checkActive();
    if (orderName.empty()) {
        walkRows(orderName, visit);
        return;
    }
    const int kept = keptTagOf(orderName);
    if (kept < 0) fail("Index '" + std::string(orderName) + "' not found");
    const int tag = table_.tagOfKey[static_cast<size_t>(kept)];
    MdxFile::Cursor cursor = table_.mdx->cursor(tag);
    RowPlacer placer(table_.keys[static_cast<size_t>(kept)], table_.file->rowCount(), visit, misplaced);
    bool going = true;
    const auto meet = [&](std::string_view entryKey, const RowView& row) {
        return going = placer.meet(entryKey, row);
    };
    const WholeOrderWalk limits = wholeOrderWalk();
    const size_t throughTag = std::max(limits.entriesThroughTag, size_t(table_.file->rowCount()) / 64);
    const CursorStop stop = walkCursor(cursor, cursor.first(), std::nullopt, meet, throughTag, true);
    if (going && stop.stopped) going = walkRestInFileOrder(tag, cursor, stop, placer, limits.passBytes);
    if (going) placer.finish();
}

// The entries after those the cursor walked, from the tag in one pass, and their rows from the table
// in file order. Should the tag not be where the cursor left it (another program changed the index
// meanwhile), the cursor goes on instead.
template <class TagCursor>
bool TableReader::walkRestInFileOrder(int tag, TagCursor& cursor, const CursorStop& stop, RowPlacer& placer,
                                      size_t passBytes) const {
    std::vector<uint32_t> entries;
    entries.reserve(table_.file->rowCount());
    std::string keys;
    mdx::appendTagRecNos(table_.mdx->path(), tag, entries, nullptr, &keys);
    const size_t keyLength = cursor.key().size();
    const auto sameEntry = [&](size_t i, std::string_view key, uint32_t recno) {
        return i < entries.size() && entries[i] == recno && keys.size() >= (i + 1) * keyLength &&
               std::string_view(keys).substr(i * keyLength, keyLength) == key;
    };
    bool going = true;
    if (keys.size() != entries.size() * keyLength || !sameEntry(stop.entries, cursor.key(), cursor.recno()) ||
        (stop.entries > 0 && !sameEntry(stop.entries - 1, stop.lastKey, stop.lastRecno))) {
        std::vector<uint32_t>().swap(entries);
        std::string().swap(keys);
        walkCursor(cursor, true, std::nullopt, [&](std::string_view entryKey, const RowView& row) {
            return going = placer.meet(entryKey, row);
        });
        return going;
    }
    RowView row;
    row.bytes_.resize(table_.file->rowLength());
    row.source_ = this;
    walkInFileOrder(
        *table_.file, entries, stop.entries, passBytes, [&](uint32_t recno) { return !placer.knows(recno); },
        [&](size_t i, const char* bytes) {
            const std::string_view entryKey = std::string_view(keys).substr(i * keyLength, keyLength);
            if (!bytes)
                going = !placer.knows(entries[i]) || placer.meetAgain(entryKey, entries[i]);
            else if (bytes[0] == '*')
                return true;
            else {
                std::memcpy(row.bytes_.data(), bytes, row.bytes_.size());
                row.recno_ = entries[i];
                going = placer.meet(entryKey, row);
            }
            return going;
        });
    return going;
}

void TableReader::walkRecNos(const std::vector<uint32_t>& recnos,
                             const std::function<bool(const RowView& row)>& visit) const {
    checkActive();
    const size_t rowLength = table_.file->rowLength();
    const size_t largestBatch = largestRowBatch(rowLength);
    RowFetcher fetcher(*table_.file);
    std::vector<uint32_t> wanted;
    RowView row;
    row.bytes_.resize(rowLength);
    row.source_ = this;
    size_t batchSize = 4;
    for (size_t from = 0; from < recnos.size();
         from += batchSize, batchSize = nextRowBatch(batchSize, largestBatch, fetcher.remote(), false)) {
        const size_t to = std::min(recnos.size(), from + batchSize);
        wanted.assign(recnos.begin() + long(from), recnos.begin() + long(to));
        fetcher.fetch(wanted);
        for (size_t i = from; i < to; ++i) {
            const char* bytes = fetcher.row(i - from);
            if (!bytes || bytes[0] == '*') continue;
            std::memcpy(row.bytes_.data(), bytes, rowLength);
            row.recno_ = recnos[i];
            if (!visit(row)) return;
        }
    }
}

} // namespace morvane::data
