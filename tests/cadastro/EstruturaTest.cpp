// The register's fields as another program may have made them: every difference that would change
// what is stored is named, and recording into such a register is refused before anything is written.
#include "cadastro/Estrutura.h"
#include "cadastro/Registro.h"
#include "data/DbfFile.h"
#include "tests/support/ChequeDeExemplo.h"
#include "tests/support/TableFixture.h"

#include <functional>

using namespace morvane;
using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

using Textos = std::vector<std::string>;

// Decimals default to zero, so of the thirteen fields below only VALOR has to give them.
DbfFieldDef Campo(std::string nome, char tipo, uint16_t largura, uint8_t decimais = 0) {
    DbfFieldDef f;
    f.name = std::move(nome);
    f.type = tipo;
    f.length = largura;
    f.decimals = decimais;
    return f;
}

// The thirteen fields as this system creates them.
std::vector<DbfFieldDef> CamposDoMorvane() {
    // The widths here reappear in the messages expected further down (36, 60, 18 with 8 decimals),
    // so a changed width has to be changed in both places. The vector is returned by value, which
    // lets each case spoil its own copy.
    return {Campo("CMC7", 'C', 36),     Campo("COMP", 'C', 3),     Campo("BANCO", 'C', 3),
            Campo("AGENCIA", 'C', 4),   Campo("C1", 'C', 1),       Campo("CONTA", 'C', 10),
            Campo("C2", 'C', 1),        Campo("CHEQUE", 'C', 6),   Campo("C3", 'C', 1),
            Campo("VALOR", 'N', 18, 8), Campo("DEPOSITO", 'D', 8), Campo("INCLUSAO", 'D', 8),
            Campo("EMITENTE", 'C', 60)};
}

// Gives a reference into the vector, so a case changes the field in place; the reference must not
// be kept across a push_back or pop_back. The name is compared with its case, and an unknown one
// throws, so a mistyped name in a case fails the test instead of quietly changing nothing.
DbfFieldDef& Achado(std::vector<DbfFieldDef>& campos, const std::string& nome) {
    for (auto& f : campos)
        if (f.name == nome) return f;
    throw std::logic_error("sem o campo " + nome);
}

