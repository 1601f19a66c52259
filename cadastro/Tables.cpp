#include "cadastro/Tables.h"

namespace morvane::cadastro {

std::unique_ptr<Dataset> makeChequesTable() {
    using namespace cheques;
    auto t = std::make_unique<Dataset>(kComponent);
    t->setTableName(kTableName);
    t->addField({CMC7, FieldType::String, kLarguraCMC7});
    t->addField({COMP, FieldType::String, 3});
    t->addField({BANCO, FieldType::String, 3});
    t->addField({AGENCIA, FieldType::String, 4});
    t->addField({C1, FieldType::String, 1});
    t->addField({CONTA, FieldType::String, 10});
    t->addField({C2, FieldType::String, 1});
    t->addField({CHEQUE, FieldType::String, 6});
    t->addField({C3, FieldType::String, 1});
    t->addField({VALOR, FieldType::Float, 0, 8}); // no width given: 18 wide, 8 decimals
    t->addField({DEPOSITO, FieldType::Date});
    t->addField({INCLUSAO, FieldType::Date});
    t->addField({EMITENTE, FieldType::String, kLarguraEmitente});
    t->addIndex({ordens::DEPOSITO, "DTOS(DEPOSITO)", 8});
    t->addIndex({ordens::INCLUSAO, "DTOS(INCLUSAO)", 8});
    t->addIndex({ordens::BANCO, "BANCO+AGENCIA+CONTA", 17});
    t->addIndex({ordens::VALOR, "STR(VALOR,15,2)", 15});
    t->setIndexName(ordens::DEPOSITO);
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
