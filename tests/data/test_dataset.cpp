// Field objects, code pages, writing rows, deleting, notifications.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/LanguageDriver.h"
#include "lib/Errors.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const morvane::Error& e) {
        return e.what();
    }
    return "(no error)";
}

using DatasetTest = TableFixture;

TEST_F(DatasetTest, ValuesReadBackAsWrittenAndStoredAsText) {
    cheques->open();
    cheques->insert();
    cheques->fieldByName("cmc7").setAsString("<00100123<0010001234>123456789012:  ");
    cheques->fieldByName("VALOR").setAsFloat(1234.5);
    cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / March / 5);
    cheques->fieldByName("EMITENTE").setAsString("  João da Silva   ");
    cheques->post();
    EXPECT_EQ(cheques->state(), DatasetState::Browse);

    EXPECT_EQ(cheques->fieldByName("CMC7").asString(), "<00100123<0010001234>123456789012:") << "cut at 36";
    EXPECT_EQ(cheques->fieldByName("VALOR").asFloat(), 1234.5);
    EXPECT_EQ(cheques->fieldByName("VALOR").asString(), "1234.5");
    EXPECT_EQ(cheques->fieldByName("DEPOSITO").asDate(), year_month_day(year(2024) / March / 5));
    EXPECT_EQ(cheques->fieldByName("DEPOSITO").asString(), "05/03/2024");
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(), "  João da Silva") << "leading blanks kept";
    EXPECT_TRUE(cheques->fieldByName("INCLUSAO").isNull());
    EXPECT_FALSE(cheques->fieldByName("INCLUSAO").asDate());
    EXPECT_EQ(cheques->fieldByName("COMP").asString(), "");

    auto bytes = readBytes(dir.file("Cheques.dbf"));
    ASSERT_EQ(bytes.size(), 449u + 160u + 1u);
    std::string row(bytes.begin() + 449, bytes.begin() + 609);
    EXPECT_EQ(row.substr(0, 1), " ");
    EXPECT_EQ(row.substr(66, 18), "     1234.50000000");
    EXPECT_EQ(row.substr(84, 8), "20240305");
    EXPECT_EQ(row.substr(92, 8), "        ");
    EXPECT_EQ(static_cast<unsigned char>(row[100 + 4]), 0xC6u) << "ã in code page 850";
    EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(DatasetTest, CharacterOutsideTheCodePageIsRefusedAndFieldKept) {
    cheques->open();
    cheques->insert();
    cheques->fieldByName("EMITENTE").setAsString("Ana");
    EXPECT_EQ(
        messageOf([&] { cheques->fieldByName("EMITENTE").setAsString("Custo 5€"); }),
        "O caractere \"€\" não pode ser gravado no campo EMITENTE desta tabela (página de código 850).");
    EXPECT_EQ(cheques->fieldByName("EMITENTE").asString(), "Ana");
}

TEST_F(DatasetTest, SmallIntFieldRangeAndWidth) {
    bancos->open();
    bancos->insert();
    Field& tamanho = bancos->fieldByName("TAMANHO");
    tamanho.setAsString("-999");
    EXPECT_EQ(tamanho.asInteger(), -999);
    EXPECT_EQ(messageOf([&] { tamanho.setAsString("40000"); }),
              "40000 is not a valid value for field 'TAMANHO'. The allowed range is -32768 to 32767");
    EXPECT_EQ(messageOf([&] { tamanho.setAsString("12a"); }),
              "'12a' is not a valid integer value for field 'TAMANHO'");
    EXPECT_EQ(messageOf([&] { tamanho.setAsInteger(10000); }),
              "O valor 10000 não cabe no campo TAMANHO (de -999 a 9999).");
    EXPECT_EQ(tamanho.asInteger(), -999);
    tamanho.setAsInteger(9999);
    bancos->post();
    auto bytes = readBytes(dir.file("Bancos.dbf"));
    EXPECT_EQ(std::string(bytes.begin() + 193 + 35, bytes.begin() + 193 + 39), "9999");
    EXPECT_EQ(bancos->field(3).type(), FieldType::SmallInt);
    EXPECT_EQ(bancos->field(3).displayLabel(), "TAMANHO");
}

