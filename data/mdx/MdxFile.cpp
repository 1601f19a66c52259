/*
 * Turns index operations into a locked section on the store and a walk of one tag's tree, with an
 * MdxTree built for the call and dropped after it. Sections nest by a depth count in MdxStore, so
 * calls made under a WriteGuard share its lock, and its end publishes what they changed. Cursors
 * carry state between calls: a copied path of blocks and the stamp it was read under. While the
 * stamp matches they step inside that leaf without a lock; otherwise they go back to the tree.
 */
#include "data/mdx/MdxFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "data/DbfFile.h"
#include "data/mdx/MdxStore.h"
#include "data/mdx/MdxTree.h"

namespace morvane::data {

using mdx::MdxStore;
using mdx::MdxTree;
using mdx::Path;
using mdx::ReadSession;
using mdx::WriteSession;

struct MdxFile::Impl {
    // The store takes over the descriptor and closes it when it is destroyed.
    Impl(int fd, const std::string& path, bool readOnly) : store(fd, path, readOnly) {}
    MdxStore store;
};

namespace {

Error cannotOpen(const std::string& path, int err) {
    return Error(cannotOpenMessage(path, err));
}

} // namespace

// Defined here, where Impl is complete; the header only declares it.
MdxFile::MdxFile() = default;
MdxFile::~MdxFile() = default;

std::unique_ptr<MdxFile> MdxFile::create(const std::string& path, std::string_view tableName,
                                         uint8_t languageDriver, const std::vector<TagDef>& tags) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw cannotOpen(path, errno);
    std::unique_ptr<MdxFile> file(new MdxFile);
    file->d = std::make_unique<Impl>(fd, path, false);
    try {
        MdxStore& s = file->d->store;
        // The header must be in the file before the section opens, since taking a write section
        // reads it back and checks it.
        s.initialise(tableName, languageDriver);
        WriteSession ws(s);
        for (const TagDef& t : tags)
            s.addTag(t);
        s.setRowsSeen(0); // empty trees for a table that is new or about to be built from its rows
        // The end of a section swallows a failed write. Flushing here lets a full disk throw while
        // the catch below can still remove the file.
        s.flushNow();
    } catch (...) {
        // Closes the descriptor before the name is removed.
        file.reset();
        ::unlink(path.c_str());
        throw;
    }
    return file;
}

std::unique_ptr<MdxFile> MdxFile::open(const std::string& path, bool readOnly) {
    // A FIFO or a device in the index's place would block or mislead the reader.
    int fd = openRegularFile(path, !readOnly);
    if (fd < 0) throw cannotOpen(path, errno);
    std::unique_ptr<MdxFile> file(new MdxFile);
    file->d = std::make_unique<Impl>(fd, path, readOnly);
    // Refuses a file shorter than its header, and sets the size that bounds reads through the
    // mapping.
    file->d->store.checkLength();
    {
        ReadSession rs(file->d->store); // reads and checks the header and every tag header
        // Must stay inside the read section: the shared lock shows that no writer is at work, so a
        // marker still set was left by one that died.
        file->d->store.checkMarkerAtOpen();
    }
    return file;
}

const std::string& MdxFile::path() const {
    return d->store.path();
}
const std::vector<TagDef>& MdxFile::tags() const {
    return d->store.definitions();
}

int MdxFile::findTag(std::string_view name) const {
    const auto& defs = tags();
    // Lengths are compared first because strncasecmp looks only at the first name.size()
    // characters: "NOME" would otherwise match a tag called NOME2.
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name.size() == name.size() &&
            strncasecmp(defs[i].name.data(), name.data(), name.size()) == 0)
            return int(i);
    return -1;
}

int MdxFile::addTag(const TagDef& tag) {
    WriteSession ws(d->store);
    return d->store.addTag(tag);
}

void MdxFile::insertKey(int tag, std::string_view key, uint32_t recno) {
    WriteSession ws(d->store);
    MdxTree(d->store, tag).insert(key, recno);
}

bool MdxFile::lastOfKeyIs(int tag, std::string_view key, uint32_t recno) {
    ReadSession rs(d->store);
    MdxTree tree(d->store, tag);
    return tree.lastOfKeyIs(tree.pad(key), recno);
}

bool MdxFile::insertNewKey(int tag, std::string_view key, uint32_t recno) {
    // Test and insert share one section, so no other writer can add an entry in between. Only the
    // last of the equal keys counts: with rows 3 and 7 under one key, 7 returns false, but 3 is
    // added again after 7.
    WriteSession ws(d->store);
    MdxTree tree(d->store, tag);
    if (tree.lastOfKeyIs(tree.pad(key), recno)) return false;
    tree.insert(key, recno);
    return true;
}

