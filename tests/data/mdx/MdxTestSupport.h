/*
 * Lets a test apply the same changes to an index and to a plain sorted list, then compare the two
 * as text. KeyModel holds the expected entries, walk and walkBackward collect the real ones
 * through a cursor, and render turns either side into lines. The model pads and cuts keys as the
 * index must, so both sides hold keys of full length. Index files live in a TempDir, which must
 * outlive the objects that have them open; fixtures therefore declare it before their file member.
 */
#pragma once
// Shared pieces of the index file tests: a private temporary folder, the register's four tags, a
// model of the expected key order and a walk of a tag through a cursor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/mdx/MdxFile.h"

namespace morvane::data::testing {

// The position in this list is the tag number that tests pass around: 0 DEPOSITO, 1 INCLUSAO, 2
// BANCO, 3 VALOR. Changing the order or the lengths changes the expected values in the tests.
inline std::vector<TagDef> registerTags() {
    return {{"DEPOSITO", "DTOS(DEPOSITO)", 8},
            {"INCLUSAO", "DTOS(INCLUSAO)", 8},
            {"BANCO", "BANCO+AGENCIA+CONTA", 17},
            {"VALOR", "STR(VALOR,15,2)", 15}};
}

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mdxtest-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the final
        // name is known after the call.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code is used so that a failed clean-up does not throw from
        // the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Also cuts: a key longer than length loses its tail.
inline std::string padded(std::string key, size_t length) {
    key.resize(length, ' ');
    return key;
}

// The order a tag must give: by key, equal keys in the order they were written.
class KeyModel {
public:
    explicit KeyModel(size_t keyLength) : length_(keyLength) {}
    void insert(const std::string& key, uint32_t recno) {
        KeyEntry e{padded(key, length_), recno};
        // upper_bound gives the place after all equal keys, which keeps them in writing order.
        // Writing A 1, B 2, A 3 gives A 1, A 3, B 2.
        auto at = std::upper_bound(entries_.begin(), entries_.end(), e,
                                   [](const KeyEntry& a, const KeyEntry& b) { return a.key < b.key; });
        entries_.insert(at, e);
    }
    bool remove(const std::string& key, uint32_t recno) {
        std::string k = padded(key, length_);
        // Key and record number must both match, so one entry can be taken out of a run of equal
        // keys.
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const KeyEntry& e) { return e.key == k && e.recno == recno; });
        if (it == entries_.end()) return false;
        entries_.erase(it);
        return true;
    }
    const std::vector<KeyEntry>& entries() const { return entries_; }

private:
    size_t length_;
    std::vector<KeyEntry> entries_;
};

// The Perl walk is compared with this text byte for byte, so its output format and this one must
// change together.
inline std::string render(const std::vector<KeyEntry>& entries) {
    std::string out;
    for (const KeyEntry& e : entries)
        out += e.key + " " + std::to_string(e.recno) + "\n";
    return out;
}

inline std::vector<KeyEntry> walk(MdxFile& file, int tag) {
    std::vector<KeyEntry> out;
    auto c = file.cursor(tag);
    for (bool ok = c.first(); ok; ok = c.next())
        out.push_back({c.key(), c.recno()});
    return out;
}

inline std::vector<KeyEntry> walkBackward(MdxFile& file, int tag) {
    std::vector<KeyEntry> out;
    auto c = file.cursor(tag);
    for (bool ok = c.last(); ok; ok = c.prior())
        out.push_back({c.key(), c.recno()});
    // Turned round so that both directions can be compared with the same model.
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace morvane::data::testing
