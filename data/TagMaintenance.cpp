#include "data/TagMaintenance.h"
#include "lib/ErroDoSistema.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "data/IndexKey.h"
#include "lib/Errors.h"

namespace morvane::data {
namespace {

// Bytes of rows read at once: large sequential reads, bounded memory.
constexpr size_t kChunkBytes = 4u << 20;
// Rows another program appended that an opening adds to the tags one key at a time: at most one in
// this many of the table's rows, and at most this many (the rows are held in memory meanwhile).
constexpr uint64_t kCatchUpShare = 64;
constexpr uint32_t kCatchUpMostRows = 1u << 16;
// Problems listed per tag; the rest are only counted.
constexpr size_t kProblemsShown = 10;

std::optional<IndexKey> keyOf(const DbfFile& table, const TagDef& tag) {
    return IndexKey::compile(tag.expression, table.fields(), tag.keyLength);
}

std::string rowName(uint32_t recno) {
    return "linha " + std::to_string(recno);
}

// Checks one tag whose key can be computed and whose tree is sound: walks it in key order beside the
// keys of rows 1 to `rows`. Entries of rows after those and up to `now` (the rows the table holds at
// this moment) belong to rows appended since the count was taken: passed over.
void walkAgainstRows(const DbfFile& table, MdxFile& index, int tag, const IndexKey& key, uint32_t rows,
                     uint32_t now, TagCheck& check, const std::function<void(const std::string&)>& problem) {
    const size_t keyLength = static_cast<size_t>(key.length());
    std::string expected(size_t(rows) * keyLength, ' ');
    if (!forEachRow(table, rows, [&](uint32_t recno, const char* row) {
            expected.replace(size_t(recno - 1) * keyLength, keyLength, key.of(row));
        }))
        throw morvane::Error("erro ao ler " + table.path());
    auto expectedOf = [&](uint32_t recno) {
        return std::string_view(expected).substr(size_t(recno - 1) * keyLength, keyLength);
    };
    std::vector<bool> seen(rows, false);
    std::string previous;
    MdxFile::Cursor cursor = index.cursor(tag);
    for (bool ok = cursor.first(); ok; ok = cursor.next()) {
        const uint32_t recno = cursor.recno();
        if (cursor.key() < previous) problem("chave fora de ordem na " + rowName(recno));
        previous = cursor.key();
        if (recno > rows && recno <= now) continue;
        // A sound tree holds one entry per row; more means entries that belong to no row.
        if (++check.keys > uint64_t(rows) + kProblemsShown) break;
        if (recno == 0 || recno > rows) {
            problem("chave de uma linha que não existe (" + std::to_string(recno) + ")");
        } else if (seen[recno - 1]) {
            problem(rowName(recno) + " aparece mais de uma vez");
        } else {
            seen[recno - 1] = true;
            if (cursor.key() != expectedOf(recno))
                problem(rowName(recno) + " com a chave \"" + cursor.key() + "\"; os valores dão \"" +
                        std::string(expectedOf(recno)) + "\"");
        }
    }
    for (uint32_t r = 1; r <= rows; ++r)
        if (!seen[r - 1]) problem(rowName(r) + " sem chave");
}

std::string normalized(std::string_view expression) {
    std::string out;
    for (char c : expression)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool sameName(const std::string& a, const std::string& b) {
    return normalized(a) == normalized(b);
}

// yyyymmdd from the year - 1900, month and day bytes of a header; 0 when they are no date.
int dateOf(const uint8_t* ymd) {
    if (ymd[1] < 1 || ymd[1] > 12 || ymd[2] < 1 || ymd[2] > 31) return 0;
    return (1900 + ymd[0]) * 10000 + ymd[1] * 100 + ymd[2];
}

int today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const uint8_t ymd[3] = {uint8_t(tm.tm_year), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday)};
    return dateOf(ymd);
}

std::string dateText(int yyyymmdd) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", yyyymmdd % 100, yyyymmdd / 100 % 100,
                  yyyymmdd / 10000);
    return text;
}

int tableHeaderDate(const DbfFile& table) {
    uint8_t ymd[3];
    if (::pread(table.fd(), ymd, sizeof ymd, 1) != ssize_t(sizeof ymd)) return 0;
    return dateOf(ymd);
}

} // namespace