bool MdxFile::removeKey(int tag, std::string_view key, uint32_t recno) {
    WriteSession ws(d->store);
    return MdxTree(d->store, tag).remove(key, recno);
}

bool MdxFile::removeRowEntry(int tag, std::string_view key, uint32_t recno) {
    WriteSession ws(d->store);
    MdxTree tree(d->store, tag);
    return tree.remove(key, recno) || tree.removeRow(recno);
}

void MdxFile::rebuildTag(int tag, std::vector<KeyEntry> keysInRowOrder) {
    // at() throws for a tag number out of range, a negative one included, before any lock is
    // taken.
    KeyColumn column(d->store.definitions().at(size_t(tag)).keyLength);
    column.reserve(keysInRowOrder.size());
    for (const KeyEntry& e : keysInRowOrder)
        column.add(e.key, e.recno);
    // Gives back the entries' memory before the rebuild, so that a large table's keys are not held
    // twice.
    keysInRowOrder.clear();
    keysInRowOrder.shrink_to_fit();
    rebuildTag(tag, column);
}

void MdxFile::rebuildTag(int tag, KeyColumn& keys) {
    // Taken before interrupted() is asked, because taking the section is what finds a dead
    // writer's marker.
    WriteSession ws(d->store);
    // After a writer died mid-section the blocks of the old trees may be shared or half written:
    // they are left unused rather than handed out again.
    MdxTree(d->store, tag).rebuild(keys, !d->store.interrupted());
}

uint64_t MdxFile::keyCount(int tag) {
    ReadSession rs(d->store);
    return MdxTree(d->store, tag).countKeys();
}

void MdxFile::forEachEntry(int tag, const std::function<void(std::string_view key, uint32_t recno)>& visit) {
    // Held for the whole walk, callbacks included, so a slow visitor keeps writers waiting.
    ReadSession rs(d->store);
    MdxTree(d->store, tag).forEachEntry(visit);
}

void MdxFile::probeEdges(int tag) {
    ReadSession rs(d->store);
    MdxTree t(d->store, tag);
    // An opening probes every tag in turn: on a share the first probe reads every tag's edges ahead,
    // some twenty blocks in three or four round trips rather than twenty.
    if (d->store.remote() && !d->store.cached(t.geometry().root))
        MdxTree::readEdgesAhead(d->store, int(d->store.tags().size()));
    // The path is thrown away; the two descents are made for the errors they raise.
    Path p;
    t.descendEdge(t.geometry().root, true, p);
    p.clear();
    t.descendEdge(t.geometry().root, false, p);
}

std::optional<uint32_t> MdxFile::rowsSeen() {
    ReadSession rs(d->store);
    return d->store.rowsSeen();
}

// The header holds the count plus one, since 0 there means unknown: 250 rows are stored as 251, an
// empty table as 1, and nullopt as 0.
void MdxFile::setRowsSeen(std::optional<uint32_t> rows) {
    WriteSession ws(d->store);
    d->store.setRowsSeen(rows);
}

std::vector<std::string> MdxFile::verify(int tag) {
    // Outside the try on purpose: a header that fails its checks throws to the caller, while
    // damage met in the walk becomes a line of the result.
    ReadSession rs(d->store);
    try {
        return MdxTree(d->store, tag).verify();
    } catch (const MdxError& e) {
        return {e.what()};
    }
}

// ---- write sections ---------------------------------------------------------------------------------

MdxFile::WriteGuard MdxFile::lockForWrite() {
    // Comes before the guard exists, so a lock that fails leaves nothing to release. The guard
    // keeps a bare pointer: the file must outlive it.
    d->store.beginWrite();
    return WriteGuard(this);
}

MdxFile::ReadGuard MdxFile::lockForRead() {
    // Inside a write section this counts nothing, so such a guard must be released before the
    // write guard. A write section inside a read section would drop the shared lock when it ended.
    d->store.beginRead();
    return ReadGuard(this);
}

template <MdxFile::Section S> void MdxFile::Guard<S>::release() {
    // Makes a second release, or one on an empty or moved-from guard, do nothing.
    if (!file_) return;
    if constexpr (S == Section::Write)
        file_->d->store.endWrite();
    else
        file_->d->store.endRead();
    file_ = nullptr;
}

