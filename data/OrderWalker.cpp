#include "data/OrderWalker.h"

#include <algorithm>

#include "data/mdx/TagScan.h"

namespace morvane::data {
namespace {

// Row numbers 1 to the file's row count. The count is taken from the file when a walk starts and
// again when a step reaches it, so rows another program appends meanwhile are walked too, without a
// system call per step.
class RowNumberWalker final : public OrderWalker {
public:
    explicit RowNumberWalker(const DbfFile& file) : file_(file) {}

    std::unique_ptr<OrderWalker> fresh() const override { return std::make_unique<RowNumberWalker>(file_); }

    bool toEnd(bool last) override {
        rows_ = file_.rowCount();
        at_ = rows_ == 0 ? 0 : last ? rows_ : 1;
        return at_ != 0;
    }

    bool step(bool forward) override {
        if (at_ == 0) return false;
        if (!forward) {
            if (at_ <= 1) return false;
            --at_;
            return true;
        }
        if (at_ >= rows_) {
            rows_ = file_.rowCount();
            if (at_ >= rows_) return false;
        }
        ++at_;
        return true;
    }

    bool stepFrom(uint32_t recno, std::string_view, bool forward) override {
        rows_ = file_.rowCount();
        const int64_t to = int64_t(recno) + (forward ? 1 : -1);
        if (to < 1 || to > int64_t(rows_)) return false;
        at_ = static_cast<uint32_t>(to);
        return true;
    }

    bool valid() const override { return at_ != 0; }
    uint32_t recno() const override { return at_; }

    void appendAll(std::vector<uint32_t>& out, const IndexBlocks*) const override {
        const uint32_t rows = file_.rowCount();
        out.reserve(out.size() + rows);
        for (uint32_t r = 1; r <= rows; ++r)
            out.push_back(r);
    }

    uint32_t firstOf(const std::vector<uint32_t>& recnos, const std::vector<std::string>&) const override {
        return *std::min_element(recnos.begin(), recnos.end());
    }

private:
    const DbfFile& file_;
    uint32_t at_ = 0;   // 0: nowhere
    uint32_t rows_ = 0; // the file's row count as last looked at
};

// A tag's entries through an index cursor: it keeps one leaf and steps inside it without any lock or
// read, so a walk reads the leaves one after the other, and it finds its place again by key and row
// number when another program changed the tree between two steps. The whole list is read by a scan
// of the tree instead, which keeps no blocks.
class TagWalker final : public OrderWalker {
public:
    TagWalker(MdxFile& index, int tag, const IndexKey& key)
        : index_(index), tag_(tag), key_(key), cursor_(index.cursor(tag)) {}

    std::unique_ptr<OrderWalker> fresh() const override {
        return std::make_unique<TagWalker>(index_, tag_, key_);
    }

    bool toEnd(bool last) override { return last ? cursor_.last() : cursor_.first(); }
    bool step(bool forward) override { return forward ? cursor_.next() : cursor_.prior(); }

    bool stepFrom(uint32_t recno, std::string_view row, bool forward) override {
        if (recno == 0 || row.empty()) return false;
        const std::string key = key_.of(row.data());
        if (cursor_.seek(key, recno)) return step(forward);
        // The row's entry is elsewhere: go on from where its key stands now.
        if (cursor_.seekKey(key)) return forward || cursor_.prior();
        return !forward && cursor_.last(); // every key is smaller
    }

    bool valid() const override { return cursor_.valid(); }
    uint32_t recno() const override { return cursor_.recno(); }

    void appendAll(std::vector<uint32_t>& out, const IndexBlocks* known) const override {
        mdx::appendTagRecNos(index_.path(), tag_, out, known);
    }

    // The smallest key wins; among equal keys, the entry the tag holds first (found by walking that run).
    uint32_t firstOf(const std::vector<uint32_t>& recnos,
                     const std::vector<std::string>& rows) const override {
        if (recnos.size() == 1) return recnos[0];
        std::vector<std::string> keys;
        keys.reserve(rows.size());
        for (const auto& row : rows)
            keys.push_back(key_.of(row.data()));
        const std::string smallest = *std::min_element(keys.begin(), keys.end());
        std::vector<uint32_t> ties;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == smallest) ties.push_back(recnos[i]);
        if (ties.size() == 1) return ties[0];
        MdxFile::Cursor c = index_.cursor(tag_);
        for (bool ok = c.seekKey(smallest); ok && c.key() == smallest; ok = c.next())
            if (std::find(ties.begin(), ties.end(), c.recno()) != ties.end()) return c.recno();
        return *std::min_element(ties.begin(), ties.end());
    }

private:
    MdxFile& index_;
    int tag_;
    IndexKey key_;
    MdxFile::Cursor cursor_;
};

} // namespace

std::unique_ptr<OrderWalker> makeRowNumberWalker(const DbfFile& file) {
    return std::make_unique<RowNumberWalker>(file);
}

std::unique_ptr<OrderWalker> makeTagWalker(MdxFile& index, int tag, const IndexKey& key) {
    return std::make_unique<TagWalker>(index, tag, key);
}

} // namespace morvane::data
