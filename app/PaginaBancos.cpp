#include "app/PaginaBancos.h"

#include <QVBoxLayout>

PaginaBancos::PaginaBancos(morvane::data::Dataset& tbBancos, QWidget* parent)
    : QWidget(parent), tbBancos_(tbBancos) {
    setObjectName(QStringLiteral("tbsBancos"));
    new QVBoxLayout(this);
}