// The body of release() is visible only here, so both kinds are instantiated for the header's
// users.
template class MdxFile::Guard<MdxFile::Section::Read>;
template class MdxFile::Guard<MdxFile::Section::Write>;

int MdxFile::lastUpdated() {
    ReadSession rs(d->store);
    return d->store.updatedDate();
}

bool MdxFile::wasInterrupted() const {
    return d->store.interrupted();
}
// While the store counts as interrupted, the end of a write section leaves the marker set in the
// file. Clear it only after every tag was rebuilt, or other users take wrong tags for good ones.
void MdxFile::clearInterrupted() {
    d->store.clearInterrupted();
}

IndexBlocks MdxFile::blocksRead() const {
    return d->store.blocksRead();
}

void MdxFile::flush() {
    if (d->store.readOnly()) return;
    // Changed blocks may still sit in the cache in the middle of a section, and fsync would miss
    // them. The header written here keeps the marker, as the section is not over.
    if (d->store.writing()) d->store.flushNow();
    d->store.sync();
}

// ---- cursors ----------------------------------------------------------------------------------------

struct MdxFile::Cursor::State {
    // Copies of the nodes from the root down; back() is the leaf and its idx the current entry.
    Path path;
    // Combines the file's change counter with the store's own changes, so either kind of change
    // makes the path stale.
    uint64_t stamp = 0;
    // Kept with the path so that a leaf can be decoded without the tag header. Entries start at
    // byte 8, row number first, then the key: with 10-byte keys an entry takes 16 bytes, so entry
    // 2 starts at 40 and its key at 44.
    uint16_t keyLength = 0;
    uint16_t entryLength = 0;
};

namespace {
enum Move { First, Last, Next, Prior, Seek, SeekKey };
}

MdxFile::Cursor MdxFile::cursor(int tag) {
    if (tag < 0 || size_t(tag) >= tags().size()) throw Error("No index tag number " + std::to_string(tag));
    return Cursor(this, tag);
}

MdxFile::Cursor::Cursor(MdxFile* file, int tag) : file_(file), tag_(tag), st_(std::make_unique<State>()) {}
// Copies the path too, so both cursors step independently.
MdxFile::Cursor::Cursor(const Cursor& o)
    : file_(o.file_), tag_(o.tag_), valid_(o.valid_), key_(o.key_), recno_(o.recno_),
      st_(std::make_unique<State>(*o.st_)) {}
MdxFile::Cursor& MdxFile::Cursor::operator=(const Cursor& o) {
    // Copies first and then moves, so a copy that throws leaves this cursor as it was.
    if (this != &o) *this = Cursor(o);
    return *this;
}
// Leaves the source without a State: it may then only be assigned to or destroyed.
MdxFile::Cursor::Cursor(Cursor&& o) noexcept = default;
MdxFile::Cursor& MdxFile::Cursor::operator=(Cursor&& o) noexcept = default;
MdxFile::Cursor::~Cursor() = default;

bool MdxFile::Cursor::first() {
    return move(First, {}, 0);
}
bool MdxFile::Cursor::last() {
    return move(Last, {}, 0);
}
bool MdxFile::Cursor::next() {
    return move(Next, {}, 0);
}
bool MdxFile::Cursor::prior() {
    return move(Prior, {}, 0);
}
bool MdxFile::Cursor::seek(std::string_view key, uint32_t recno) {
    return move(Seek, key, recno);
}
bool MdxFile::Cursor::seekKey(std::string_view key) {
    return move(SeekKey, key, 0);
}

size_t MdxFile::Cursor::nextEntries(size_t max, std::vector<std::pair<std::string, uint32_t>>& out) {
    MdxStore& s = file_->d->store;
    size_t taken = 0;
    // With max 5, standing on entry 1 of a 4-entry leaf: entries 2 and 3 come from the cached
    // leaf, next() brings one from the following leaf, and the second round takes two more there.
    while (taken < max && valid_) {
        Path& p = st_->path;
        if (!p.empty() && st_->stamp == s.peekStamp()) {
            // The cached leaf is current: the rest of it at once.
            mdx::Node& leaf = p.back();
            const int n = int(mdx::get32(&leaf.b[0]));
            const uint8_t* e = nullptr;
            for (; taken < max && leaf.idx + 1 < n; ++taken) {
                ++leaf.idx;
                e = &leaf.b[8 + size_t(leaf.idx) * st_->entryLength];
                out.emplace_back(std::string(reinterpret_cast<const char*>(e + 4), st_->keyLength),
                                 mdx::get32(e));
            }
            // The cursor's own key and row follow once per batch; with nothing taken they stay as
            // they were.
            if (e) {
                key_ = out.back().first;
                recno_ = out.back().second;
            }
            if (taken == max) break;
        }
        if (!next()) break; // into the next leaf, or finding our place again after a change
        out.emplace_back(key_, recno_);
        ++taken;
    }
    return taken;
}

