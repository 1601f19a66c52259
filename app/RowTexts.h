#pragma once
// The texts of a grid's rows as its cells show them: each row read once and kept for painting (a
// screen needs a few dozen rows; a few thousand are kept), numbers in the system's decimal comma.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/RowView.h"

namespace morvane::data {
class Dataset;
class Field;
enum class FieldType;
} // namespace morvane::data

class RowTexts {
public:
    struct Column {
        QString field;
        int decimals = -1; // a number's decimals, always shown; -1: the general format
    };
    RowTexts(morvane::data::Dataset& ds, std::vector<Column> columns)
        : ds_(ds), columns_(std::move(columns)) {}

    // The columns' fields are found in the table just opened; none while closed.
    void bind();
    void unbind();
    // The field object of a column; nullptr while the table is closed or it has no such field.
    morvane::data::Field* field(int column) const;
    static bool isNumber(morvane::data::FieldType type);

    const QStringList* kept(uint32_t recno) const;
    // Reads a row not kept yet and keeps its texts (none for a deleted row, which `deleted` tells);
    // nullptr, and nothing kept, when it could not be read: it is read again once it can be.
    const QStringList* read(uint32_t recno, bool& deleted);
    // Keeps the texts of a row read by someone else, while there is room.
    void keep(const morvane::data::RowView& row);
    // The text of a column of the dataset's current row as it holds it (being changed).
    QString ofCurrentRow(int column) const;
    void forget(uint32_t recno) { kept_.remove(recno); }
    void clear() { kept_.clear(); }

private:
    QStringList textsOf(const morvane::data::RowView& row) const;

    morvane::data::Dataset& ds_;
    std::vector<Column> columns_;
    std::vector<int> fields_; // field index of each column, while open
    QHash<uint32_t, QStringList> kept_;
    morvane::data::RowView row_;
};
