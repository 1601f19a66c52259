#pragma once
// The values the index file's facade (MdxFile) and its block layer (MdxStore, MdxTree, TagScan) both
// speak in, kept apart from either so that the layer below does not depend on the facade above it.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/Errors.h"

namespace morvane::data {

struct TagDef {
    std::string name;
    std::string expression;
    uint16_t keyLength = 0;
};

struct KeyEntry {
    std::string key;
    uint32_t recno = 0;
};

// Keys of one tag packed side by side, `keyLength` bytes each, with their row numbers: a million keys
// cost their bytes and four more each, not a string apiece.
struct KeyColumn {
    explicit KeyColumn(size_t length = 0) : keyLength(length) {}
    size_t keyLength;
    std::string keys;
    std::vector<uint32_t> recnos;

    size_t size() const { return recnos.size(); }
    // Blank-padded or cut to the key length.
    void add(std::string_view key, uint32_t recno) {
        const size_t at = keys.size();
        keys.append(key.substr(0, keyLength));
        keys.resize(at + keyLength, ' ');
        recnos.push_back(recno);
    }
    std::string_view keyAt(size_t i) const { return std::string_view(keys).substr(i * keyLength, keyLength); }
    void reserve(size_t n) {
        keys.reserve(n * keyLength);
        recnos.reserve(n);
    }
};

// Blocks of an index file already read, by page, with the header's change counter they belong to: a
// scan of a tag in another opening of the file takes them instead of reading them again, as long as
// the counter is still that one.
struct IndexBlocks {
    uint64_t changeCounter = ~0ULL; // none: blocks of no known state
    std::unordered_map<uint32_t, std::vector<uint8_t>> blocks;
};

// The index file is damaged or is no index file at all; the message says what is wrong.
class MdxError : public morvane::Error {
    using Error::Error;
};

} // namespace morvane::data
