// The register's fields are described once: the table the system creates and the check of a register
// another program made both follow that description field for field, so no other list can fall behind.
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Estrutura.h"
#include "tests/support/TableFixture.h"

using namespace morvane::data;
using namespace morvane::cadastro;
using namespace morvane::data::testing;

namespace {

using DescricaoDoRegistro = TableFixture;

TEST_F(DescricaoDoRegistro, TheCreatedRegisterHoldsTheDescribedFieldsInOrder) {
    cheques->open();
    const std::vector<DbfFieldDef>& arquivo = cheques->fileFields();
    ASSERT_EQ(arquivo.size(), std::size(kCamposDoRegistro));
    ASSERT_EQ(cheques->fieldCount(), int(std::size(kCamposDoRegistro)));
    std::string nomes;
    for (std::size_t i = 0; i < arquivo.size(); ++i) {
        EXPECT_EQ(arquivo[i].name, kCamposDoRegistro[i].nome);
        EXPECT_EQ(cheques->field(int(i)).fieldName(), kCamposDoRegistro[i].nome);
        nomes += (i ? "," : "") + arquivo[i].name;
    }
    // The CSV header of listar and importar names the file's fields in the file's order.
    EXPECT_EQ(NomesDosCampos(), nomes);
    EXPECT_EQ(DiferencasDeEstrutura(arquivo), std::vector<std::string>{});
}

// Every described field is checked: missing, of another type, or narrower, it is named.
TEST_F(DescricaoDoRegistro, TheStructureCheckNamesEveryDescribedField) {
    for (std::size_t i = 0; i < std::size(kCamposDoRegistro); ++i) {
        const std::string nome = kCamposDoRegistro[i].nome;
        SCOPED_TRACE(nome);
        std::vector<DbfFieldDef> campos = CamposDoArquivo();
        campos.erase(campos.begin() + std::ptrdiff_t(i));
        std::vector<std::string> diferencas = DiferencasDeEstrutura(campos);
        ASSERT_EQ(diferencas.size(), 1u);
        EXPECT_TRUE(diferencas[0].starts_with("falta o campo " + nome + " no cadastro")) << diferencas[0];

        campos = CamposDoArquivo();
        campos[i].type = 'L';
        diferencas = DiferencasDeEstrutura(campos);
        ASSERT_EQ(diferencas.size(), 1u);
        EXPECT_TRUE(diferencas[0].starts_with("o campo " + nome + " do cadastro é lógico")) << diferencas[0];

        campos = CamposDoArquivo();
        --campos[i].length;
        diferencas = DiferencasDeEstrutura(campos);
        ASSERT_EQ(diferencas.size(), 1u);
        EXPECT_TRUE(diferencas[0].starts_with("o campo " + nome + " do cadastro tem ")) << diferencas[0];
    }
}

} // namespace
