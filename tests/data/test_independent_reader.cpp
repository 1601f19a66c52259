// Our files read by an independent dBase reader (Debian's python3-dbfread), run as a black box.
#include <cstdio>
#include <gtest/gtest.h>

#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::data::testing;

namespace {

std::string readWithIndependentReader(const std::string& path) {
    if (!std::filesystem::exists("/usr/bin/python3")) return {};
    std::string command =
        "/usr/bin/python3 " MORVANE_SOURCE_DIR "/tests/data/read_dbf.py '" + path + "' 2>&1";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

using IndependentReader = TableFixture;

TEST_F(IndependentReader, ReadsRegisterFieldsValuesDeletedRowAndCodePage) {
    cheques->open();
    add(*cheques, {"<00100123<0010001234>123456789012:", 1234.5, year(2024) / 3 / 5, "Conceição Ltda"});
    add(*cheques, {"deleted", -5, std::nullopt, "x"});
    cheques->deleteRecord();
    cheques->close();
    const std::string out = readWithIndependentReader(dir.file("Cheques.dbf"));
    if (out.find("No module named") != std::string::npos) GTEST_SKIP() << out;
    EXPECT_NE(out.find("\"encoding\": \"cp850\""), std::string::npos) << out;
    EXPECT_NE(out.find("[\"CMC7\", \"C\", 36, 0]"), std::string::npos) << out;
    EXPECT_NE(out.find("[\"VALOR\", \"N\", 18, 8]"), std::string::npos) << out;
    EXPECT_NE(out.find("[\"DEPOSITO\", \"D\", 8, 0]"), std::string::npos) << out;
    EXPECT_NE(out.find("\"records\": [{\"CMC7\": \"<00100123<0010001234>123456789012:\""), std::string::npos)
        << out;
    EXPECT_NE(out.find("\"VALOR\": 1234.5"), std::string::npos) << out;
    EXPECT_NE(out.find("\"DEPOSITO\": \"2024-03-05\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"EMITENTE\": \"Conceição Ltda\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"deleted\": [{\"CMC7\": \"deleted\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"VALOR\": -5.0"), std::string::npos) << out;
}

TEST_F(IndependentReader, ReadsBankRules) {
    bancos->open();
    bancos->insert();
    bancos->fieldByName("BANCO").setAsString("001");
    bancos->fieldByName("NOME").setAsString("Banco do Brasil");
    bancos->fieldByName("TAMANHO").setAsInteger(-12);
    bancos->fieldByName("DV").setAsString("S");
    bancos->post();
    bancos->close();
    const std::string out = readWithIndependentReader(dir.file("Bancos.dbf"));
    if (out.find("No module named") != std::string::npos) GTEST_SKIP() << out;
    EXPECT_NE(out.find("[\"TAMANHO\", \"N\", 4, 0]"), std::string::npos) << out;
    EXPECT_NE(out.find("{\"BANCO\": \"001\", \"NOME\": \"Banco do Brasil\", \"RAZAO\": \"\", \"TAMANHO\": "
                       "-12, \"DV\": \"S\"}"),
              std::string::npos)
        << out;
}

} // namespace
