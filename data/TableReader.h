#pragma once
// The rows of a table a dataset holds open, read without moving its cursor and without touching a
// row being edited: any one row, every live row of an order, a range of keys of a tag, a list of
// rows. Bulk reads take the rows in batches read sorted and coalesced (RowFetcher), so a listing, an
// export or a sum over a range of dates costs the rows it reads, not a system call a row. Nothing
// here writes. Rows another program appends, changes or deletes show at the next read.
//
// The dataset's field objects read the rows read here (Field::asString(const RowView&) and the
// like). Every operation runs on the caller's thread. On a closed table every read fails with
// "Cannot perform this operation on a closed dataset" (prefixed, as all failures here, with the
// dataset's component name and ": ").
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DbfFile.h"
#include "data/OpenTable.h"
#include "data/RowView.h"
#include "data/mdx/MdxTypes.h"

namespace morvane::data {

class OrderWalker;
class RowPlacer;

// How a walk of a whole order (walkRowsPlaced) reads its rows: its first entries through the tag, in
// batches that start small and grow, so a walk stopped after a screenful (a listing into a pager, or
// head) reads that screenful; past `entriesThroughTag` entries (or a 64th of the table's rows, when
// that is more) the rest of the order by passes over the table in file order, holding at most
// `passBytes` of rows at a time (FileOrderPasses). Process-wide: the tests lower them to see both ways
// meet at a small table, or set `entriesThroughTag` to SIZE_MAX for the walk through the tag alone.
struct WholeOrderWalk {
    size_t entriesThroughTag = 1400;
    size_t passBytes = size_t(64) << 20;
};
WholeOrderWalk wholeOrderWalk();
void setWholeOrderWalk(const WholeOrderWalk& limits);

// A row met through a tag whose key, computed from the row's bytes, is not the key of the entry it
// was met under: another program changed the row without keeping the index.
struct MisplacedRow {
    uint32_t recno = 0;
    std::string entryKey; // where the tag holds it, blank-padded to the key length
    std::string rowKey;   // where its values put it
    // The walk had passed the place its values give when it met the row: handed where it was met.
    bool late = false;
};
using MisplacedRowNotice = std::function<void(const MisplacedRow&)>;

class TableReader {
public:
    // `name`: the dataset's component name, which outlives the reader.
    TableReader(const std::string& name, OpenTable table) : name_(name), table_(table) {}
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    bool active() const { return table_.file != nullptr; }
    // The field descriptors of the open file, as another program may have made them; empty while
    // closed.
    const std::vector<DbfFieldDef>& fileFields() const;
    const DbfFieldDef& fileField(int index) const {
        return table_.file->fields()[size_t(index)];
    } // while open
    // The bytes of a row of the open file, deletion flag included; 0 while closed.
    size_t rowLength() const { return table_.file ? table_.file->rowLength() : 0; }
    // The code page of the rows' text.
    int codePage() const { return table_.codePage; }
    // Whether a tag of that name (case ignored) gives an order, the tags of an index the opening
    // could not trust (a reader's) giving none. False while closed.
    bool hasOrder(std::string_view tagName) const { return keptTagOf(tagName) >= 0; }
    // The name of the order that name gives (a kept tag's, as the index spells it), empty for
    // row-number order.
    std::string orderNameOf(std::string_view orderName) const;

    // Reads any row (deleted ones too) into `row` for the field objects to read. False, and `row`
    // emptied, when the file holds no such row.
    bool readRow(uint32_t recno, RowView& row) const;
    bool isDeleted(uint32_t recno) const;

    // The row numbers of every live row in the order of that tag (row-number order for an empty
    // name), as a walk of the order would visit them now. One pass over the tag's tree, leaf after
    // leaf, and over the rows' deletion flags, read in large chunks: well under a tenth of a second
    // and about 1 MB besides the result for a million rows. A name no tag has: "Index 'NAME' not
    // found".
    std::vector<uint32_t> liveRecNos(std::string_view orderName) const;
    // Every entry of order `orderName`, deleted rows included, from the tag alone: no row of the table
    // is read. For a caller that already knows which rows are live (it has just read them).
    std::vector<uint32_t> orderEntries(std::string_view orderName) const {
        return orderEntries(orderName, nullptr);
    }
    // The same, taking the index blocks another opening of the table already read (its
    // Dataset::indexBlocksRead) instead of reading them again, while the index is as it read them.
    std::vector<uint32_t> orderEntries(std::string_view orderName, const IndexBlocks* known) const;

