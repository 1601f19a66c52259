#pragma once
// The page "&Bancos": the bank-rules table in a grid with its navigator, where the clerk keeps
// the rules the upper line is corrected with. The page shows the table the window owns and
// opens at start-up.
#include <QWidget>

class GradeDados;
class Navegador;
class QFrame;
class QGroupBox;

namespace morvane::data {
class Dataset;
} // namespace morvane::data

class PaginaBancos : public QWidget {
    Q_OBJECT
public:
    PaginaBancos(morvane::data::Dataset& tbBancos, QWidget* parent);

    QGroupBox* GroupBox1;
    Navegador* DBNavigator1;
    GradeDados* DBGrid1;
    QFrame* Panel4;

    // The table's folder does not answer: the grid keeps what it read, read-only, and the navigator
    // waits until it answers again.
    void MostrarPastaSemResposta(bool semResposta);

private:
    morvane::data::Dataset& tbBancos_;
};
