// What views of a large table rely on: reading any row without moving, one set of walks for every
// order (checked against a model of the orders), the whole list of live rows at once, notices that
// name their row, and the poll for changes by others.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/stat.h>

#include "data/mdx/MdxFile.h"
#include "lib/Errors.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

using RecNos = std::vector<uint32_t>;

class WalkTest : public TableFixture {
protected:
    std::unique_ptr<Dataset> other = makeChequesTable();

    void SetUp() override {
        TableFixture::SetUp();
        other->setFilePath(dir.path() + "/");
    }

    static RecNos forwardWalk(Dataset& t) {
        RecNos out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.recNo());
        return out;
    }
    static RecNos backwardWalk(Dataset& t) {
        RecNos out;
        for (t.last(); !t.bof(); t.prior())
            out.push_back(t.recNo());
        return out;
    }
};

// ---------------------------------------------------------------- reading rows without moving

TEST_F(WalkTest, RowViewReadsAnyRowWithoutTouchingTheCurrentOneEvenWhileEditing) {
    cheques->open();
    add(*cheques, {"A", 1.5, year(2024) / 3 / 1, "Ana"});
    add(*cheques, {"B", -2, std::nullopt, "Bia"});
    add(*cheques, {"C", 3, year(2024) / 3 / 3, "Caio"});
    ASSERT_TRUE(cheques->locate("CMC7", "C"));
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsString("changed, not posted");

    RowView row;
    ASSERT_TRUE(cheques->readRow(1, row));
    EXPECT_EQ(row.recNo(), 1u);
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(row), "A");
    EXPECT_EQ(cheques->fieldByName("VALOR").asFloat(row), 1.5);
    EXPECT_EQ(cheques->fieldByName("DEPOSITO").asDate(row), year_month_day(year(2024) / 3 / 1));
    EXPECT_EQ(cheques->fieldByName("DEPOSITO").asString(row), "01/03/2024");
    EXPECT_FALSE(cheques->fieldByName("DEPOSITO").isNull(row));
    ASSERT_TRUE(cheques->readRow(2, row)) << "the same view read again";
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(row), "Bia");
    EXPECT_EQ(cheques->fieldByName("VALOR").asInteger(row), -2);
    EXPECT_TRUE(cheques->fieldByName("DEPOSITO").isNull(row));
    EXPECT_FALSE(cheques->fieldByName("DEPOSITO").asDate(row));
    ASSERT_TRUE(cheques->readRow(3, row)) << "the row being edited, as the file holds it";
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(row), "Caio");
    EXPECT_EQ(cheques->rowTexts(1).at(12), "Ana");

    EXPECT_EQ(cheques->recNo(), 3u);
    EXPECT_EQ(cheques->state(), DatasetState::Edit);
    EXPECT_TRUE(cheques->modified());
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(), "changed, not posted");
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(), "C");
    cheques->post();
    EXPECT_EQ(cheques->rowTexts(3).at(12), "changed, not posted");

    cheques->insert();
    cheques->fieldByName("CMC7").setAsString("new");
    EXPECT_EQ(cheques->rowTexts(2).at(0), "B");
    EXPECT_EQ(cheques->state(), DatasetState::Insert);
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(), "new");
    cheques->cancel();

    // Absent and deleted rows; an empty view reads as null.
    EXPECT_FALSE(cheques->readRow(4, row));
    EXPECT_TRUE(row.empty());
    EXPECT_TRUE(cheques->fieldByName("CMC7").isNull(row));
    EXPECT_EQ(cheques->fieldByName("VALOR").asString(row), "");
    EXPECT_FALSE(cheques->readRow(0, row));
    EXPECT_TRUE(cheques->rowTexts(4).empty());
    ASSERT_TRUE(cheques->locate("CMC7", "A"));
    cheques->deleteRecord();
    ASSERT_TRUE(cheques->readRow(1, row));
    EXPECT_TRUE(row.deleted());
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(row), "A");

    // A row read by another dataset belongs to its field objects only.
    other->open();
    ASSERT_TRUE(other->readRow(2, row));
    EXPECT_EQ(other->fieldByName("CMC7").asString(row), "B");
    EXPECT_TRUE(cheques->fieldByName("CMC7").isNull(row));
}