// Every telling driver of the list opens with its code page; 0 means the system's ANSI page.
TEST_F(DatasetTest, LanguageDriversGiveTheirCodePages) {
    bancos->open();
    bancos->close();
    const std::pair<int, int> drivers[] = {{0x00, 1252}, {0x01, 437}, {0x02, 850},  {0x03, 1252}, {0x24, 860},
                                           {0x25, 850},  {0x37, 850}, {0x57, 1252}, {0x58, 1252}};
    for (auto [id, codePage] : drivers) {
        SCOPED_TRACE(id);
        auto bytes = readBytes(dir.file("Bancos.dbf"));
        bytes[29] = static_cast<unsigned char>(id);
        writeBytes(dir.file("Bancos.dbf"), bytes);
        bancos->open();
        EXPECT_EQ(bancos->codePage(), codePage);
        EXPECT_FALSE(bancos->readOnly());
        bancos->insert();
        bancos->fieldByName("NOME").setAsString("Café Ç");
        bancos->post();
        EXPECT_EQ(bancos->fieldByName("NOME").asString(), "Café Ç");
        bancos->close();
    }
}

TEST_F(DatasetTest, UnknownDriverOpensReadOnly) {
    bancos->open();
    bancos->insert();
    bancos->fieldByName("BANCO").setAsString("001");
    bancos->post();
    bancos->close();
    auto bytes = readBytes(dir.file("Bancos.dbf"));
    bytes[29] = 0xF0;
    writeBytes(dir.file("Bancos.dbf"), bytes);
    bancos->open();
    EXPECT_TRUE(bancos->readOnly());
    EXPECT_EQ(bancos->fieldByName("BANCO").asString(), "001");
    const std::string message = "tbBancos: Cannot modify a read-only dataset";
    EXPECT_EQ(messageOf([&] { bancos->edit(); }), message);
    EXPECT_EQ(messageOf([&] { bancos->insert(); }), message);
    EXPECT_EQ(messageOf([&] { bancos->deleteRecord(); }), message);
    EXPECT_EQ(readBytes(dir.file("Bancos.dbf")), bytes);
}

TEST_F(DatasetTest, ClosedDatasetRefusesAndLocateSaysFalse) {
    const std::string message = "tbCheques: Cannot perform this operation on a closed dataset";
    EXPECT_FALSE(cheques->locate("CMC7", "x"));
    EXPECT_EQ(messageOf([&] { cheques->first(); }), message);
    EXPECT_EQ(messageOf([&] { cheques->edit(); }), message);
    EXPECT_EQ(messageOf([&] { cheques->insert(); }), message);
    EXPECT_EQ(messageOf([&] { cheques->post(); }), message);
    EXPECT_EQ(messageOf([&] { cheques->fieldByName("DEPOSITO").setAsDate(year(2024) / 1 / 1); }), message);
    EXPECT_EQ(messageOf([&] { cheques->fieldByName("CMC7").setAsString("x"); }), message);
    EXPECT_EQ(cheques->state(), DatasetState::Inactive);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Cheques.dbf")));
    cheques->open();
    EXPECT_EQ(messageOf([&] { cheques->setFilePath("/tmp/"); }),
              "tbCheques: Cannot perform this operation on an open dataset");
}

TEST_F(DatasetTest, DeletedRowStaysInFileAndCountButIsNeverShown) {
    cheques->open();
    add(*cheques, {"A"});
    add(*cheques, {"B"});
    add(*cheques, {"C"});
    ASSERT_TRUE(cheques->locate("CMC7", "B"));
    cheques->deleteRecord();
    EXPECT_EQ(cheques->fieldByName("CMC7").asString(), "C") << "the next row becomes current";
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"A", "C"}));
    EXPECT_FALSE(cheques->locate("CMC7", "B"));
    cheques->setIndexName("");
    EXPECT_EQ(cheques->recordCount(), 3u);
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"A", "C"}));
    auto bytes = readBytes(dir.file("Cheques.dbf"));
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[449 + 160], '*');
}

