#pragma once
// A date edit shown as dd/MM/yyyy with a calendar that drops down.
#include <QDateEdit>

namespace morvane {

class DataEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DataEdit(QWidget* parent = nullptr);
};

} // namespace morvane
