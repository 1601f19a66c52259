#include "app/PaginaCheques.h"

#include <QVBoxLayout>

PaginaCheques::PaginaCheques(morvane::data::Dataset& tbCheques, QWidget* parent)
    : QWidget(parent), tbCheques_(tbCheques) {
    setObjectName(QStringLiteral("tbsCheques"));
    new QVBoxLayout(this);
}