bool forEachRow(const DbfFile& table, const std::function<void(uint32_t, const char*)>& visit) {
    return forEachRow(table, table.rowCount(), visit);
}

bool forEachRow(const DbfFile& table, uint32_t rows,
                const std::function<void(uint32_t, const char*)>& visit) {
    const size_t rowLength = table.rowLength();
    const uint32_t perChunk = static_cast<uint32_t>(std::max<size_t>(1, kChunkBytes / rowLength));
    std::vector<char> buffer(size_t(std::min(perChunk, std::max<uint32_t>(rows, 1))) * rowLength);
    for (uint32_t first = 1; first <= rows;) {
        const uint32_t got = table.readRows(first, std::min(perChunk, rows - first + 1), buffer.data());
        if (got == 0) return false;
        for (uint32_t i = 0; i < got; ++i)
            visit(first + i, &buffer[size_t(i) * rowLength]);
        first += got;
    }
    return true;
}

uint32_t settledRowCount(const DbfFile& table, MdxFile& index) {
    MdxFile::ReadGuard reading = index.lockForRead();
    return table.rowCount();
}

std::vector<std::string> buildTagsFromRows(const DbfFile& table, MdxFile& index,
                                           const std::vector<int>& tags) {
    MdxFile::WriteGuard section = index.lockForWrite();
    std::vector<std::string> leftAlone;
    // One pass over the rows for every tag: on a share the rows are what costs, and the keys of all
    // tags together are some 40 bytes a row.
    std::vector<int> built;
    std::vector<IndexKey> keys;
    std::vector<KeyColumn> columns;
    for (int tag : tags) {
        const TagDef def = index.tags().at(static_cast<size_t>(tag)); // the list is read again by each call
        const auto key = keyOf(table, def);
        if (!key) {
            leftAlone.push_back(def.name);
            continue;
        }
        built.push_back(tag);
        keys.push_back(*key);
        columns.emplace_back(size_t(key->length()));
        columns.back().reserve(table.rowCount());
    }
    if (built.empty()) return leftAlone;
    // Rows cut off by an append undone meanwhile elsewhere simply get no keys.
    forEachRow(table, [&](uint32_t recno, const char* row) {
        for (size_t i = 0; i < keys.size(); ++i)
            columns[i].add(keys[i].of(row), recno);
    });
    for (size_t i = 0; i < built.size(); ++i)
        index.rebuildTag(built[i], columns[i]); // each column's memory goes with its tag
    return leftAlone;
}

std::vector<std::string> buildAllTagsFromRows(const DbfFile& table, MdxFile& index) {
    MdxFile::WriteGuard section = index.lockForWrite(); // the tags as they are now
    std::vector<int> all(index.tags().size());
    for (size_t tag = 0; tag < all.size(); ++tag)
        all[tag] = static_cast<int>(tag);
    // Counted first: rows another program appends during the build make the next opening look again.
    const uint32_t rows = table.rowCount();
    std::vector<std::string> leftAlone = buildTagsFromRows(table, index, all);
    index.setRowsSeen(rows);
    index.clearInterrupted();
    return leftAlone;
}

