#pragma once
// A date edit: a masked field "__/__/____" (day, month, year) with a calendar that drops down
// from the button at its right or with Alt+Down / F4. Its separators are passed over as the
// clerk types: "05032027" and "05/03/2027" give the same date; a "/" typed after a day or month
// of one digit closes it ("5/3/2027"). The field never holds a date other than the one it
// shows: date() reads the text, and a text that is no whole date gives no date. Such a text
// ("31/02/2027", "05/03/20__") is refused when the clerk leaves the field: the focus stays, and a
// note under the field says why.
#include <QDate>
#include <QLineEdit>

#include "controls/FocusNotice.h"

class QToolButton;

namespace morvane {

class DataEdit : public WithFocusNotice<QLineEdit> {
    Q_OBJECT
public:
    explicit DataEdit(QWidget* parent = nullptr);

    // The date shown: a day and a month of one or two digits and a year of four. Invalid when
    // the text is not a whole date ("05/03/20__", "31/02/2027", an empty field).
    QDate date() const;
    // Shows the date as dd/MM/yyyy; an invalid date empties the field.
    void setDate(const QDate& data);
    // The date of a text typed as into this field ("05032027", "05/03/2027", "5/3/2027"); invalid
    // when it gives no whole date. For other editors of dates, so they take what this one takes.
    static QDate LerDigitada(const QString& texto);
    // A date the clerk may leave out (a search's "from" or "to"): an empty field is no date and is
    // not refused on leaving; a part-typed one still is.
    void setOpcional(bool opcional) { opcional_ = opcional; }
    bool opcional() const { return opcional_; }
    // No digit typed.
    bool vazia() const;
    // Why the field was last refused on leaving; empty when it was not.
    const QString& Recusa() const { return recusa_; }

    // Whether the calendar button is there (it is, unless switched off).
    bool calendarPopup() const { return calendario_; }
    void setCalendarPopup(bool ligado);
    // Opens the calendar under the field, on the date shown (today when none is).
    void AbrirCalendario();

signals:
    // The clerk tried to leave the field without a whole date; the focus stayed.
    void DataRecusada(const QString& motivo);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ArrumarBotao();

    QToolButton* botao_;
    bool calendario_ = true;
    bool opcional_ = false;
    QString recusa_;
};

} // namespace morvane
