/*
 * Reads the cheque table back through a table object of its own, so tests compare what the data
 * folder holds, not what the window shows.
 */
#include "JanelaComLeitor.h"

#include <QFile>

#include "cadastro/Tables.h"

std::vector<QStringList> JanelaComLeitor::LinhasDoRegistro() {
    namespace c = morvane::cadastro::cheques;
    std::vector<QStringList> linhas;
    auto tabela = morvane::cadastro::makeChequesTable();
    tabela->setFilePath(QFile::encodeName(Pasta()).toStdString() + "/");
    tabela->open();
    tabela->setIndexName("");
    for (tabela->first(); !tabela->eof(); tabela->next()) {
        QStringList linha;
        // Column order matters: tests compare each row with the band followed by the upper line
        // split at its spaces.
        for (const char* campo :
             {c::CMC7, c::COMP, c::BANCO, c::AGENCIA, c::C1, c::CONTA, c::C2, c::CHEQUE, c::C3})
            linha << QString::fromStdString(tabela->fieldByName(campo).asString());
        linhas.push_back(linha);
    }
    tabela->close();
    return linhas;
}
