// A register row as a CSV record, straight from its bytes: the same text the field objects give for
// every stored form, including those other tools leave in a file.
#include "cli/LinhaCsv.h"
#include "cadastro/Tables.h"
#include "cli/Csv.h"
#include "cli/Valores.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace morvane;
using morvane::data::testing::TempFolder;

namespace {

// Register offsets of the fields the cases write.
constexpr size_t kValor = 66, kDeposito = 84, kEmitente = 100;

const std::string kValores[] = {"     1234.50000000",
                                " 99999999999999999",
                                "-0.00",
                                "   .5",
                                "7.",
                                "1e5",
                                "abc",
                                "+5",
                                "",
                                "- 5",
                                "0000012.3400",
                                "-12.5"};
const std::string kDatas[] = {
    "20240229", "20230229", "00000229", "20241301", "2024 101", std::string("2024010\0", 8),
    "",         "99991231", "00010101", "20240431", "19000229", "20000229"};
const std::string kEmitentes[] = {
    "Jo\xC6o",  "a,b", "diz \"oi\"", "linha\nnova", "cr\r", "  espa\x87o ", std::string("x\0y\0\0", 5),
    "\x81\xFF", "",    "\"",         "\xC7\x80"};

// The record as the field objects read it, field after field.
std::string PelosCampos(data::Dataset& t, const data::RowView& linha) {
    std::string r;
    for (int k = 0; k < t.fieldCount(); ++k) {
        const data::Field& campo = t.field(k);
        if (k > 0) r += ',';
        cli::AcrescentaCampoCsv(r, campo.type() == data::FieldType::Date
                                       ? cli::TextoDaData(campo.asDate(linha))
                                       : campo.asDecimalText(linha));
    }
    return r + '\n';
}

TEST(LinhaCsv, WritesEveryStoredFormAsTheFieldObjectsReadIt) {
    const size_t linhas = std::max({std::size(kValores), std::size(kDatas), std::size(kEmitentes)});
    for (const uint8_t driver : {uint8_t(0x25), uint8_t(0x57)}) { // code pages 850 and 1252
        SCOPED_TRACE(int(driver));
        TempFolder pasta;
        {
            auto t = cadastro::makeChequesTable();
            t->setFilePath(pasta.path() + "/");
            t->setLanguageDriverForCreation(driver);
            t->open();
            for (size_t i = 0; i < linhas; ++i) {
                t->append();
                t->fieldByName("CMC7").setAsString("<00123451<0180001235>50000012345" + std::to_string(i));
                t->post();
            }
        }
        auto bytes = data::testing::readBytes(pasta.file("Cheques.dbf"));
        const size_t cabecalho = bytes[8] | bytes[9] << 8, largura = bytes[10] | bytes[11] << 8;
        const auto poe = [&](size_t linha, size_t offset, size_t tamanho, const std::string& texto) {
            std::string campo(tamanho, ' ');
            campo.replace(0, texto.size(), texto);
            std::memcpy(&bytes[cabecalho + linha * largura + offset], campo.data(), tamanho);
        };
        for (size_t i = 0; i < linhas; ++i) {
            poe(i, kValor, 18, kValores[i % std::size(kValores)]);
            poe(i, kDeposito, 8, kDatas[i % std::size(kDatas)]);
            poe(i, kEmitente, 60, kEmitentes[i % std::size(kEmitentes)]);
        }
        data::testing::writeBytes(pasta.file("Cheques.dbf"), bytes);

        auto t = cadastro::makeChequesTable();
        t->setFilePath(pasta.path() + "/");
        t->setOpenMode(data::OpenMode::ReadOnly);
        t->open();
        const cli::LinhaCsv formato(*t);
        std::string tudo;
        size_t vistas = 0;
        t->walkRows("", [&](const data::RowView& linha) {
            std::string r;
            formato.acrescenta(r, linha);
            EXPECT_EQ(r, PelosCampos(*t, linha)) << "row " << linha.recNo();
            tudo += r;
            ++vistas;
            return true;
        });
        EXPECT_EQ(vistas, linhas);
        // A few forms spelt out, so the field objects' reading is pinned too.
        for (const char* esperado :
             {",1234.5,2024-02-29,", ",99999999999999999,", ",0,0000-02-29,", ",0.5,", ",7,", ",12.34,",
              ",-12.5,2000-02-29,", ",\"a,b\"\n", ",\"diz \"\"oi\"\"\"\n", ",\"linha\nnova\"\n",
              ",\"cr\r\"\n", ",\"\"\"\"\n"})
            EXPECT_NE(tudo.find(esperado), std::string::npos) << esperado;
        EXPECT_NE(tudo.find(driver == 0x25 ? ",João\n" : ",JoÆo\n"), std::string::npos);
        EXPECT_NE(tudo.find(driver == 0x25 ? ",  espaço\n" : ",  espa‡o\n"), std::string::npos);
        EXPECT_NE(tudo.find(driver == 0x25 ? ",ü\u00A0\n" : ",?ÿ\n"), std::string::npos)
            << "0x81 is no character of 1252";
        EXPECT_NE(tudo.find(std::string(",x\0y\n", 5)), std::string::npos);

        // A row another table read gives no values, as to the field objects.
        auto outra = cadastro::makeChequesTable();
        outra->setFilePath(pasta.path() + "/");
        outra->setOpenMode(data::OpenMode::ReadOnly);
        outra->open();
        data::RowView deOutra;
        ASSERT_TRUE(outra->readRow(1, deOutra));
        std::string r;
        formato.acrescenta(r, deOutra);
        EXPECT_EQ(r, std::string(12, ',') + "\n");
        EXPECT_EQ(r, PelosCampos(*t, deOutra));
    }
}

} // namespace