KeysOfAppendedRows addKeysOfAppendedRows(const DbfFile& table, MdxFile& index, const std::vector<int>& tags,
                                         const std::vector<IndexKey>& keys) {
    KeysOfAppendedRows out;
    if (tags.empty() || tags.size() != keys.size() || index.wasInterrupted()) return out;
    const std::optional<uint32_t> seen = index.rowsSeen();
    const uint32_t rows = table.rowCount();
    if (!seen || *seen == 0 || *seen >= rows) return out;
    const uint32_t added = rows - *seen;
    // Many rows cost less built together (one pass) than one path down each tag per key.
    if (uint64_t(added) * kCatchUpShare > rows || added > kCatchUpMostRows) return out;
    const size_t rowLength = table.rowLength();
    // The last row the index saw, then the new ones, in as few reads as they allow.
    std::vector<char> read(size_t(added + 1) * rowLength);
    for (uint32_t got = 0; got <= added;) {
        const uint32_t n = table.readRows(*seen + got, added + 1 - got, &read[size_t(got) * rowLength]);
        if (n == 0) return out;
        got += n;
    }
    auto rowAt = [&](uint32_t recno) { return &read[size_t(recno - *seen) * rowLength]; };
    try {
        for (size_t i = 0; i < tags.size(); ++i) {
            index.probeEdges(tags[i]);
            // Cut or replaced rows (a table packed and filled again) would leave the last row the index
            // saw elsewhere, or gone.
            if (!index.lastOfKeyIs(tags[i], keys[i].of(rowAt(*seen)), *seen)) return out;
        }
    } catch (const MdxError&) {
        return out; // the build that follows finds the damage again
    }
    for (size_t i = 0; i < tags.size(); ++i) {
        KeyColumn column(size_t(keys[i].length()));
        column.reserve(added);
        for (uint32_t recno = *seen + 1; recno <= rows; ++recno)
            column.add(keys[i].of(rowAt(recno)), recno);
        // In key order each leaf is met once, and equal keys keep the row order a build gives them.
        std::vector<uint32_t> order(added);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return column.keyAt(a) < column.keyAt(b); });
        for (const uint32_t at : order)
            if (!index.insertNewKey(tags[i], column.keyAt(at), column.recnos[at])) {
                // Another program kept the index for these rows after all: when nothing was added
                // yet, the keys are counted as before; when it kept them for some rows only, the tags
                // are built from the rows, as when anything else is wrong with them.
                if (i == 0 && at == order.front()) return out;
                buildAllTagsFromRows(table, index);
                out.built = true;
                break;
            }
        if (out.built) break;
    }
    if (!out.built) index.setRowsSeen(rows);
    out.rows = added;
    out.why = "a etiqueta " + index.tags().at(size_t(tags.front())).name + " tem " + std::to_string(*seen) +
              " chaves para " + std::to_string(rows) + " linhas";
    return out;
}

std::string TagCheck::summary() const {
    return name + " (" + expression + "): " + std::to_string(keys) + " chaves";
}

std::string whyTagsLagBehind(const DbfFile& table, MdxFile& index, const std::vector<int>& tags) {
    if (tags.empty()) return {};
    const uint32_t rows = table.rowCount();
    const bool countsKnown = !index.wasInterrupted() && index.rowsSeen() == rows;
    for (int tag : tags) {
        uint64_t keys = rows;
        try {
            if (countsKnown)
                index.probeEdges(tag);
            else
                keys = index.keyCount(tag);
        } catch (const MdxError& e) {
            return e.what();
        }
        if (keys != rows)
            return "a etiqueta " + index.tags().at(size_t(tag)).name + " tem " + std::to_string(keys) +
                   " chaves para " + std::to_string(rows) + " linhas";
    }
    const int tableDate = tableHeaderDate(table);
    const int indexDate = index.lastUpdated();
    if (tableDate > indexDate && tableDate <= today())
        return "a tabela foi gravada em " + dateText(tableDate) + ", depois da última gravação no índice" +
               (indexDate ? ", em " + dateText(indexDate) : std::string());
    return {};
}

