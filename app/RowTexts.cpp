#include "app/RowTexts.h"

#include "data/Dataset.h"

using morvane::data::Field;
using morvane::data::FieldType;
using morvane::data::RowView;

namespace {

// Row texts kept for painting; a screen needs a few dozen rows.
constexpr qsizetype kKept = 4096;

// A number as the general format shows it (up to 15 significant digits) or with `casas` decimals, the
// system's decimal comma, no thousands separator: what the cell editor takes back as typed.
QString FormatoDoNumero(double valor, int casas) {
    QString t = casas >= 0 ? QString::number(valor, 'f', casas) : QString::number(valor, 'g', 15);
    t.replace(u'.', u',');
    return t;
}

// The same text for a row read on its own (`linha`) or for the dataset's current row (nullptr).
QString TextoDe(const Field& campo, const RowView* linha, int casas) {
    const bool nulo = linha ? campo.isNull(*linha) : campo.isNull();
    if (nulo) return {};
    if (campo.type() == FieldType::Float)
        return FormatoDoNumero(linha ? campo.asFloat(*linha) : campo.asFloat(), casas);
    return QString::fromStdString(linha ? campo.asString(*linha) : campo.asString());
}

} // namespace

void RowTexts::bind() {
    fields_.clear();
    for (const Column& c : columns_) {
        const Field* f = ds_.findField(c.field.toStdString());
        fields_.push_back(f ? f->index() : -1);
    }
    kept_.clear();
}

void RowTexts::unbind() {
    fields_.clear();
    kept_.clear();
}

Field* RowTexts::field(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= fields_.size() || fields_[size_t(column)] < 0)
        return nullptr;
    return &ds_.field(fields_[size_t(column)]);
}

bool RowTexts::isNumber(FieldType type) {
    return type != FieldType::String && type != FieldType::Date;
}

const QStringList* RowTexts::kept(uint32_t recno) const {
    auto it = kept_.constFind(recno);
    return it == kept_.constEnd() ? nullptr : &*it;
}

const QStringList* RowTexts::read(uint32_t recno, bool& deleted) {
    deleted = false;
    if (kept_.size() >= kKept) kept_.clear();
    if (!ds_.reader().readRow(recno, row_)) return nullptr;
    deleted = row_.deleted();
    return &*kept_.insert(recno, deleted ? QStringList() : textsOf(row_));
}

void RowTexts::keep(const RowView& row) {
    if (kept_.size() < kKept) kept_.insert(row.recNo(), textsOf(row));
}

QString RowTexts::ofCurrentRow(int column) const {
    const Field* f = field(column);
    return f ? TextoDe(*f, nullptr, columns_[size_t(column)].decimals) : QString();
}

QStringList RowTexts::textsOf(const RowView& row) const {
    QStringList t;
    t.reserve(qsizetype(columns_.size()));
    for (size_t c = 0; c < columns_.size(); ++c) {
        const Field* f = field(static_cast<int>(c));
        t << (f ? TextoDe(*f, &row, columns_[c].decimals) : QString());
    }
    return t;
}
