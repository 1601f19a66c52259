#pragma once
// What the two table pages share: the group box holding a navigator over a grid, bound to one
// dataset, with the navigator's questions and errors in the program's boxes.
#include <QList>

#include "app/ModeloTabela.h"

class GradeDados;
class Navegador;
class QGroupBox;
class QVBoxLayout;
class QWidget;

namespace morvane {

struct PartesDaGrade {
    QGroupBox* grupo;
    Navegador* navegador;
    GradeDados* grade;
    ModeloTabela* modelo;
};

// Builds them inside `pagina`, added to its layout `coluna`.
PartesDaGrade MontaGrade(QWidget* pagina, QVBoxLayout* coluna, morvane::data::Dataset& ds,
                         QList<ModeloTabela::Coluna> colunas, const char* nomeGrupo, const QString& titulo,
                         const char* nomeNavegador, const char* nomeGrade);

} // namespace morvane