// ---------------------------------------------------------------- walks in every order

// The orders as the tags define them: a key, and among equal keys the order in which the entries
// were written (a row whose key changes goes after the rows with its new key). Deleted rows keep
// their entries.
struct OrderModel {
    struct Row {
        uint32_t recno = 0;
        double valor = 0;
        std::optional<year_month_day> deposito;
        std::string banco;
        bool deleted = false;
        std::map<std::string, uint64_t> written; // by order: when its entry was written
    };
    static inline const std::vector<std::string> orders = {"", "DEPOSITO", "INCLUSAO", "BANCO", "VALOR"};
    std::vector<Row> rows;
    uint64_t clock = 0;

    static std::string keyOf(const std::string& order, const Row& r) {
        char buf[32];
        if (order == "DEPOSITO" && r.deposito) {
            std::snprintf(buf, sizeof buf, "%04d%02u%02u", int(r.deposito->year()),
                          unsigned(r.deposito->month()), unsigned(r.deposito->day()));
            return buf;
        }
        if (order == "DEPOSITO" || order == "INCLUSAO") return "18991230"; // blank date
        if (order == "BANCO") return r.banco;
        std::snprintf(buf, sizeof buf, "%15.2f", r.valor);
        return buf;
    }
    void added(Row r) {
        for (const auto& o : orders)
            r.written[o] = ++clock;
        rows.push_back(std::move(r));
    }
    Row& row(uint32_t recno) { return rows[recno - 1]; }
    void changed(uint32_t recno, const Row& now) {
        Row& r = row(recno);
        for (const auto& o : orders)
            if (!o.empty() && keyOf(o, r) != keyOf(o, now)) r.written[o] = ++clock;
        r.valor = now.valor;
        r.deposito = now.deposito;
        r.banco = now.banco;
    }
    // Every entry of the order, deleted rows included.
    RecNos entries(const std::string& order) const {
        std::vector<const Row*> sorted;
        for (const auto& r : rows)
            sorted.push_back(&r);
        if (!order.empty())
            std::sort(sorted.begin(), sorted.end(), [&](const Row* a, const Row* b) {
                return std::pair(keyOf(order, *a), a->written.at(order)) <
                       std::pair(keyOf(order, *b), b->written.at(order));
            });
        RecNos out;
        for (const Row* r : sorted)
            out.push_back(r->recno);
        return out;
    }
    RecNos live(const RecNos& entries) const {
        RecNos out;
        for (uint32_t r : entries)
            if (!rows[r - 1].deleted) out.push_back(r);
        return out;
    }
};