TEST_F(DatasetTest, EditPostWritesInPlaceAndCancelDrops) {
    cheques->open();
    add(*cheques, {"A", 10});
    add(*cheques, {"B", 20});
    ASSERT_TRUE(cheques->locate("CMC7", "A"));
    cheques->edit();
    cheques->fieldByName("VALOR").setAsFloat(11);
    cheques->cancel();
    EXPECT_EQ(cheques->fieldByName("VALOR").asFloat(), 10);
    cheques->edit();
    cheques->fieldByName("VALOR").setAsFloat(12);
    cheques->post();
    cheques->close();
    cheques->open();
    cheques->setIndexName("");
    EXPECT_EQ(walk(*cheques, "VALOR"), (std::vector<std::string>{"12", "20"}));
    EXPECT_EQ(readBytes(dir.file("Cheques.dbf")).size(), 449u + 2 * 160 + 1);
}

TEST_F(DatasetTest, MovingPostsAChangedRowAndDropsAnUnchangedNewOne) {
    cheques->open();
    add(*cheques, {"A"});
    cheques->insert();
    cheques->first();
    EXPECT_EQ(cheques->recordCount(), 1u) << "unchanged new row dropped";
    cheques->insert();
    cheques->fieldByName("CMC7").setAsString("B");
    cheques->first();
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"A", "B"})) << "changed new row posted";
    EXPECT_EQ(messageOf([&] { cheques->fieldByName("CMC7").setAsString("x"); }),
              "tbCheques: Dataset not in edit or insert mode");
}

// The owner's check runs on every way a row is written; a refusal keeps the row in editing, unwritten.
TEST_F(DatasetTest, CheckBeforePostRefusesOnPostAndOnMovingOff) {
    cheques->open();
    add(*cheques, {"A"});
    int checked = 0;
    cheques->setBeforePost([&](Dataset& ds) {
        ++checked;
        if (ds.fieldByName("CMC7").asString() == "bad") throw morvane::Error("refused");
    });
    cheques->insert();
    cheques->fieldByName("CMC7").setAsString("bad");
    EXPECT_EQ(messageOf([&] { cheques->post(); }), "refused");
    EXPECT_EQ(messageOf([&] { cheques->first(); }), "refused");
    EXPECT_EQ(cheques->state(), DatasetState::Insert);
    EXPECT_EQ(cheques->recordCount(), 1u);
    cheques->fieldByName("CMC7").setAsString("B");
    cheques->first();
    cheques->edit();
    cheques->cancel(); // nothing written: no check
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(walk(*cheques), (std::vector<std::string>{"A", "B"}));
}

TEST_F(DatasetTest, NotificationsAreHeldWhileControlsAreDisabled) {
    cheques->open();
    std::vector<DatasetEvent> events;
    int id = cheques->subscribe([&](DatasetEvent e) { events.push_back(e); });
    add(*cheques, {"A"});
    EXPECT_NE(std::find(events.begin(), events.end(), DatasetEvent::DataChanged), events.end())
        << "a recorded row is announced at once";
    events.clear();
    cheques->disableControls();
    cheques->disableControls();
    add(*cheques, {"B"});
    walk(*cheques);
    cheques->enableControls();
    EXPECT_TRUE(events.empty());
    cheques->enableControls();
    EXPECT_EQ(events, std::vector<DatasetEvent>{DatasetEvent::DataChanged});
    cheques->unsubscribe(id);
    add(*cheques, {"C"});
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(DatasetTest, FieldsWithoutDefinitionsComeFromTheFile) {
    bancos->open();
    bancos->close();
    Dataset generic("tbGeneric");
    generic.setFilePath(dir.path());
    generic.setTableName("Bancos.dbf");
    generic.open();
    ASSERT_EQ(generic.fieldCount(), 5);
    EXPECT_EQ(generic.field(3).fieldName(), "TAMANHO");
    EXPECT_EQ(generic.field(3).type(), FieldType::SmallInt);
}

} // namespace
