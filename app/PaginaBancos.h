#pragma once
// The page "&Bancos": the bank-rules table in a grid with its navigator, where the clerk keeps
// the rules the upper line is corrected with. The page shows the table the window owns and
// opens at start-up; the grid and the navigator are laid out along the page from top to bottom.
#include <QWidget>

namespace morvane::data {
class Dataset;
} // namespace morvane::data

class PaginaBancos : public QWidget {
    Q_OBJECT
public:
    PaginaBancos(morvane::data::Dataset& tbBancos, QWidget* parent);

    morvane::data::Dataset& Tabela() const { return tbBancos_; }

private:
    morvane::data::Dataset& tbBancos_;
};