// Each case alters a fresh set of fields and compares the whole list of messages, so a missing
// message, an extra one or another order fails as well as a wrong text. An empty list means the
// register can be used as it is.
TEST(Estrutura, NamesEveryFieldThatDiffers) {
    const struct {
        const char* caso;
        // Each lambda has a type of its own; std::function lets them share one array, the cases
        // that change nothing included.
        std::function<void(std::vector<DbfFieldDef>&)> muda;
        Textos diferencas;
    } casos[] = {
        {"the fields of this system", [](auto&) {}, {}},
        {"other order, lower-case names, a field of another program",
         [](auto& c) {
             // CONTA has to be looked up before it is renamed, since Achado would no longer find
             // it by its upper-case name. No difference is expected: fields are matched by name
             // whatever their case or position, and an extra one such as OBS does not matter.
             std::reverse(c.begin(), c.end());
             Achado(c, "CONTA").name = "conta";
             c.push_back(Campo("OBS", 'C', 200));
         },
         {}},
        {"a narrower band",
         [](auto& c) { Achado(c, "CMC7").length = 20; },
         {"o campo CMC7 do cadastro tem 20 caracteres; o Morvane precisa de 36"}},
        {"a wider issuer",
         [](auto& c) { Achado(c, "EMITENTE").length = 80; },
         {"o campo EMITENTE do cadastro tem 80 caracteres; o Morvane precisa de 60"}},
        {"fewer decimals",
         [](auto& c) { Achado(c, "VALOR").decimals = 2; },
         {"o campo VALOR do cadastro tem 2 decimais; o Morvane precisa de 8"}},
        {"a narrower value",
         [](auto& c) { Achado(c, "VALOR").length = 12; },
         {"o campo VALOR do cadastro tem 12 posições; o Morvane precisa de 18"}},
        {"width and decimals",
         [](auto& c) { Achado(c, "VALOR") = Campo("VALOR", 'N', 10, 2); },
         {"o campo VALOR do cadastro é numérico de 10 com 2 decimais; o Morvane precisa de numérico de 18 "
          "com 8 "
          "decimais"}},
        {"a value kept as text",
         [](auto& c) { Achado(c, "VALOR") = Campo("VALOR", 'C', 18); },
         {"o campo VALOR do cadastro é caractere de 18; o Morvane precisa de numérico de 18 com 8 decimais"}},
        {"a date kept as text",
         [](auto& c) { Achado(c, "DEPOSITO") = Campo("DEPOSITO", 'C', 8); },
         {"o campo DEPOSITO do cadastro é caractere de 8; o Morvane precisa de data"}},
        {"a missing field and a narrower one",
         [](auto& c) {
             // Takes away EMITENTE, the last of the thirteen, while C1 goes from 1 to 2. Two
             // faults in one register give two messages, C1 before the missing field.
             c.pop_back();
             Achado(c, "C1").length = 2;
         },
         {"o campo C1 do cadastro tem 2 caracteres; o Morvane precisa de 1",
          "falta o campo EMITENTE no cadastro; o Morvane precisa dele (caractere de 60)"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Built again in each round; otherwise the changes of one case would pile up in the next.
        std::vector<DbfFieldDef> campos = CamposDoMorvane();
        c.muda(campos);
        EXPECT_EQ(DiferencasDeEstrutura(campos), c.diferencas);
    }
}

using RegistroDeOutroPrograma = TableFixture;

// The register this system creates passes its own check.
TEST_F(RegistroDeOutroPrograma, TheRegisterThisSystemCreatesHasNoDifference) {
    cheques->open();
    // The fields are read from the file the opening has just made, not from the list above, so
    // this fails if the definition used to create the register and the one used to check it drift
    // apart.
    EXPECT_EQ(DiferencasDeEstrutura(cheques->fileFields()), Textos{});
    EXPECT_NO_THROW(ExigeEstruturaDoRegistro(*cheques));
}

// A band field of 20: the band would be stored cut, never found again, and each reading of the same
// cheque would add a row. Refused before anything is written, the first difference named.
TEST_F(RegistroDeOutroPrograma, RecordingIsRefusedAndNothingWritten) {
    // Two differences on purpose: the refusal spells out the one in CMC7 and merely counts the one
    // in VALOR, hence "e mais uma diferença" at the end of the message.
    std::vector<DbfFieldDef> campos = CamposDoMorvane();
    Achado(campos, "CMC7").length = 20;
    Achado(campos, "VALOR").decimals = 2;
    // Has to come before the opening, which creates a register with the right fields when it finds
    // no file.
    DbfFile::create(dir.file("Cheques.dbf"), campos, 0x25);
    cheques->open();
    const ChequeParaGravar cheque =
        morvane::testing::ChequeDeExemplo("<00123451<0180001235>500000123455:", 10);
    // The second round shows that the first refusal left nothing behind that would let the same
    // cheque through or change the message.
    for (int vez = 0; vez < 2; ++vez) {
        try {
            GravaNoRegistro(*cheques, cheque);
            // FAIL leaves the test function by returning, not by throwing, so the handler below
            // cannot swallow it.
            FAIL() << "gravado";
        } catch (const ChequeRecusado& e) {
            EXPECT_STREQ(e.what(),
                         "O campo CMC7 do cadastro tem 20 caracteres; o Morvane precisa de 36 (e mais uma "
                         "diferença)");
        }
    }
    // Neither a stored row nor a pending insert may remain: a dataset still in insert state could
    // post the half-made row on a later move.
    EXPECT_EQ(cheques->recordCount(), 0u);
    EXPECT_EQ(cheques->state(), DatasetState::Browse);
    cheques->close();
    EXPECT_NO_THROW(ExigeEstruturaDoRegistro(*cheques)); // a closed register says so itself later
}

// Which files the opening would refuse for their fields, said from the header before it is opened.
TEST_F(RegistroDeOutroPrograma, AFileWithoutTheFieldsTheTableNeedsIsNamedAsNotBeingIt) {
    // An empty reason means the file is accepted as the table. A width that differs is not enough
    // to disown it, though recording refuses it later; a missing field or one of another type is.
    const struct {
        const char* caso;
        std::function<void(std::vector<DbfFieldDef>&)> muda;
        std::string motivo;
    } casos[] = {
        {"the register's fields, other widths", [](auto& c) { Achado(c, "CMC7").length = 20; }, ""},
        {"another program's table", [](auto& c) { c = {Campo("NOME", 'C', 10)}; },
         "Cheques.dbf não é um cadastro de cheques: falta o campo CMC7"},
        {"a value kept as text", [](auto& c) { Achado(c, "VALOR") = Campo("VALOR", 'C', 18); },
         "Cheques.dbf não é um cadastro de cheques: o campo VALOR é caractere de 18; o Morvane precisa de "
         "numérico de 18 com 8 decimais"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        std::vector<DbfFieldDef> campos = CamposDoMorvane();
        c.muda(campos);
        // The file of the previous case goes first, so the header that is read holds the fields of
        // this case. The dataset stays closed throughout the test.
        std::filesystem::remove(dir.file("Cheques.dbf"));
        DbfFile::create(dir.file("Cheques.dbf"), campos, 0x25);
        EXPECT_EQ(MotivoDaTabelaAlheia(*cheques, cheques::kOQueE), c.motivo);
    }
    std::filesystem::remove(dir.file("Cheques.dbf"));
    EXPECT_EQ(MotivoDaTabelaAlheia(*cheques, cheques::kOQueE), ""); // no file: the opening creates it
    // BANCO is there and RAZAO is not, so the reason names RAZAO. The wording comes from the
    // description passed in, which lets the same check serve both tables.
    DbfFile::create(dir.file("Bancos.dbf"), {Campo("BANCO", 'C', 4), Campo("NOME", 'C', 20)}, 0x25);
    EXPECT_EQ(MotivoDaTabelaAlheia(*bancos, bancos::kOQueE),
              "Bancos.dbf não é uma tabela de regras dos bancos: falta o campo RAZAO");
}

} // namespace