// Rows written through this table and through another opening of the same files, with keys that
// move and equal keys in long runs (INCLUSAO is blank in every row: one run over many leaves), must
// walk in every order as the model says, whichever way the walk goes.
TEST_F(WalkTest, EveryWalkFollowsTheOrderOfItsTagAfterInsertsEditsAndDeletes) {
    cheques->open();
    other->open();
    OrderModel model;
    std::mt19937 rng(77);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto randomValues = [&](OrderModel::Row& r) {
        r.valor = double(pick(7) - 2);
        r.deposito = pick(6) == 0 ? std::nullopt : std::optional(year(2024) / 1 / (1 + pick(3)));
        r.banco = std::to_string(100 + pick(4));
    };
    auto addRow = [&] {
        Dataset& writer = pick(3) == 0 ? *other : *cheques;
        OrderModel::Row r;
        randomValues(r);
        r.recno = add(writer, {"r", r.valor, r.deposito, "", r.banco});
        ASSERT_EQ(r.recno, model.rows.size() + 1);
        model.added(r);
    };
    auto changeRow = [&] {
        Dataset& writer = pick(3) == 0 ? *other : *cheques;
        const uint32_t recno = 1 + pick(int(model.rows.size()));
        if (model.row(recno).deleted) return;
        ASSERT_TRUE(writer.moveToRecNo(recno));
        OrderModel::Row now = model.row(recno);
        if (pick(2)) randomValues(now); // else written again unchanged
        writer.edit();
        fill(writer, {"r", now.valor, now.deposito, "", now.banco});
        writer.post();
        model.changed(recno, now);
    };
    auto deleteRow = [&] {
        Dataset& writer = pick(3) == 0 ? *other : *cheques;
        const uint32_t recno = 1 + pick(int(model.rows.size()));
        if (model.row(recno).deleted) return;
        ASSERT_TRUE(writer.moveToRecNo(recno));
        writer.deleteRecord();
        model.row(recno).deleted = true;
    };

    auto check = [&](const char* when) {
        for (const auto& order : OrderModel::orders) {
            SCOPED_TRACE(std::string(when) + ", order '" + order + "'");
            cheques->setIndexName(order);
            ASSERT_EQ(cheques->indexName(), order);
            const RecNos all = model.entries(order);
            const RecNos live = model.live(all);
            RecNos reversed(live.rbegin(), live.rend());
            ASSERT_EQ(forwardWalk(*cheques), live);
            ASSERT_EQ(backwardWalk(*cheques), reversed);
            ASSERT_EQ(cheques->liveRecNos(), live);
            ASSERT_EQ(cheques->liveRecNos(order), live);
            ASSERT_EQ(cheques->recNosAfter(0, all.size()), live);
            ASSERT_EQ(cheques->recNosBefore(0, all.size()), reversed);
            // Windows after and before any entry, a deleted row's too, as the model places it.
            for (int i = 0; i < 12; ++i) {
                const size_t at = static_cast<size_t>(pick(int(all.size())));
                RecNos after, before;
                for (size_t k = at + 1; k < all.size() && after.size() < 7; ++k)
                    if (!model.row(all[k]).deleted) after.push_back(all[k]);
                for (size_t k = at; k-- > 0 && before.size() < 7;)
                    if (!model.row(all[k]).deleted) before.push_back(all[k]);
                ASSERT_EQ(cheques->recNosAfter(all[at], 7), after) << "after row " << all[at];
                ASSERT_EQ(cheques->recNosBefore(all[at], 7), before) << "before row " << all[at];
            }
            // Steps from a row made current by number, then by whole strides.
            const size_t at = static_cast<size_t>(pick(int(live.size())));
            ASSERT_TRUE(cheques->moveToRecNo(live[at]));
            ASSERT_EQ(cheques->next(), at + 1 < live.size());
            if (at + 1 < live.size()) {
                ASSERT_EQ(cheques->recNo(), live[at + 1]);
                ASSERT_TRUE(cheques->prior());
            }
            ASSERT_EQ(cheques->recNo(), live[at]);
            ASSERT_EQ(cheques->prior(), at > 0);
            ASSERT_EQ(cheques->recNo(), live[at > 0 ? at - 1 : 0]);
            cheques->first();
            const int stride = 1 + pick(int(live.size()));
            const int moved = cheques->moveBy(stride);
            ASSERT_EQ(moved, std::min(stride, int(live.size()) - 1));
            ASSERT_EQ(cheques->recNo(), live[size_t(moved)]);
            ASSERT_EQ(cheques->moveBy(-moved / 2 - 1), -std::min(moved, moved / 2 + 1));
            ASSERT_EQ(cheques->recNo(), live[size_t(moved - std::min(moved, moved / 2 + 1))]);
        }
    };

    for (int i = 0; i < 400; ++i)
        ASSERT_NO_FATAL_FAILURE(addRow());
    ASSERT_NO_FATAL_FAILURE(check("after appending"));
    for (int step = 0; step < 300; ++step) {
        switch (pick(3)) {
        case 0:
            ASSERT_NO_FATAL_FAILURE(addRow());
            break;
        case 1:
            ASSERT_NO_FATAL_FAILURE(changeRow());
            break;
        case 2:
            ASSERT_NO_FATAL_FAILURE(deleteRow());
            break;
        }
        if (step % 100 == 99) {
            ASSERT_NO_FATAL_FAILURE(check(("step " + std::to_string(step)).c_str()));
        }
    }
}

