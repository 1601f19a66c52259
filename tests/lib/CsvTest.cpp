// Writing comma-separated values (reading them is the command line's: tests/cli/CsvTest.cpp).
#include "lib/Csv.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lib/Errors.h"

using namespace morvane;

TEST(EscritorCsv, QuotesOnlyWhatNeedsIt) {
    const std::pair<std::string, std::string> casos[] = {
        {"simples", "simples"},   {"", ""},
        {"a,b", "\"a,b\""},       {"diz \"oi\"", "\"diz \"\"oi\"\"\""},
        {"\"", "\"\"\"\""},       {"linha\nnova", "\"linha\nnova\""},
        {"cr\rsó", "\"cr\rsó\""}, {" espaços ", " espaços "},
        {"ação;<>:", "ação;<>:"},
    };
    for (const auto& [campo, esperado] : casos) {
        std::string s;
        AcrescentaCampoCsv(s, campo);
        EXPECT_EQ(s, esperado) << campo;
    }
}

TEST(EscritorCsv, WritesRecordsAndFlushesInBlocks) {
    std::ostringstream out;
    {
        EscritorCsv csv(out, 16);
        csv.registro({"a", "b,c"});
        csv.campo("");
        csv.campo("x");
        csv.fimDoRegistro();
        csv.descarrega();
        EXPECT_EQ(out.str(), "a,\"b,c\"\n,x\n");
        for (int i = 0; i < 100; ++i)
            csv.registro({"123456789"});
        EXPECT_GT(out.str().size(), 11u); // blocks went out before the end
    }
    EXPECT_EQ(out.str().size(), 11u + 100 * 10); // the destructor wrote the rest
}

TEST(EscritorCsv, ReportsAFailedStream) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EscritorCsv csv(out);
    csv.registro({"a"});
    EXPECT_THROW(csv.descarrega(), morvane::Error);
}
