/*
 * Checks the CSV reader and writer on in-memory streams. LeTudo drains a LeitorCsv into a list of
 * records, which the tests compare with the expected fields; others call the reader directly for
 * its line numbers and its size limit. The last test feeds what EscritorCsv wrote back through the
 * reader.
 */
#include "cli/Csv.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace morvane::cli;
using Registros = std::vector<std::vector<std::string>>;

namespace {

Registros LeTudo(const std::string& texto) {
    std::istringstream in(texto);
    LeitorCsv leitor(in);
    Registros r;
    std::vector<std::string> campos;
    // campos is reused for each record, so a copy is kept. An ErroCsv passes straight through to
    // the caller, as the malformed cases need.
    while (leitor.proximo(campos))
        r.push_back(campos);
    return r;
}

} // namespace

TEST(LeitorCsv, ReadsQuotedFieldsAndLineEnds) {
    EXPECT_EQ(LeTudo("a,b\r\n\"c,d\",\"e \"\"f\"\"\"\n\"linha\r\nnova\",x"),
              (Registros{{"a", "b"}, {"c,d", "e \"f\""}, {"linha\r\nnova", "x"}}));
    EXPECT_EQ(LeTudo(""), Registros{});
    // A blank line is a record with one empty field, whereas empty input has no record.
    EXPECT_EQ(LeTudo("\n\n"), (Registros{{""}, {""}}));
    EXPECT_EQ(LeTudo("a,,\n"), (Registros{{"a", "", ""}}));
    EXPECT_EQ(LeTudo("\"\",\"\"\r\n"), (Registros{{"", ""}}));
    // A leading UTF-8 byte order mark is dropped. The literal is split because the "ba" of "banda"
    // would otherwise be read as more digits of the hex escape.
    EXPECT_EQ(LeTudo("\xEF\xBB\xBF"
                     "banda,valida\n"),
              (Registros{{"banda", "valida"}}));
    EXPECT_EQ(LeTudo("a\rb,c\n"), (Registros{{"a\rb", "c"}})); // a lone CR is data
    EXPECT_EQ(LeTudo("\"x\"\r\ny"), (Registros{{"x"}, {"y"}}));
}

TEST(LeitorCsv, TellsTheLineOfEachRecord) {
    std::istringstream in("a\n\"b\nc\"\nd\n");
    LeitorCsv leitor(in);
    std::vector<std::string> campos;
    std::vector<std::size_t> linhas;
    while (leitor.proximo(campos))
        linhas.push_back(leitor.linhaDoRegistro());
    EXPECT_EQ(linhas, (std::vector<std::size_t>{1, 2, 4}));
}

TEST(LeitorCsv, RejectsMalformedInput) {
    const std::pair<std::string, std::string> casos[] = {
        {"a\n\"aberta,b\nc\n", "linha 2"},        // quote never closed
        {"\"fechada\"x,b\n", "depois das aspas"}, // text after the closing quote
    };
    for (const auto& [texto, trecho] : casos) {
        try {
            LeTudo(texto);
            // Reached only when LeTudo did not throw.
            ADD_FAILURE() << "accepted: " << texto;
        } catch (const ErroCsv& e) {
            EXPECT_NE(std::string(e.what()).find(trecho), std::string::npos) << e.what();
        }
    }
}

TEST(LeitorCsv, LimitsTheRecordSize) {
    std::istringstream in("\"" + std::string(100, 'x') + "\"\n");
    LeitorCsv leitor(in, 50);
    std::vector<std::string> campos;
    EXPECT_THROW(leitor.proximo(campos), ErroCsv);
}

TEST(Csv, RoundTripAcrossBlockBoundaries) {
    // Enough records that quoted fields, doubled quotes and CRLFs straddle the 64 KiB blocks.
    Registros escritos;
    std::ostringstream out;
    {
        // The block ends the writer's life before the text is read.
        EscritorCsv csv(out);
        for (int i = 0; i < 12000; ++i) {
            escritos.push_back(
                {std::to_string(i), "v\"" + std::to_string(i) + ",x", i % 7 ? "" : "a\r\nb", "ãé"});
            const auto& r = escritos.back();
            csv.registro({r[0], r[1], r[2], r[3]});
        }
    }
    // Makes sure the text is long enough to cross several block boundaries, or the comparison
    // would prove little.
    ASSERT_GT(out.str().size(), 3u * 65536);
    EXPECT_EQ(LeTudo(out.str()), escritos);
}