// Trees of three levels, their nodes scattered by splits and then laid in order by a rebuild: the
// list of live rows is the walk, in every order.
TEST_F(WalkTest, LiveRecNosOfDeepTreesIsTheWalk) {
    cheques->open();
    std::mt19937 rng(3);
    for (int i = 0; i < 2500; ++i)
        add(*cheques,
            {"r", double(rng() % 50), year(2024) / 1 / (1 + rng() % 4), "", std::to_string(rng() % 3)});
    for (uint32_t r = 7; r <= 2500; r += 7) {
        ASSERT_TRUE(cheques->moveToRecNo(r));
        cheques->deleteRecord();
    }
    for (bool rebuilt : {false, true}) {
        if (rebuilt) cheques->rebuildIndexes();
        for (const char* order : {"", "DEPOSITO", "INCLUSAO", "BANCO", "VALOR"}) {
            SCOPED_TRACE(std::string(order) + (rebuilt ? ", rebuilt" : ""));
            cheques->setIndexName(order);
            const RecNos walked = forwardWalk(*cheques);
            ASSERT_EQ(walked.size(), 2500u - 2500 / 7);
            EXPECT_EQ(cheques->liveRecNos(), walked);
            // The order's entries alone hold the deleted rows too, in their places.
            RecNos entries = cheques->orderEntries(order);
            EXPECT_EQ(entries.size(), 2500u);
            std::erase_if(entries, [](uint32_t r) { return r % 7 == 0; });
            EXPECT_EQ(entries, walked);
        }
    }
}

// Past a few thousand rows a walk takes batches as large as it may: every live row still comes once,
// in its order, with its own bytes, however the order scatters the rows over the table.
TEST_F(WalkTest, LongWalksHandEveryRowOnceInOrderWithItsOwnBytes) {
    cheques->open();
    std::mt19937 rng(5);
    constexpr uint32_t kRows = 6000;
    for (uint32_t i = 1; i <= kRows; ++i)
        add(*cheques, {"r" + std::to_string(i), double(rng() % 1000), year(2024) / 1 / (1 + rng() % 28)});
    const auto live = [](uint32_t r) { return r >= 1 && r <= kRows && r % 11 != 5; };
    for (uint32_t r = 5; r <= kRows; r += 11) {
        ASSERT_TRUE(cheques->moveToRecNo(r));
        cheques->deleteRecord();
    }
    int wrongBytes = 0;
    const auto visit = [&](RecNos& into) {
        return [&wrongBytes, this, seen = &into](const RowView& row) {
            seen->push_back(row.recNo());
            wrongBytes += cheques->fieldByName("CMC7").asString(row) != "r" + std::to_string(row.recNo());
            return true;
        };
    };
    for (const char* order : {"DEPOSITO", "VALOR", ""}) {
        SCOPED_TRACE(order);
        RecNos seen;
        cheques->walkRows(order, visit(seen));
        EXPECT_EQ(seen, cheques->liveRecNos(order));
    }
    // Any sequence of row numbers: repeats come again, row 0 and rows past the end are passed over.
    RecNos asked = cheques->orderEntries("VALOR");
    asked.insert(asked.begin() + 5000, {0, kRows + 1, 17, 17, 5});
    RecNos expected, seen;
    std::copy_if(asked.begin(), asked.end(), std::back_inserter(expected), live);
    cheques->walkRecNos(asked, visit(seen));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(wrongBytes, 0);
}

