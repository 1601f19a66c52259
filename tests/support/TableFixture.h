#pragma once
// A register and a bank-rules table in a fresh folder, with helpers to write rows.
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

#include "cadastro/Tables.h"
#include "tests/support/TempFolder.h"

namespace morvane::data::testing {

using namespace std::chrono;
using namespace morvane::cadastro;

struct ChequeRow {
    ChequeRow(std::string cmc7_, double valor_ = 0, std::optional<year_month_day> deposito_ = std::nullopt,
              std::string emitente_ = {}, std::string banco_ = "001")
        : cmc7(std::move(cmc7_)), valor(valor_), deposito(deposito_), emitente(std::move(emitente_)),
          banco(std::move(banco_)) {}
    std::string cmc7;
    double valor;
    std::optional<year_month_day> deposito;
    std::string emitente;
    std::string banco;
};

class TableFixture : public ::testing::Test {
protected:
    TempFolder dir;
    std::unique_ptr<Dataset> cheques = makeChequesTable();
    std::unique_ptr<Dataset> bancos = makeBancosTable();

    void SetUp() override {
        cheques->setFilePath(dir.path() + "/");
        bancos->setFilePath(dir.path() + "/");
    }

    static void fill(Dataset& t, const ChequeRow& r) {
        t.fieldByName("CMC7").setAsString(r.cmc7);
        t.fieldByName("BANCO").setAsString(r.banco);
        t.fieldByName("VALOR").setAsFloat(r.valor);
        t.fieldByName("DEPOSITO").setAsDate(r.deposito);
        t.fieldByName("EMITENTE").setAsString(r.emitente);
    }

    static uint32_t add(Dataset& t, const ChequeRow& r) {
        t.insert();
        fill(t, r);
        t.post();
        return t.recNo();
    }

    // The same with more character fields set by name ({"CONTA", "0000012345"}), deleted at once
    // when `apagada`: a row of the small registers the search and slip tests build.
    static uint32_t add(Dataset& t, const ChequeRow& r,
                        std::initializer_list<std::pair<const char*, std::string>> outros,
                        bool apagada = false) {
        t.insert();
        fill(t, r);
        for (const auto& [campo, texto] : outros)
            t.fieldByName(campo).setAsString(texto);
        t.post();
        const uint32_t recno = t.recNo();
        if (apagada) t.deleteRecord();
        return recno;
    }

    // A day of March 2024, the month those registers' cheques are deposited in.
    static constexpr year_month_day marco(int dia) { return year(2024) / 3 / day(unsigned(dia)); }

    // CMC7 texts of a walk from First with Next until EOF.
    static std::vector<std::string> walk(Dataset& t, const char* field = "CMC7") {
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.fieldByName(field).asString());
        return out;
    }
};

} // namespace morvane::data::testing
