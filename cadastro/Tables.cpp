#include "cadastro/Tables.h"

#include "cadastro/CamposDoRegistro.h"

namespace morvane::cadastro {

std::unique_ptr<Dataset> makeChequesTable() {
    using namespace cheques;
    auto t = std::make_unique<Dataset>(kComponent);
    t->setTableName(kTableName);
    for (const CampoDoRegistro& campo : kCamposDoRegistro)
        t->addField(DefinicaoDoCampo(campo));
    t->addIndex({ordens::DEPOSITO, "DTOS(DEPOSITO)", 8});
    t->addIndex({ordens::INCLUSAO, "DTOS(INCLUSAO)", 8});
    t->addIndex({ordens::BANCO, "BANCO+AGENCIA+CONTA", 17});
    t->addIndex({ordens::VALOR, "STR(VALOR,15,2)", 15});
    t->setIndexName(ordens::DEPOSITO);
    // Recording finds a cheque by its band: a page of this file instead of every row of the register.
    t->keepLookupFile(CMC7);
    return t;
}

std::unique_ptr<Dataset> makeBancosTable() {
    using namespace bancos;
    auto t = std::make_unique<Dataset>(kComponent);
    t->setTableName(kTableName);
    t->addField({BANCO, FieldType::String, 4});
    t->addField({NOME, FieldType::String, 20});
    t->addField({RAZAO, FieldType::String, 10});
    t->addField({TAMANHO, FieldType::SmallInt, 4});
    t->addField({DV, FieldType::String, 1});
    return t;
}

} // namespace morvane::cadastro