// A damaged tree makes the list fail as the walks do, and never sends it round in circles.
TEST_F(WalkTest, LiveRecNosOfADamagedTagFails) {
    cheques->open();
    for (int i = 0; i < 300; ++i)
        add(*cheques, {"r", 0, year(2024) / 1 / (1 + i % 28)});
    cheques->close();
    const auto intact = readBytes(dir.file("Cheques.mdx"));
    auto u32 = [](const std::vector<unsigned char>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    // DEPOSITO is the first tag: its header block, its root (an interior node at 300 keys), the
    // pointer of the root's first child.
    const uint32_t root = u32(intact, size_t(u32(intact, 544)) * 512);
    const size_t firstChild = size_t(root) * 512 + 8;
    const struct {
        const char* what;
        uint32_t pointer;
    } cases[] = {{"a child outside the file", 0x00FFFFF0}, {"a child that is the root itself", root}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = intact;
        for (int k = 0; k < 4; ++k)
            bytes[firstChild + size_t(k)] = static_cast<unsigned char>(c.pointer >> (8 * k));
        cheques->setIndexName(""); // opening walks row numbers
        cheques->open();           // it would find the damage and build the tags again: damaged once open
        writeBytes(dir.file("Cheques.mdx"), bytes);
        EXPECT_EQ(cheques->liveRecNos().size(), 300u);
        EXPECT_THROW(cheques->liveRecNos("DEPOSITO"), MdxError);
        cheques->close();
    }
}

// Rows another opening appends while a walk is under way lie ahead of it (the largest key, the last
// row number) and are walked too; the list of live rows has them at once.
TEST_F(WalkTest, WalkUnderWayReachesRowsAnotherOpeningAppends) {
    cheques->open();
    other->open();
    for (int i = 0; i < 300; ++i)
        add(*cheques, {std::to_string(i), 0, year(2024) / 1 / 1});
    for (const char* order : {"", "DEPOSITO"}) {
        SCOPED_TRACE(order);
        cheques->setIndexName(order);
        cheques->first();
        ASSERT_EQ(cheques->moveBy(150), 150);
        const uint32_t appended = add(*other, {"late", 0, year(2030) / 1 / 1});
        RecNos rest;
        while (cheques->next())
            rest.push_back(cheques->recNo());
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.back(), appended);
        EXPECT_EQ(rest.size(), 149u + (appended - 300)) << "every row appended so far lies ahead";
        EXPECT_EQ(cheques->liveRecNos().back(), appended);
        EXPECT_EQ(cheques->liveRecNos().size(), appended);
        EXPECT_EQ(cheques->rowTexts(appended).at(0), "late");
    }
}

// The current row's key changed by another opening: a step goes on from where the row's old key
// stands in the order, as the row was read.
TEST_F(WalkTest, StepFromARowWhoseKeyAnotherOpeningMovedGoesOnFromItsOldKey) {
    cheques->open();
    other->open();
    const uint32_t a = add(*cheques, {"A", 0, year(2024) / 1 / 1});
    const uint32_t b = add(*cheques, {"B", 0, year(2024) / 2 / 1});
    const uint32_t c = add(*cheques, {"C", 0, year(2024) / 2 / 1});
    const uint32_t d = add(*cheques, {"D", 0, year(2024) / 3 / 1});
    auto moveElsewhere = [&](uint32_t recno, year_month_day date) {
        ASSERT_TRUE(other->moveToRecNo(recno));
        other->edit();
        other->fieldByName("DEPOSITO").setAsDate(date);
        other->post();
    };

    ASSERT_TRUE(cheques->moveToRecNo(b));
    moveElsewhere(b, year(2024) / 9 / 1); // A C D B
    ASSERT_TRUE(cheques->next());
    EXPECT_EQ(cheques->recNo(), c) << "the first after the old key's place";
    EXPECT_EQ(cheques->recNosAfter(0, 9), (RecNos{a, c, d, b}));

    ASSERT_TRUE(cheques->moveToRecNo(c));
    moveElsewhere(c, year(2000) / 1 / 1); // C A D B
    ASSERT_TRUE(cheques->prior());
    EXPECT_EQ(cheques->recNo(), a) << "the last before the old key";

    ASSERT_TRUE(cheques->moveToRecNo(b));
    moveElsewhere(b, year(2000) / 1 / 1); // C B A D
    EXPECT_FALSE(cheques->next()) << "nothing at or after the old key";
    EXPECT_TRUE(cheques->eof());
    ASSERT_TRUE(cheques->prior());
    EXPECT_EQ(cheques->recNo(), d);
}

