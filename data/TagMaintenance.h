#pragma once
// The tags of a table's production index made again from the rows, or checked against them, all
// tags at once: after a bulk load, on request, when a writer died half-way through the index, or when
// another program wrote rows without keeping the index.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/DbfFile.h"
#include "data/IndexKey.h"
#include "data/OpenTable.h"
#include "data/mdx/MdxFile.h"

namespace morvane::data {

// Messages of the index's upkeep.
inline constexpr const char* kExclusiveRequired = "Exclusive access is required for this operation.";

// Calls `visit` for every row in row-number order, deleted ones included, reading large chunks.
// False when the file got shorter meanwhile and the last rows could not be read.
bool forEachRow(const DbfFile& table, const std::function<void(uint32_t recno, const char* row)>& visit);
// The same for rows 1 to `rows` only, whatever the file holds by now.
bool forEachRow(const DbfFile& table, uint32_t rows,
                const std::function<void(uint32_t recno, const char* row)>& visit);

// The table's row count with no writer of this system half-way through an append: every such writer
// appends inside a write section of the index, so the count is read under the index's read lock.
uint32_t settledRowCount(const DbfFile& table, MdxFile& index);

// Builds these tags again from every row: each key after the equal keys of lower row numbers. All
// of them inside one write section of the index, so a program that dies half-way leaves the index
// marked unfinished. Nothing may append rows meanwhile: the caller holds the table to itself
// (DbfFile::tryExclusive) or the index's write section. A tag whose expression this system cannot
// compute is left alone; the names of those are returned. Failures of the index come as they are.
// The old trees are read only to hand their blocks out again, and not even that when damaged.
std::vector<std::string> buildTagsFromRows(const DbfFile& table, MdxFile& index,
                                           const std::vector<int>& tags);
// Every tag of the index; once they are all built the index no longer counts as interrupted.
std::vector<std::string> buildAllTagsFromRows(const DbfFile& table, MdxFile& index);

// Adds to every tag the keys of the rows another program appended past those the index last saw (its
// record of the rows every tag held), when that is all that differs as far as cheap looks tell: no
// writer died inside the index, the new rows a small part of the table, the trees' edges sound, the
// last row the index saw still at the end of its key's entries in every tag, and no new row's key
// there before it is added. Then the tags hold what a build from every row would give them, having
// read the new rows and the paths their keys go down. Inside the index's write section. `keys` are
// the expressions of `tags`, in step.
struct KeysOfAppendedRows {
    uint32_t rows = 0;  // rows whose keys were added; 0 when nothing was done
    bool built = false; // a new row's key was found there already: every tag was built from the rows
    std::string why;    // as whyTagsLagBehind says it
};
KeysOfAppendedRows addKeysOfAppendedRows(const DbfFile& table, MdxFile& index, const std::vector<int>& tags,
                                         const std::vector<IndexKey>& keys);

// Why these tags do not hold the rows the table has, as far as an opening can tell cheaply; empty
// when nothing says so. Two signals that another program wrote rows without keeping the index: a tag
// whose key count is not the row count (rows appended, or the table cut or replaced; the keys are
// only counted, a walk of every tree, when the index's record of the rows it saw is not the table's
// count, and otherwise the first and last path of each tree are looked at), and a table
// header dated on a later day than the index's last update (rows changed in place on a later day
// than any write to the index; a date past today is not trusted). A damaged tree met on the way is
// a reason too. Run it under the index's read or write lock. File times are no signal: this system
// changes rows without touching the index (a key that did not change, a deletion) and writes part
// of the index through a shared mapping, whose writes move the file's time only now and then.
std::string whyTagsLagBehind(const DbfFile& table, MdxFile& index, const std::vector<int>& tags);

// What writing a new index from the rows did.
struct IndexFromRows {
    uint32_t rows = 0;
    std::vector<std::string> built; // tag names, in the order of the new file
    // Tags of the old file this system cannot compute, left out: "NAME (EXPRESSION)".
    std::vector<std::string> dropped;
    // Tags of the old file whose definition differed from the one required: "NAME (OLD EXPRESSION)".
    std::vector<std::string> redefined;
};

// A new production index for `table`, made from its rows alone: the `required` tags with these
// definitions, whatever the old file says of tags of those names, then the other tags of the old
// file that this system can compute (when its tag table can still be read; its trees never are).
// Written beside the old file and put in its place in one step, so a failure leaves the old index
// as it was; the table's production index flag is set. The caller holds the table to itself, and
// reopens the index afterwards. Throws morvane::Error when a required tag names fields the table
// lacks, or on a write failure.
IndexFromRows writeIndexFromRows(DbfFile& table, const std::string& mdxPath,
                                 const std::vector<TagDef>& required);

// What the check found in one tag.
struct TagCheck {
    std::string name;
    std::string expression;
    uint64_t keys = 0; // entries walked for rows of the check; 0 when the tree itself is unsound
    // The first few problems, one line each, then "e mais N problemas"; empty when sound.
    std::vector<std::string> problems;
    std::string summary() const; // "NAME (EXPRESSION): N chaves"
};

// Checks every tag against rows 1 to `rows` (settledRowCount): the tree sound, its keys ascending,
// and each of those rows, live or deleted, present exactly once with the key its values give. Each
// tag is checked under the index's read lock, so writers of this system wait for one tag at a time,
// never for the whole check; keys of rows appended since the count was taken are passed over. Throws
// morvane::Error when the rows cannot be read.
std::vector<TagCheck> checkTagsAgainstRows(const DbfFile& table, MdxFile& index, uint32_t rows);
// The same for the rows the table holds now (settledRowCount).
std::vector<TagCheck> checkTagsAgainstRows(const DbfFile& table, MdxFile& index);

// The production index of a table a dataset holds open, as its opening finds it and leaves it: the
// index opened, made or completed from the rows, checked cheaply against the rows and mended, and
// rebuilt when the owner asks or a writer finds that another died half-way. It sets the open table's
// index and the keys of the tags kept up to date on writes, and makes the table read-only when the
// index may only be read or one of its tags cannot be computed. `mdxPath` is where the index lives,
// `stem` the name it gives its tags' file, `required` the tags the table's owner defines.
class TagMaintenance {
public:
    explicit TagMaintenance(OpenTable table) : table_(table) {}
    TagMaintenance(const TagMaintenance&) = delete;
    TagMaintenance& operator=(const TagMaintenance&) = delete;

