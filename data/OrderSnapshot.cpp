#include "data/OrderSnapshot.h"

#include "data/Dataset.h"

namespace morvane::data {

namespace {

OrderSnapshot WithDeletionFlags(Dataset& reading, const OrderSnapshotRequest& request) {
    // Every deletion flag is read (the table's size), then the tag.
    OrderSnapshot s;
    const uint32_t count = reading.recordCount();
    std::vector<uint32_t> live = reading.reader().liveRecNos("");
    std::vector<char> isLive(size_t(count) + 1, 0);
    for (const uint32_t r : live)
        if (r <= count) isLive[r] = 1;
    s.deleted.emplace();
    for (uint32_t r = 1; r <= count; ++r)
        if (!isLive[r]) s.deleted->push_back(r);
    if (request.order.empty()) {
        s.rows = std::move(live);
    } else {
        s.rows = reading.reader().orderEntries(request.order, request.blocksRead.get());
        std::erase_if(s.rows, [&](uint32_t r) { return r == 0 || (r <= count && !isLive[r]); });
    }
    s.liveRows = static_cast<int64_t>(s.rows.size());
    return s;
}

OrderSnapshot Filtered(Dataset& reading, const OrderSnapshotRequest& request) {
    // The rows are read once, in the file's sequence (the cheapest read, also on a share), which also
    // counts the live ones; the order's sequence comes from the tag alone.
    OrderSnapshot s;
    const RowFilter answers = request.filter(reading);
    std::vector<char> found;
    reading.reader().walkRows("", [&](const RowView& row) {
        ++s.liveRows; // the walk hands live rows only
        if (!answers || answers(row)) {
            if (found.size() <= row.recNo()) found.resize(row.recNo() + 1, 0);
            found[row.recNo()] = 1;
        }
        return true;
    });
    s.rows = reading.reader().orderEntries(request.order);
    std::erase_if(s.rows, [&](uint32_t r) { return r >= found.size() || !found[r]; });
    return s;
}

} // namespace

OrderSnapshot TakeOrderSnapshot(Dataset& reading, const OrderSnapshotRequest& request) {
    if (request.filter) return Filtered(reading, request);
    if (request.readDeletionFlags) return WithDeletionFlags(reading, request);
    // The order's entries from its tag alone; the rows known deleted left out.
    OrderSnapshot s;
    s.rows = reading.reader().orderEntries(request.order, request.blocksRead.get());
    const auto* known = request.knownDeleted.get();
    std::erase_if(s.rows, [&](uint32_t r) { return r == 0 || (known && known->count(r)); });
    s.liveRows = static_cast<int64_t>(s.rows.size());
    return s;
}

bool KeepLiveRows(Dataset& ds, std::vector<uint32_t>& rows, const std::function<void(const RowView&)>& read,
                  std::vector<uint32_t>& deleted) {
    std::unordered_set<uint32_t> live;
    try {
        ds.reader().walkRecNos(rows, [&](const RowView& row) {
            live.insert(row.recNo());
            read(row);
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
    const uint32_t inFile = ds.recordCount();
    std::erase_if(rows, [&](uint32_t r) {
        if (live.count(r)) return false;
        if (r <= inFile) deleted.push_back(r);
        return true;
    });
    return true;
}

OrderAround TakeOrderAround(Dataset& ds, uint32_t around, size_t each, bool asItStands) {
    OrderAround o;
    if (around != 0) {
        const Dataset::EntriesAround ao =
            asItStands ? ds.entriesAroundCurrent(each, each) : ds.entriesAround(around, each, each);
        if (ao.live) {
            o.around = around;
            o.atStart = ao.before.size() < each;
            o.atEnd = ao.after.size() < each;
            o.rows.assign(ao.before.rbegin(), ao.before.rend());
            o.rows.push_back(around);
            o.rows.insert(o.rows.end(), ao.after.begin(), ao.after.end());
            return o;
        }
    }
    o.rows = ds.entriesAfter(0, 2 * each);
    o.atEnd = o.rows.size() < 2 * each;
    return o;
}

} // namespace morvane::data