TEST_F(WalkTest, LiveRecNosRefusesAnOrderThatIsNoTagAndAClosedTable) {
    EXPECT_THROW(cheques->liveRecNos(), morvane::Error);
    cheques->open();
    add(*cheques, {"A"});
    EXPECT_EQ(cheques->liveRecNos("valor"), RecNos{1}) << "names as setIndexName takes them";
    try {
        cheques->liveRecNos("CMC7");
        FAIL() << "no such tag";
    } catch (const morvane::Error& e) {
        EXPECT_STREQ(e.what(), "tbCheques: Index 'CMC7' not found");
    }
}

// ---------------------------------------------------------------- notices

TEST_F(WalkTest, NoticesNameTheRowAndWhatHappenedToIt) {
    cheques->open();
    add(*cheques, {"A"});
    add(*cheques, {"B"});
    std::vector<DatasetNotice> notices;
    std::vector<DatasetEvent> kinds;
    cheques->subscribe([&](const DatasetNotice& n) { notices.push_back(n); });
    cheques->subscribe([&](DatasetEvent e) { kinds.push_back(e); });
    auto dataChanges = [&] {
        std::vector<std::pair<uint32_t, RowChange>> out;
        for (const auto& n : notices)
            if (n.kind == DatasetEvent::DataChanged) out.emplace_back(n.recno, n.change);
        return out;
    };
    auto last = [&](DatasetEvent kind) {
        for (auto it = notices.rbegin(); it != notices.rend(); ++it)
            if (it->kind == kind) return it->recno;
        return uint32_t(99);
    };
    using Changes = std::vector<std::pair<uint32_t, RowChange>>;

    ASSERT_TRUE(cheques->moveToRecNo(1));
    EXPECT_EQ(last(DatasetEvent::RecordChanged), 1u);
    cheques->edit();
    cheques->fieldByName("VALOR").setAsFloat(5);
    EXPECT_EQ(last(DatasetEvent::FieldChanged), 1u);
    cheques->post();
    EXPECT_EQ(dataChanges(), (Changes{{1, RowChange::Written}}));

    notices.clear();
    cheques->insert();
    cheques->fieldByName("CMC7").setAsString("C");
    EXPECT_EQ(last(DatasetEvent::FieldChanged), 0u) << "a new row has no number yet";
    cheques->post();
    EXPECT_EQ(dataChanges(), (Changes{{3, RowChange::Appended}}));
    EXPECT_EQ(last(DatasetEvent::RecordChanged), 3u);

    notices.clear();
    cheques->setIndexName("");
    ASSERT_TRUE(cheques->moveToRecNo(2));
    cheques->deleteRecord();
    EXPECT_EQ(dataChanges(), (Changes{{0, RowChange::None}, {2, RowChange::Deleted}}))
        << "a new order changes everything; then the deleted row";
    EXPECT_EQ(last(DatasetEvent::RecordChanged), 3u) << "the next row became current";

    // The listener of kinds heard the same events, in the same order.
    notices.clear();
    kinds.clear();
    add(*cheques, {"D"});
    cheques->refresh();
    ASSERT_EQ(kinds.size(), notices.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i], notices[i].kind);
    EXPECT_EQ(dataChanges(), (Changes{{4, RowChange::Appended}, {0, RowChange::None}}));
}

// ---------------------------------------------------------------- changes by others

// The attributes another thread looked up by path stand for the file's own: a look begun before our
// last write tells nothing (it would take our write for someone else's), one after it tells what it
// found.
TEST_F(WalkTest, ChangedSinceWithAttributesLookedElsewhere) {
    cheques->open();
    add(*cheques, {"A", 1});
    ChangeWatcher& watcher = cheques->watcher();
    const ChangeStamp stamp = watcher.changeStamp();
    const auto looked = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(cheques->fileName().c_str(), &st), 0);
        return stampOf(st);
    };
    const FileStamp before = looked();
    const auto lookedAt = std::chrono::steady_clock::now();
    add(*cheques, {"B", 2});
    EXPECT_FALSE(watcher.changedSince(stamp, before, lookedAt)) << "a look from before our own write";
    EXPECT_FALSE(watcher.changedSince(stamp, looked(), std::chrono::steady_clock::now()));
    FileStamp other = looked();
    other.mtimeNs += 1'000'000; // what a write from another machine leaves, with no notice here
    EXPECT_TRUE(watcher.changedSince(stamp, other, std::chrono::steady_clock::now()));
    const ChangeStamp after = watcher.lastStamp();
    EXPECT_FALSE(watcher.changedSince(after, other, std::chrono::steady_clock::now()));
}