    // Opening, with the table file open and before anything is read through the index.
    void checkIndexFile(const std::string& mdxPath, OpenMode mode);
    void openIndex(const std::string& mdxPath, const std::string& stem, const std::vector<TagDef>& required);
    void mendEnd(); // after openIndex
    // Why the last opening built the tags again from the rows; empty when it did not.
    const std::string& rebuiltOnOpen() const { return rebuiltOnOpen_; }
    // Rows whose keys the last opening added to the tags (addKeysOfAppendedRows) rather than build
    // them all again; rebuiltOnOpen() then says why as a build would.
    uint32_t caughtUpOnOpen() const { return caughtUpOnOpen_; }
    // Why the last opening made the table read-only because of its index ("o índice X.mdx tem a
    // etiqueta ..."); empty when it did not.
    const std::string& readOnlyBecause() const { return readOnlyBecause_; }

    // The index's write section for a change of rows and keys, the tags first built again when a
    // writer died inside one.
    MdxFile::WriteGuard lockForWrite();
    void rebuildAllTags();

    // A new index from the rows alone (writeIndexFromRows), with the table to ourselves; the caller
    // then drops whatever walks the old index and opens the new one with reopenIndex, which leaves
    // rebuiltOnOpen() saying what the opening did.
    void writeIndexFromRows(const std::string& mdxPath, const std::vector<TagDef>& required);
    void reopenIndex(const std::string& mdxPath, const std::string& stem,
                     const std::vector<TagDef>& required);
    // Problems found in the tags (checkTagsAgainstRows), one line each prefixed with the tag's name.
    std::vector<std::string> verify();

private:
    void buildTags(const std::vector<int>& tags);

    OpenTable table_;
    std::string rebuiltOnOpen_;
    uint32_t caughtUpOnOpen_ = 0;
    std::string readOnlyBecause_;
};

} // namespace morvane::data
