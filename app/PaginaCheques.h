#pragma once
// The page "C&heques": the cheque register, browsed and sorted in a grid with its navigator,
// and sent to a spreadsheet. The page shows the register the window owns and opens; the grid
// and the navigator are laid out along the page from top to bottom.
#include <QWidget>

namespace morvane::data {
class Dataset;
} // namespace morvane::data

class PaginaCheques : public QWidget {
    Q_OBJECT
public:
    PaginaCheques(morvane::data::Dataset& tbCheques, QWidget* parent);

    morvane::data::Dataset& Tabela() const { return tbCheques_; }

private:
    morvane::data::Dataset& tbCheques_;
};