TEST_F(WalkTest, ChangedSinceSeesWritesOfOthersOnly) {
    cheques->open();
    other->open();
    add(*cheques, {"A", 1});
    const ChangeStamp stamp = cheques->changeStamp();
    EXPECT_FALSE(cheques->changedSince(stamp));

    // Our own writes, reads of any kind, and another opening that only reads change nothing.
    add(*cheques, {"B", 2});
    ASSERT_TRUE(cheques->locate("CMC7", "A"));
    cheques->edit();
    cheques->fieldByName("VALOR").setAsFloat(3);
    cheques->post();
    ASSERT_TRUE(cheques->locate("CMC7", "B"));
    cheques->deleteRecord();
    cheques->liveRecNos();
    cheques->rowTexts(1);
    other->first();
    other->locate("CMC7", "A");
    other->liveRecNos();
    EXPECT_FALSE(cheques->changedSince(stamp));

    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"appends", [&] { add(*other, {"C"}); }},
        {"edits",
         [&] {
             ASSERT_TRUE(other->locate("CMC7", "A"));
             other->edit();
             other->fieldByName("EMITENTE").setAsString("x");
             other->post();
         }},
        {"deletes",
         [&] {
             ASSERT_TRUE(other->locate("CMC7", "C"));
             other->deleteRecord();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChangeStamp before = cheques->changeStamp();
        c.write();
        EXPECT_TRUE(cheques->changedSince(before));
        EXPECT_TRUE(cheques->changedSince(before)) << "stays changed for that stamp";
        const ChangeStamp after = cheques->changeStamp();
        add(*cheques, {"ours"});
        EXPECT_FALSE(cheques->changedSince(after));
    }
    EXPECT_TRUE(cheques->changedSince(stamp));

    // Closing and opening again count as a change.
    const ChangeStamp open = cheques->changeStamp();
    cheques->close();
    EXPECT_TRUE(cheques->changedSince(open));
    const ChangeStamp closed = cheques->changeStamp();
    EXPECT_FALSE(cheques->changedSince(closed));
    cheques->open();
    EXPECT_TRUE(cheques->changedSince(closed));
}

// File times move in ticks of the kernel's clock: a row changed in place by another opening right
// after our own write may leave size and times as they were. The change notice still tells.
TEST_F(WalkTest, ChangedSinceSeesAChangeInPlaceWithinOneTickOfOurWrite) {
    cheques->open();
    other->open();
    add(*cheques, {"A"});
    ASSERT_TRUE(other->locate("CMC7", "A"));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        add(*cheques, {"ours"});
        const ChangeStamp stamp = cheques->changeStamp();
        other->edit();
        other->fieldByName("EMITENTE").setAsString(std::to_string(i));
        other->post();
        EXPECT_TRUE(cheques->changedSince(stamp));
    }
}

TEST_F(WalkTest, ChangedSinceSeesAnotherProgramWrite) {
    cheques->open();
    add(*cheques, {"A"});
    const ChangeStamp stamp = cheques->changeStamp();
    ChildProcess reader([&](ChildProcess&) {
        auto t = makeChequesTable();
        t->setFilePath(dir.path() + "/");
        t->open();
        if (t->liveRecNos().size() != 1) throw 1;
    });
    ASSERT_EQ(reader.finish(), 0);
    EXPECT_FALSE(cheques->changedSince(stamp)) << "another program that only reads";
    ChildProcess writer([&](ChildProcess&) {
        auto t = makeChequesTable();
        t->setFilePath(dir.path() + "/");
        t->open();
        add(*t, {"B"});
    });
    ASSERT_EQ(writer.finish(), 0);
    EXPECT_TRUE(cheques->changedSince(stamp));
    EXPECT_EQ(cheques->liveRecNos().size(), 2u);
}

} // namespace