    // The live rows of tag `tagName` from the first entry whose key is >= `fromKey`, in key order, each
    // read into a RowView and handed with its key (blank-padded to the key length) to `visit` until it
    // returns false or the tag ends. Costs the descent to that key and the rows visited, not the table:
    // how a range of one tag is summed. A name no tag has: "Index 'NAME' not found".
    void walkFromKey(std::string_view tagName, std::string_view fromKey,
                     const std::function<bool(std::string_view key, const RowView& row)>& visit) const;
    // The same up to the last entry whose key, cut to the length of `toKey`, is not greater than
    // `toKey`: a walk of a range reads no row past it, however its batches fall.
    void walkKeyRange(std::string_view tagName, std::string_view fromKey, std::string_view toKey,
                      const std::function<bool(std::string_view key, const RowView& row)>& visit) const;

    // The key the tag of that name gives a row's bytes (blank-padded to the key length). A name no
    // tag has: "Index 'NAME' not found".
    std::string keyOf(std::string_view tagName, const RowView& row) const;
    // orderEntries of a tag with each entry's key too, appended to `keys` one after the other, each
    // as long as the tag's keys.
    std::vector<uint32_t> orderEntries(std::string_view tagName, std::string& keys) const;

    // walkRows, each row checked against the key of the entry it is met under. A row whose values
    // give another key is told to `misplaced` and handed at the place that key gives (after the rows
    // of an equal key), unless the walk has passed that place already: then where it is met (late).
    // A row the tag holds more than once is handed once. Each misplaced row is held in memory until
    // its place comes. Row-number order has no keys: walkRows. A walk that goes on past its first
    // screens reads the rest of the order's rows in file order (WholeOrderWalk): on a network share
    // the table's bytes in a few hundred requests rather than a request a row.
    void walkRowsPlaced(std::string_view orderName, const std::function<bool(const RowView& row)>& visit,
                        const MisplacedRowNotice& misplaced) const;
    // Every live row of order `orderName` (a tag this table keeps; row-number order for an empty
    // name), in that order, handed to `visit` until it returns false. The order's entries are taken
    // in batches that start small and grow, and each batch's rows are read sorted and coalesced
    // (RowFetcher): a caller that stops after a screenful has read one path down the tag and that
    // screenful's rows, not the table. A name no tag has: "Index 'NAME' not found".
    void walkRows(std::string_view orderName, const std::function<bool(const RowView& row)>& visit) const;
    // The live rows among `recnos`, in that sequence, read as walkRows reads them: for an order
    // computed from the rows.
    void walkRecNos(const std::vector<uint32_t>& recnos,
                    const std::function<bool(const RowView& row)>& visit) const;

    // ---- for the dataset that holds the table
    void checkActive() const;
    // A walker of the tag of that name among those this table keeps up to date, whose name goes to
    // `tagName`; else of row numbers, `tagName` emptied.
    std::unique_ptr<OrderWalker> walkerOf(std::string_view orderName, std::string* tagName) const;
    // liveRecNos of that order.
    std::vector<uint32_t> liveRecNosOf(const OrderWalker& order) const;

private:
    [[noreturn]] void fail(const std::string& message) const;
    bool isLive(uint32_t recno, char* row) const;
    int keptTagOf(std::string_view tagName) const;
    // walkFromKey, up to `toKey` when given (walkKeyRange).
    void walkTagFrom(std::string_view tagName, std::string_view fromKey,
                     std::optional<std::string_view> toKey,
                     const std::function<bool(std::string_view key, const RowView& row)>& visit) const;
    // Where walkCursor left off: how many entries it took, the last one, and whether it stopped
    // short of a batch that would have gone past `stopBefore` entries (the cursor stands on the first
    // entry not taken).
    struct CursorStop {
        size_t entries = 0;
        bool stopped = false;
        std::string lastKey;
        uint32_t lastRecno = 0;
    };
    // From the entry the cursor stands on (when `more`), in batches: see walkRows. `firstScreen`: the
    // first batches make a listing's first screen.
    // A template over the index's cursor (MdxFile::Cursor, the only one) so that this header, which
    // the layers above read through Dataset::reader(), need not include the index file's.
    template <class TagCursor>
    CursorStop walkCursor(TagCursor& cursor, bool more, std::optional<std::string_view> toKey,
                          const std::function<bool(std::string_view key, const RowView& row)>& visit,
                          size_t stopBefore = SIZE_MAX, bool firstScreen = false) const;
    // The rest of walkRowsPlaced's walk after walkCursor stopped; false when the visitor stopped it.
    template <class TagCursor>
    bool walkRestInFileOrder(int tag, TagCursor& cursor, const CursorStop& stop, RowPlacer& placer,
                             size_t passBytes) const;

    const std::string& name_;
    OpenTable table_;
};

} // namespace morvane::data
