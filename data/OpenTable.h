#pragma once
// The parts of a table a dataset holds open, as its reader (TableReader), its change watcher
// (ChangeWatcher) and the upkeep of its index (TagMaintenance) see them: references to the dataset's
// own members, so each part sees the files as they are at that moment (the index is opened again by
// a rebuild while the table stays open, and everything goes at closing).
//
// Internal to the dataset layer.
#include <memory>
#include <vector>

#include "data/DbfFile.h"

namespace morvane::data {

// Named only: a part that reaches the index or the keys includes their headers itself, so that the
// dataset's handle and the change watcher, seen from above the engine, do not.
class IndexKey;
class MdxFile;

struct OpenTable {
    std::unique_ptr<DbfFile>& file; // null while closed
    std::unique_ptr<MdxFile>& mdx;  // null when the table has no index open
    std::vector<IndexKey>& keys;    // one per tag of the index file this table maintains
    std::vector<int>& tagOfKey;     // mdx tag number of keys[i]
    bool& readOnly;                 // no row may be changed
    int& codePage;                  // of the rows' text
};

} // namespace morvane::data