IndexFromRows writeIndexFromRows(DbfFile& table, const std::string& mdxPath,
                                 const std::vector<TagDef>& required) {
    IndexFromRows out;
    std::vector<TagDef> old;
    struct stat st {};
    // Anything but a plain file (a pipe would keep the opening waiting for a writer) is simply replaced.
    if (::stat(mdxPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        try {
            old = MdxFile::open(mdxPath, true)->tags();
        } catch (const std::exception&) {
            // Not even its tag table can be read: only the required tags.
        }
    }
    std::vector<TagDef> tags;
    for (const TagDef& def : required) {
        if (!keyOf(table, def))
            throw morvane::Error("a etiqueta " + def.name + " (" + def.expression +
                                 ") usa campos que a tabela não tem ou não são do tipo esperado");
        for (const TagDef& was : old)
            if (sameName(was.name, def.name) &&
                (normalized(was.expression) != normalized(def.expression) || was.keyLength != def.keyLength))
                out.redefined.push_back(was.name + " (" + was.expression + ")");
        tags.push_back(def);
    }
    for (const TagDef& was : old) {
        if (std::any_of(required.begin(), required.end(),
                        [&](const TagDef& d) { return sameName(d.name, was.name); }))
            continue;
        if (!keyOf(table, was) || tags.size() >= 47)
            out.dropped.push_back(was.name + " (" + was.expression + ")");
        else
            tags.push_back(was);
    }

    const std::string fresh = mdxPath + ".novo";
    std::string stem = table.path().substr(table.path().find_last_of('/') + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    out.rows = table.rowCount();
    {
        std::unique_ptr<MdxFile> index = MdxFile::create(fresh, stem, table.languageDriver(), tags);
        try {
            std::vector<int> all(tags.size());
            std::iota(all.begin(), all.end(), 0);
            buildTagsFromRows(table, *index, all);
            index->setRowsSeen(out.rows);
            index->flush();
        } catch (...) {
            index.reset();
            ::unlink(fresh.c_str());
            throw;
        }
    }
    if (::rename(fresh.c_str(), mdxPath.c_str()) != 0) {
        const int err = errno;
        ::unlink(fresh.c_str());
        throw morvane::Error("Cannot create file \"" + mdxPath + "\". " + morvane::TextoDoErroDoSistema(err));
    }
    if (!table.productionIndexFlag()) table.setProductionIndexFlag(true);
    for (const TagDef& def : tags)
        out.built.push_back(def.name);
    return out;
}

std::vector<TagCheck> checkTagsAgainstRows(const DbfFile& table, MdxFile& index, uint32_t rows) {
    std::vector<TagCheck> checks;
    for (size_t tag = 0; tag < index.tags().size(); ++tag) {
        const TagDef def = index.tags()[tag]; // the list is read again by each call
        TagCheck check;
        check.name = def.name;
        check.expression = def.expression;
        size_t found = 0;
        auto problem = [&](const std::string& text) {
            if (check.problems.size() < kProblemsShown) check.problems.push_back(text);
            ++found;
        };
        // One tag at a time under the read lock: its keys and the rows they stand for are one state.
        MdxFile::ReadGuard reading = index.lockForRead();
        const uint32_t now = table.rowCount();
        for (const std::string& p : index.verify(static_cast<int>(tag)))
            problem(p);
        const auto key = keyOf(table, def);
        if (!key) {
            // Said once, and not counted among the problems the rows show.
            if (check.problems.size() < kProblemsShown)
                check.problems.push_back("expressão que este sistema não calcula: " + def.expression);
        }
        if (check.problems.empty())
            walkAgainstRows(table, index, static_cast<int>(tag), *key, std::min(rows, now), now, check,
                            problem);
        if (found > check.problems.size())
            check.problems.push_back("e mais " + std::to_string(found - check.problems.size()) +
                                     " problemas");
        checks.push_back(std::move(check));
    }
    return checks;
}

std::vector<TagCheck> checkTagsAgainstRows(const DbfFile& table, MdxFile& index) {
    return checkTagsAgainstRows(table, index, settledRowCount(table, index));
}

// Before the index is opened: opening a FIFO for reading would wait for a writer forever. An index
// the system lets us only read makes a table opened with ReadWriteIfAllowed read-only.
void TagMaintenance::checkIndexFile(const std::string& mdxPath, OpenMode mode) {
    readOnlyBecause_.clear();
    struct stat st {};
    if (::stat(mdxPath.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode))
        throw morvane::Error(cannotOpenMessage(mdxPath, S_ISDIR(st.st_mode) ? EISDIR : ENODEV));
    if (!table_.readOnly && mode == OpenMode::ReadWriteIfAllowed &&
        ::faccessat(AT_FDCWD, mdxPath.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS))
        table_.readOnly = true;
}

void TagMaintenance::openIndex(const std::string& mdxPath, const std::string& stem,
                               const std::vector<TagDef>& required) {
    rebuiltOnOpen_.clear();
    bool exists = fileExists(mdxPath);
    if (table_.file->productionIndexFlag() && !exists)
        table_.file->setProductionIndexFlag(false); // the index is built again below
    if (!exists && required.empty()) return;
    if (exists) {
        try {
            table_.mdx = MdxFile::open(mdxPath, table_.readOnly);
        } catch (const MdxError&) {
            table_.mdx.reset(); // damaged: made again from the rows below
        }
    }
    std::vector<TagDef> missing;
    for (const auto& def : required)
        if (!table_.mdx || table_.mdx->findTag(def.name) < 0) missing.push_back(def);
    // A table we may not change gets no new index: it opens with the tags it has (or none).
    if (!table_.readOnly && (!missing.empty() || (!table_.mdx && !required.empty()))) {
        if (!table_.file->tryExclusive()) throw morvane::Error(kExclusiveRequired);
        bool created = false;
        try {
            std::vector<int> build;
            if (!table_.mdx) {
                ::unlink(mdxPath.c_str());
                table_.mdx = MdxFile::create(mdxPath, stem, table_.file->languageDriver(), required);
                created = true;
                for (size_t i = 0; i < required.size(); ++i)
                    build.push_back(static_cast<int>(i));
            } else {
                for (const auto& def : missing)
                    build.push_back(table_.mdx->addTag(def));
            }
            table_.keys.clear();
            table_.tagOfKey.clear();
            for (int tag : build) {
                const TagDef& def = table_.mdx->tags()[static_cast<size_t>(tag)];
                auto key = IndexKey::compile(def.expression, table_.file->fields(), def.keyLength);
                if (!key) throw morvane::Error("Expressão de índice inválida: " + def.expression);
                table_.keys.push_back(*key);
                table_.tagOfKey.push_back(tag);
            }
            buildTags(build);
            if (created) table_.mdx->setRowsSeen(table_.file->rowCount()); // every tag built from every row
            if (!table_.file->productionIndexFlag()) table_.file->setProductionIndexFlag(true);
        } catch (...) {
            table_.mdx.reset();
            if (created) ::unlink(mdxPath.c_str());
            table_.file->endExclusive();
            throw;
        }
        table_.file->endExclusive();
    }
    if (!table_.mdx) return;
    // Every tag of the file is kept up to date on writes; one we cannot compute makes the table
    // read-only rather than leave that tag wrong.
    table_.keys.clear();
    table_.tagOfKey.clear();
    for (size_t tag = 0; tag < table_.mdx->tags().size(); ++tag) {
        const TagDef& def = table_.mdx->tags()[tag];
        auto key = IndexKey::compile(def.expression, table_.file->fields(), def.keyLength);
        if (!key) {
            if (!table_.readOnly)
                readOnlyBecause_ = "o índice " + mdxPath.substr(mdxPath.find_last_of('/') + 1) +
                                   " tem a etiqueta " + def.name + " (" + def.expression +
                                   "), que este sistema não sabe calcular e que uma gravação deixaria errada "
                                   "(morvane-cli reindexar faz o índice de novo sem ela)";
            table_.readOnly = true;
            continue;
        }
        table_.keys.push_back(*key);
        table_.tagOfKey.push_back(static_cast<int>(tag));
    }
    if (table_.mdx->wasInterrupted() && !table_.readOnly) {
        auto guard = table_.mdx->lockForWrite();
        rebuildAllTags();
    }
    // Other dBase programs write rows without keeping the index, and clerks use them: rows they
    // appended would be missing from every order, rows they changed would stand where their old keys
    // put them. Looked at under the read lock (no writer of ours half-way through an append), and
    // again under the write lock before rebuilding, since another opening may have mended it meanwhile.
    // A sound pair costs a few milliseconds for a million rows; the rebuild about two seconds. A
    // reader cannot mend the index: its tags then give no order at all (indexName() stays empty, and
    // a caller that needs the order computes it from the rows) rather than a wrong one.
    // The keys are counted only when the index's record of the rows it saw differs from the table's
    // count (another program appended or cut rows, or the index comes from a program that keeps no
    // such record); a writer that finds them all there records the count, so the next opening only
    // compares two numbers and looks at the edges of each tree.
    // Rows another program appended, and nothing else that cheap looks can tell, have their keys
    // added, having read those rows and not the others (addKeysOfAppendedRows).
    caughtUpOnOpen_ = 0;
    if (!table_.keys.empty()) {
        std::string why;
        uint32_t rows = 0;
        bool recorded = false, appended = false;
        {
            MdxFile::ReadGuard reading = table_.mdx->lockForRead();
            rows = table_.file->rowCount();
            const std::optional<uint32_t> seen = table_.mdx->rowsSeen();
            recorded = seen == rows;
            appended = !table_.readOnly && !table_.mdx->wasInterrupted() && seen && *seen < rows;
            if (!appended) why = whyTagsLagBehind(*table_.file, *table_.mdx, table_.tagOfKey);
        }
        if (appended) {
            MdxFile::WriteGuard guard = table_.mdx->lockForWrite();
            // A writer of ours died inside the index since the look above (it held the lock then):
            // the tags are built again, as its next writer would, and nothing is said.
            if (table_.mdx->wasInterrupted()) rebuildAllTags();
            KeysOfAppendedRows caughtUp;
            try {
                caughtUp = addKeysOfAppendedRows(*table_.file, *table_.mdx, table_.tagOfKey, table_.keys);
            } catch (const std::exception& e) {
                throw morvane::Error(indexChangeFailedMessage(table_.mdx->path(), e));
            }
            if (caughtUp.rows > 0) {
                rebuiltOnOpen_ = caughtUp.why;
                if (!caughtUp.built) caughtUpOnOpen_ = caughtUp.rows;
            } else {
                why = whyTagsLagBehind(*table_.file, *table_.mdx, table_.tagOfKey);
                if (!why.empty()) {
                    rebuildAllTags();
                    rebuiltOnOpen_ = why;
                } else if (table_.file->rowCount() == rows) {
                    table_.mdx->setRowsSeen(rows); // another program kept the index for its rows
                }
            }
        } else if (!why.empty() && table_.readOnly) {
            table_.keys.clear();
            table_.tagOfKey.clear();
        } else if (!why.empty()) {
            MdxFile::WriteGuard guard = table_.mdx->lockForWrite();
            why = whyTagsLagBehind(*table_.file, *table_.mdx, table_.tagOfKey);
            if (!why.empty()) {
                rebuildAllTags();
                rebuiltOnOpen_ = why;
            }
        } else if (!recorded && !table_.readOnly) {
            MdxFile::WriteGuard guard = table_.mdx->lockForWrite();
            if (table_.file->rowCount() == rows) table_.mdx->setRowsSeen(rows); // no append since the count
        }
    }
}

void TagMaintenance::buildTags(const std::vector<int>& tags) {
    try {
        buildTagsFromRows(*table_.file, *table_.mdx, tags);
    } catch (const std::exception& e) {
        throw morvane::Error(indexChangeFailedMessage(table_.mdx->path(), e));
    }
}

// The tags we cannot compute are never maintained (the table is read-only then): left as they are.
void TagMaintenance::rebuildAllTags() {
    try {
        buildAllTagsFromRows(*table_.file, *table_.mdx);
    } catch (const std::exception& e) {
        throw morvane::Error(indexChangeFailedMessage(table_.mdx->path(), e));
    }
}

void TagMaintenance::mendEnd() {
    // A writer mends a damaged end of the file before it adds rows after it; the tags are built
    // again when the rows they were built on may differ from the rows now.
    if (!table_.readOnly && table_.file->endNeedsMending()) {
        std::optional<MdxFile::WriteGuard> guard;
        if (table_.mdx) guard.emplace(table_.mdx->lockForWrite());
        if (table_.file->mendEnd() && table_.mdx) rebuildAllTags();
    }
}

MdxFile::WriteGuard TagMaintenance::lockForWrite() {
    MdxFile::WriteGuard guard = table_.mdx->lockForWrite();
    if (table_.mdx->wasInterrupted()) rebuildAllTags(); // a writer died in the middle: the tags may be wrong
    return guard;
}

// Made again from the rows alone, in a new file: the old trees may be the very thing that needs
// mending, and a tag another program redefined gets this table's definition back.
void TagMaintenance::writeIndexFromRows(const std::string& mdxPath, const std::vector<TagDef>& required) {
    if (!table_.file->tryExclusive()) throw morvane::Error(kExclusiveRequired);
    try {
        data::writeIndexFromRows(*table_.file, mdxPath, required);
    } catch (...) {
        table_.file->endExclusive();
        throw;
    }
    table_.file->endExclusive();
}

void TagMaintenance::reopenIndex(const std::string& mdxPath, const std::string& stem,
                                 const std::vector<TagDef>& required) {
    table_.mdx.reset();
    const std::string rebuiltOnOpen = rebuiltOnOpen_; // says what the opening did, not this
    openIndex(mdxPath, stem, required);
    rebuiltOnOpen_ = rebuiltOnOpen;
}

std::vector<std::string> TagMaintenance::verify() {
    std::vector<std::string> problems;
    if (!table_.mdx) return problems;
    for (const TagCheck& tag : checkTagsAgainstRows(*table_.file, *table_.mdx))
        for (const std::string& line : tag.problems)
            problems.push_back(tag.name + ": " + line);
    return problems;
}

} // namespace morvane::data
