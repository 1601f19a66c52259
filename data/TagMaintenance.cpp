#include "data/TagMaintenance.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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
    // One pass over the rows per tag: only one tag's keys are in memory at a time.
    for (int tag : tags) {
        const TagDef def = index.tags().at(static_cast<size_t>(tag)); // the list is read again by each call
        const auto key = keyOf(table, def);
        if (!key) {
            leftAlone.push_back(def.name);
            continue;
        }
        std::vector<KeyEntry> entries;
        entries.reserve(table.rowCount());
        // Rows cut off by an append undone meanwhile elsewhere simply get no keys.
        forEachRow(table, [&](uint32_t recno, const char* row) { entries.push_back({key->of(row), recno}); });
        index.rebuildTag(tag, std::move(entries));
    }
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
        throw morvane::Error("Cannot create file \"" + mdxPath + "\". " + std::strerror(err));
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

} // namespace morvane::data
