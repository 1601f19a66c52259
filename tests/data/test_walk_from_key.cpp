// A range of one tag walked from its first key: what sums a stretch of deposit days without reading
// the rest of the table.
#include <gtest/gtest.h>

#include "data/FieldText.h"
#include "lib/Errors.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

struct Visited {
    std::string key;
    std::string cmc7;
};

class WalkFromKeyTest : public TableFixture {
protected:
    std::vector<Visited> walkFrom(std::string_view tag, std::string_view key, size_t stopAfter = SIZE_MAX) {
        std::vector<Visited> out;
        cheques->walkFromKey(tag, key, [&](std::string_view k, const RowView& row) {
            out.push_back({std::string(k), cheques->fieldByName("CMC7").asString(row)});
            return out.size() < stopAfter;
        });
        return out;
    }
};

TEST_F(WalkFromKeyTest, StartsAtTheFirstKeyNotSmallerInTagOrderSkippingDeletedRows) {
    cheques->open();
    add(*cheques, {"D3", 1, year(2024) / 3 / 3});
    add(*cheques, {"D1", 1, year(2024) / 3 / 1});
    add(*cheques, {"sem", 1, std::nullopt});
    add(*cheques, {"D2a", 1, year(2024) / 3 / 2});
    const uint32_t gone = add(*cheques, {"D2x", 1, year(2024) / 3 / 2});
    add(*cheques, {"D2b", 1, year(2024) / 3 / 2});
    ASSERT_TRUE(cheques->moveToRecNo(gone));
    cheques->deleteRecord();
    cheques->first();
    const uint32_t current = cheques->recNo();

    const auto fromDay2 = walkFrom("deposito", "20240302");
    ASSERT_EQ(fromDay2.size(), 3u);
    EXPECT_EQ(fromDay2[0].cmc7, "D2a");
    EXPECT_EQ(fromDay2[1].cmc7, "D2b"); // equal keys in the order they were written
    EXPECT_EQ(fromDay2[2].cmc7, "D3");
    EXPECT_EQ(fromDay2[2].key, "20240303");

    // A key between two stored ones starts at the next; a blank date's key comes first of all.
    EXPECT_EQ(walkFrom("DEPOSITO", "20240229").front().cmc7, "D1");
    const auto all = walkFrom("DEPOSITO", "");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].cmc7, "sem");
    EXPECT_EQ(all[0].key, "18991230");
    EXPECT_TRUE(walkFrom("DEPOSITO", "20240304").empty());

    EXPECT_EQ(walkFrom("DEPOSITO", "20240301", 2).size(), 2u); // the visitor stops the walk
    EXPECT_EQ(cheques->recNo(), current);                      // nothing moved
}

TEST_F(WalkFromKeyTest, SeesRowsWrittenSinceAndRefusesAnOrderNoTagGives) {
    cheques->open();
    add(*cheques, {"A", 1, year(2024) / 3 / 1});
    auto other = makeChequesTable();
    other->setFilePath(dir.path() + "/");
    other->open();
    add(*other, {"B", 1, year(2024) / 3 / 1});
    EXPECT_EQ(walkFrom("DEPOSITO", "20240301").size(), 2u);

    EXPECT_THROW(walkFrom("CMC7", ""), morvane::Error);
    EXPECT_THROW(walkFrom("", ""), morvane::Error);
    cheques->close();
    EXPECT_THROW(walkFrom("DEPOSITO", ""), morvane::Error);
}

} // namespace

namespace {

// The look a page makes beside the register: the row Locate would find, while another page edits a row.
TEST_F(WalkFromKeyTest, LookUpFindsWhatLocateWouldWithoutTouchingARowBeingEdited) {
    EXPECT_EQ(cheques->lookUp("CMC7", "A"), 0u); // closed
    cheques->open();
    const uint32_t a = add(*cheques, {"A", 1, year(2024) / 3 / 2});
    const uint32_t b = add(*cheques, {"B", 2, year(2024) / 3 / 1});
    const uint32_t b2 = add(*cheques, {"B", 3, year(2024) / 3 / 1});
    ASSERT_TRUE(cheques->moveToRecNo(a));
    cheques->edit();
    cheques->fieldByName("EMITENTE").setAsString("editando");

    EXPECT_EQ(cheques->lookUp("cmc7", "B"), b); // first in the current (DEPOSITO) order
    EXPECT_EQ(cheques->lookUp("CMC7", "C"), 0u);
    EXPECT_EQ(cheques->state(), DatasetState::Edit);
    EXPECT_TRUE(cheques->modified());
    EXPECT_EQ(cheques->recNo(), a);
    cheques->post();

    ASSERT_TRUE(cheques->moveToRecNo(b));
    cheques->deleteRecord();
    EXPECT_EQ(cheques->lookUp("CMC7", "B"), b2);
    ASSERT_TRUE(cheques->locate("CMC7", "B"));
    EXPECT_EQ(cheques->recNo(), b2);
}

} // namespace

namespace {

// Rows are read in batches and runs of near row numbers: the walk must still give exactly the live
// rows of the order, in order, across batch and run edges.
TEST_F(WalkFromKeyTest, GivesTheOrderOfTheTagAcrossManyRowsAndDeletions) {
    cheques->open();
    std::vector<uint32_t> recnos;
    for (int i = 0; i < 1500; ++i) {
        std::string cmc7 = "R"; // appended, not "R" + ...: g++ 12 warns falsely on that (-Wrestrict)
        cmc7 += std::to_string(i);
        recnos.push_back(
            add(*cheques, {cmc7, double(i), year(2024) / 1 / day(unsigned(1 + (i * 7919) % 28))}));
    }
    for (size_t i = 0; i < recnos.size(); i += 3 + i % 5) {
        ASSERT_TRUE(cheques->moveToRecNo(recnos[i]));
        cheques->deleteRecord();
    }
    const std::vector<uint32_t> live = cheques->liveRecNos("DEPOSITO");
    std::vector<uint32_t> walked;
    cheques->walkFromKey("DEPOSITO", "", [&](std::string_view key, const RowView& row) {
        walked.push_back(row.recNo());
        EXPECT_EQ(std::string(key), dateKeyText(*cheques->fieldByName("DEPOSITO").asDate(row)));
        return true;
    });
    EXPECT_EQ(walked, live);
}

} // namespace
