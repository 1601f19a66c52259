// One order's rows read whole by a reading opening of its own, as a grid's worker reads them.
#include <algorithm>
#include <gtest/gtest.h>

#include "data/IndexKey.h"
#include "data/OrderSnapshot.h"
#include "data/mdx/MdxFile.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

using RecNos = std::vector<uint32_t>;

// Five cheques deposited out of their row order; row 2 deleted.
class OrderSnapshotTest : public TableFixture {
protected:
    std::unique_ptr<Dataset> leitor = makeChequesTable();

    void SetUp() override {
        TableFixture::SetUp();
        cheques->open();
        for (const auto& [cmc7, dia] : {std::pair{"A", 5}, {"B", 1}, {"C", 3}, {"D", 2}, {"E", 4}})
            add(*cheques, {cmc7, 1, marco(dia), std::string("Emitente ") + cmc7});
        ASSERT_TRUE(cheques->moveToRecNo(2));
        cheques->deleteRecord();
        leitor->setFilePath(dir.path() + "/");
        leitor->setOpenMode(OpenMode::ReadOnly);
        leitor->open();
    }
};

TEST_F(OrderSnapshotTest, TheTagsEntriesLessTheRowsKnownDeleted) {
    OrderSnapshotRequest pedido;
    pedido.order = "DEPOSITO";
    // The tag keeps the deleted row's entry: unknown, it stays until read.
    EXPECT_EQ(TakeOrderSnapshot(*leitor, pedido).rows, (RecNos{2, 4, 3, 5, 1}));
    pedido.knownDeleted =
        std::make_shared<const std::unordered_set<uint32_t>>(std::unordered_set<uint32_t>{2});
    const OrderSnapshot s = TakeOrderSnapshot(*leitor, pedido);
    EXPECT_EQ(s.rows, (RecNos{4, 3, 5, 1}));
    EXPECT_EQ(s.liveRows, 4);
    EXPECT_FALSE(s.deleted) << "the flags were not read";

    // The blocks another opening read give the same entries.
    pedido.blocksRead = std::make_shared<const IndexBlocks>(cheques->indexBlocksRead());
    EXPECT_EQ(TakeOrderSnapshot(*leitor, pedido).rows, (RecNos{4, 3, 5, 1}));
}

TEST_F(OrderSnapshotTest, ReadingTheDeletionFlagsLeavesOnlyLiveRowsAndSaysWhichAreDeleted) {
    for (const auto& [ordem, esperadas] : {std::pair{std::string("DEPOSITO"), RecNos{4, 3, 5, 1}},
                                           std::pair{std::string(), RecNos{1, 3, 4, 5}}}) {
        OrderSnapshotRequest pedido;
        pedido.order = ordem;
        pedido.readDeletionFlags = true;
        const OrderSnapshot s = TakeOrderSnapshot(*leitor, pedido);
        EXPECT_EQ(s.rows, esperadas) << ordem;
        EXPECT_EQ(s.liveRows, 4) << ordem;
        ASSERT_TRUE(s.deleted) << ordem;
        EXPECT_EQ(*s.deleted, RecNos{2}) << ordem;
    }
}

TEST_F(OrderSnapshotTest, AFilterMadeForTheReadingOpeningKeepsTheRowsItLetsThroughAndCountsEveryLiveRow) {
    OrderSnapshotRequest pedido;
    pedido.order = "DEPOSITO";
    Dataset* feitoPara = nullptr;
    pedido.filter = [&](Dataset& tabela) -> RowFilter {
        feitoPara = &tabela;
        const Field* cmc7 = &tabela.fieldByName("CMC7");
        return [cmc7](const RowView& linha) { return cmc7->asString(linha) != "C"; };
    };
    pedido.readDeletionFlags = true; // a filter reads every row anyway: no flags of their own
    const OrderSnapshot s = TakeOrderSnapshot(*leitor, pedido);
    EXPECT_EQ(feitoPara, leitor.get());
    EXPECT_EQ(s.rows, (RecNos{4, 5, 1})) << "neither the deleted row nor the one refused";
    EXPECT_EQ(s.liveRows, 4);
    EXPECT_FALSE(s.deleted);
}

// The first lines of a grid: the entries either side of its current row, or the order's first ones.
TEST_F(OrderSnapshotTest, TheEntriesAroundARowOrTheOrdersFirstOnes) {
    struct Caso {
        uint32_t around;
        size_t each;
        RecNos rows;
        uint32_t found;
        bool atStart, atEnd;
    };
    // DEPOSITO order: 2 (deleted), 4, 3, 5, 1.
    const Caso casos[] = {
        {3, 1, {4, 3, 5}, 3, false, false},       {3, 10, {2, 4, 3, 5, 1}, 3, true, true},
        {1, 2, {3, 5, 1}, 1, false, true},        {0, 1, {2, 4}, 0, true, false},
        {2, 1, {2, 4}, 0, true, false}, // deleted: as if there were none
        {99, 10, {2, 4, 3, 5, 1}, 0, true, true},
    };
    for (const Caso& c : casos) {
        const OrderAround o = TakeOrderAround(*leitor, c.around, c.each, false);
        EXPECT_EQ(o.rows, c.rows) << c.around << " " << c.each;
        EXPECT_EQ(o.around, c.found) << c.around << " " << c.each;
        EXPECT_EQ(o.atStart, c.atStart) << c.around << " " << c.each;
        EXPECT_EQ(o.atEnd, c.atEnd) << c.around << " " << c.each;
    }
    // The dataset's current row as it holds it.
    ASSERT_TRUE(leitor->moveToRecNo(5));
    const OrderAround o = TakeOrderAround(*leitor, 5, 1, true);
    EXPECT_EQ(o.rows, (RecNos{3, 5, 1}));
    EXPECT_EQ(o.around, 5u);
}

// A window that holds the whole order is read at once, so that every line is a live row.
TEST_F(OrderSnapshotTest, OnlyTheLiveRowsStayAndTheDeletedOnesStillInTheFileAreTold) {
    RecNos linhas{4, 2, 3, 99, 1};
    RecNos lidas, apagadas;
    ASSERT_TRUE(KeepLiveRows(
        *leitor, linhas, [&](const RowView& linha) { lidas.push_back(linha.recNo()); }, apagadas));
    EXPECT_EQ(linhas, (RecNos{4, 3, 1}));
    std::sort(lidas.begin(), lidas.end());
    EXPECT_EQ(lidas, (RecNos{1, 3, 4}));
    EXPECT_EQ(apagadas, RecNos{2}) << "99 is no row of the file";
}

TEST_F(OrderSnapshotTest, AnOrderNoTagHasFails) {
    OrderSnapshotRequest pedido;
    pedido.order = "NENHUMA";
    EXPECT_ANY_THROW(TakeOrderSnapshot(*leitor, pedido));
}

} // namespace
