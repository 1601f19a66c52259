#include "controls/DataEdit.h"

namespace morvane {

DataEdit::DataEdit(QWidget* parent) : QDateEdit(parent) {
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setDate(QDate::currentDate());
}

} // namespace morvane