bool MdxFile::Cursor::move(int how, std::string_view key, uint32_t recno) {
    MdxStore& s = file_->d->store;
    Path& p = st_->path;
    if ((how == Next || how == Prior) && valid_ && !p.empty() && st_->stamp == s.peekStamp()) {
        // Nothing changed since the last move: step inside the cached leaf without any lock.
        mdx::Node& leaf = p.back();
        int to = leaf.idx + (how == Next ? 1 : -1);
        // A step off either end of the leaf falls through to the locked route.
        if (to >= 0 && uint32_t(to) < mdx::get32(&leaf.b[0])) {
            const uint8_t* e = &leaf.b[8 + size_t(to) * st_->entryLength];
            leaf.idx = to;
            key_.assign(reinterpret_cast<const char*>(e + 4), st_->keyLength);
            recno_ = mdx::get32(e);
            return true;
        }
    }
    ReadSession rs(s);
    MdxTree t(s, tag_);
    // Asked again under the lock, since a writer may have published between the look above and the
    // lock.
    const bool fresh = valid_ && !p.empty() && st_->stamp == s.stamp();
    bool ok = false;
    // The new place is built apart from p, so a failed next or prior leaves the old path intact.
    Path q;
    switch (how) {
    case First:
        t.descendEdge(t.geometry().root, true, q);
        ok = t.settleForward(q);
        break;
    case Last:
        t.descendEdge(t.geometry().root, false, q);
        ok = t.settleBackward(q);
        break;
    case Seek:
        ok = t.find(t.pad(key), recno, q);
        break;
    case SeekKey:
        t.descend(t.pad(key), MdxTree::Bound::Lower, q);
        ok = t.settleForward(q);
        break;
    case Next:
    case Prior: {
        if (!valid_) return false;
        const bool forward = how == Next;
        if (fresh) {
            mdx::Node& leaf = p.back();
            int to = leaf.idx + (forward ? 1 : -1);
            if (to >= 0 && to < t.count(leaf)) { // the common case: the next entry lies in the same leaf
                leaf.idx = to;
                key_ = t.keyString(leaf, to);
                recno_ = t.pointer(leaf, to);
                return true;
            }
            q = p;
            // May be -1 or one past the last entry; the settle call below carries it into the
            // neighbouring leaf.
            q.back().idx = to;
        } else if (t.find(key_, recno_, q)) {
            // Someone changed the tree: find our entry again and step from there.
            q.back().idx += forward ? 1 : -1;
        } else {
            // Our entry went away. Its neighbours in the leaf we last saw tell where it stood inside
            // a run of equal keys; failing them, go on with the keys after (before) its key.
            bool placed = false;
            // With another entry length the old leaf cannot be decoded by the present geometry.
            if (!p.empty() && st_->entryLength == t.geometry().entryLength) {
                const mdx::Node& old = p.back();
                int n = int(mdx::get32(&old.b[0]));
                for (int i = old.idx + (forward ? 1 : -1), tries = 0; i >= 0 && i < n && tries < 4 && !placed;
                     i += forward ? 1 : -1, ++tries)
                    placed = t.find(t.keyString(old, i), t.pointer(old, i), q);
            }
            if (!placed) {
                // Upper lands after all equal keys. Lower lands on the first key not below ours,
                // so going back takes one step more.
                t.descend(key_, forward ? MdxTree::Bound::Upper : MdxTree::Bound::Lower, q);
                if (!forward) q.back().idx -= 1;
            }
        }
        ok = forward ? t.settleForward(q) : t.settleBackward(q);
        if (!ok) return false; // stays on its entry
        break;
    }
    }
    if (!ok) {
        // Only first, last and the seeks get here; key() and recno() keep their old values, so
        // valid() must be asked first.
        valid_ = false;
        p.clear();
        return false;
    }
    p = std::move(q);
    st_->keyLength = t.geometry().keyLength;
    st_->entryLength = t.geometry().entryLength;
    const mdx::Node& leaf = p.back();
    valid_ = true;
    key_ = t.keyString(leaf, leaf.idx);
    recno_ = t.pointer(leaf, leaf.idx);
    st_->stamp = s.stamp();
    return true;
}

} // namespace morvane::data
