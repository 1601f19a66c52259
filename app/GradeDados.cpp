#include "app/GradeDados.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <optional>
#include <utility>

#include "app/Aparencia.h"
#include "app/Falhas.h"
#include "controls/DataEdit.h"
#include "data/Dataset.h"

using morvane::data::DatasetState;
using morvane::data::Field;
using morvane::data::FieldType;

namespace {

// Characters a display width counts for fields without a width of their own.
int LarguraEmCaracteres(const morvane::data::FieldDef& def) {
    switch (def.type) {
    case FieldType::String:
        return def.size > 0 ? def.size : 20;
    case FieldType::Date:
    case FieldType::Float:
        return 10;
    case FieldType::SmallInt:
        return 6;
    case FieldType::Integer:
        return 11;
    case FieldType::LargeInt:
        return 15;
    }
    return 10;
}

} // namespace

// The cell editors: text cut at the field's width, numbers typed only with the characters of a
// number, and the "S"/"N" drop-down that takes any character typed into it.
class DelegadoGrade : public QStyledItemDelegate {
public:
    explicit DelegadoGrade(GradeDados* grade) : QStyledItemDelegate(grade), grade_(grade) {}

    QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem&,
                          const QModelIndex& indice) const override {
        const Field* campo = grade_->modelo()->campo(indice.column());
        QLineEdit* linha = nullptr;
        QWidget* editor = nullptr;
        if (grade_->colunaSimNao(indice.column())) {
            auto* lista = new QComboBox(pai);
            lista->setEditable(true);
            lista->addItems({QStringLiteral("S"), QStringLiteral("N")});
            lista->setInsertPolicy(QComboBox::NoInsert);
            lista->setCompleter(nullptr); // "s" stays "s": only "S" asks for the extra digit
            linha = lista->lineEdit();
            editor = lista;
        } else {
            linha = new QLineEdit(pai);
            editor = linha;
        }
        linha->setFrame(false);
        if (campo) {
            const FieldType tipo = campo->type();
            if (tipo == FieldType::String) {
                if (campo->size() > 0) linha->setMaxLength(campo->size());
            } else if (tipo == FieldType::Float) {
                linha->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[-+0-9,eE]*")), linha));
            } else if (tipo != FieldType::Date) {
                linha->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9]*")), linha));
            }
        }
        QObject::connect(linha, &QLineEdit::textEdited, grade_, &GradeDados::comecouADigitar);
        grade_->editorCriado(editor);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& indice) const override {
        const QString texto = indice.data(Qt::EditRole).toString();
        // The view passes on every change of the row's values to its open editor: what the clerk
        // typed stays.
        if (const QLineEdit* digitado = LinhaDe(editor); digitado && digitado->isModified()) return;
        // The whole text selected: a typed character replaces it.
        if (auto* lista = qobject_cast<QComboBox*>(editor)) {
            lista->setEditText(texto);
            lista->lineEdit()->selectAll();
        } else if (auto* linha = qobject_cast<QLineEdit*>(editor)) {
            linha->setText(texto);
            linha->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override {
        const QLineEdit* linha = LinhaDe(editor);
        if (!linha) return;
        QString texto = linha->text();
        // An editor opened and left as it came writes nothing: the row stays unchanged.
        if (texto == indice.data(Qt::EditRole).toString()) return;
        // A date cell takes a date typed as the validation page's date field takes it ("25122024").
        if (const Field* campo = grade_->modelo()->campo(indice.column());
            campo && campo->type() == FieldType::Date)
            if (const QDate data = morvane::DataEdit::LerDigitada(texto); data.isValid())
                texto = data.toString(QStringLiteral("dd/MM/yyyy"));
        modelo->setData(indice, texto, Qt::EditRole);
    }

private:
    static QLineEdit* LinhaDe(QWidget* editor) {
        if (auto* lista = qobject_cast<QComboBox*>(editor)) return lista->lineEdit();
        return qobject_cast<QLineEdit*>(editor);
    }

    GradeDados* grade_;
};

GradeDados::GradeDados(ModeloTabela* modelo, QWidget* parent) : QTableView(parent), modelo_(modelo) {
    setItemDelegate(new DelegadoGrade(this));
    setModel(modelo_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    // Rows of one height, never measured from their contents: a table of a million rows opens at
    // once.
    const int altura = fontMetrics().height() + 4;
    QHeaderView* vertical = verticalHeader();
    vertical->setSectionResizeMode(QHeaderView::Fixed);
    vertical->setMinimumSectionSize(altura);
    vertical->setDefaultSectionSize(altura);
    vertical->setFixedWidth(14);
    vertical->setHighlightSections(false);

    QHeaderView* titulos = horizontalHeader();
    titulos->setFont(morvane::Fonte(11));
    morvane::Pintar(titulos, QPalette::ButtonText, Qt::black);
    titulos->setSectionsClickable(true);
    titulos->setSectionsMovable(false);
    titulos->setHighlightSections(false);
    titulos->setSortIndicatorShown(false);
    titulos->setSectionResizeMode(QHeaderView::Interactive);
    titulos->setStretchLastSection(false);
    // A title click chooses an order; it does not select the column.
    disconnect(titulos, SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
    disconnect(titulos, SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
    // Released over the title it was pressed on: the end of a border drag is no click.
    connect(titulos, &QHeaderView::sectionClicked, this, [this](int secao) {
        if (secao >= 0 && secao < modelo_->colunas().size())
            emit tituloClicado(modelo_->colunas()[secao].campo);
    });
    ajustaLarguras();
    connect(titulos, &QHeaderView::sectionResized, this, [this](int secao, int, int nova) {
        if (!ajustando_) arrastadas_.insert(secao, nova);
    });

    modelo_->setFalha([this](const std::exception& e) {
        recusado_ = true;
        ++recusas_;
        morvane::MostraFalha(e);
    });
    connect(modelo_, &ModeloTabela::linhaAtualMudou, this, &GradeDados::segueLinha);
    // Rows another program adds or moves above the current one push the lines down: the view follows
    // them by as many pixels, so the clerk's row stays exactly where it was on screen, also with the
    // last row at the bottom edge (a view scrolled row by row cannot keep it there).
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(altura); // the wheel and the arrows still go row by row
    connect(modelo_, &ModeloTabela::linhasVaoMudar, this, [this] {
        const int linha = currentIndex().row();
        deslocamento_.reset();
        if (linha >= 0) deslocamento_ = rowViewportPosition(linha);
    });
    connect(modelo_, &ModeloTabela::linhasMudaram, this, [this] {
        const int linha = modelo_->linhaAtual();
        const std::optional<int> deslocamento = std::exchange(deslocamento_, std::nullopt);
        if (linha < 0 || !deslocamento) return;
        updateGeometries();
        verticalScrollBar()->setValue(verticalHeader()->sectionPosition(linha) - *deslocamento);
    });
    connect(qApp, &QApplication::focusChanged, this, &GradeDados::saiuDaGrade);
    segueLinha(modelo_->linhaAtual());
}

GradeDados::~GradeDados() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void GradeDados::ajustaLarguras() {
    // From the fields' display widths and the titles, never from the rows' contents.
    const QFontMetrics celula = fontMetrics();
    const QFontMetrics titulo(horizontalHeader()->font());
    const auto& defs = modelo_->dataset().fieldDefs();
    for (int c = 0; c < modelo_->colunas().size(); ++c) {
        const QString& nome = modelo_->colunas()[c].campo;
        int caracteres = 10;
        for (const auto& def : defs)
            if (QString::fromStdString(def.name).compare(nome, Qt::CaseInsensitive) == 0)
                caracteres = LarguraEmCaracteres(def);
        // The whole text measured, not one character times the count: a fractional advance rounded
        // down, times 36, cuts the last characters.
        const int largura = std::max({celula.horizontalAdvance(QString(caracteres, u'0')),
                                      celula.horizontalAdvance(amostras_.value(c)),
                                      titulo.horizontalAdvance(modelo_->colunas()[c].titulo)}) +
                            12; // the cell's own margins and a little room
        const QScopedValueRollback ajustando(ajustando_, true);
        setColumnWidth(c, arrastadas_.value(c, larguraFixa_.value(c, largura)));
    }
}

QMap<QString, int> GradeDados::largurasArrastadas() const {
    QMap<QString, int> larguras;
    for (auto it = arrastadas_.cbegin(); it != arrastadas_.cend(); ++it)
        if (it.key() < modelo_->colunas().size())
            larguras.insert(modelo_->colunas()[it.key()].campo, it.value());
    return larguras;
}

void GradeDados::usaLargurasArrastadas(const QMap<QString, int>& larguras) {
    for (int c = 0; c < modelo_->colunas().size(); ++c)
        if (const auto it = larguras.constFind(modelo_->colunas()[c].campo); it != larguras.cend())
            arrastadas_.insert(c, it.value());
    ajustaLarguras();
}

int GradeDados::larguraDeTodasAsColunas() const {
    return 2 * frameWidth() + verticalHeader()->width() + horizontalHeader()->length() +
           verticalScrollBar()->sizeHint().width();
}

void GradeDados::setAmostra(int coluna, const QString& texto) {
    amostras_.insert(coluna, texto);
    ajustaLarguras();
}

void GradeDados::setLarguraFixa(int coluna, int pixels) {
    larguraFixa_.insert(coluna, pixels);
    const QScopedValueRollback ajustando(ajustando_, true);
    setColumnWidth(coluna, arrastadas_.value(coluna, pixels));
}

void GradeDados::changeEvent(QEvent* evento) {
    QTableView::changeEvent(evento);
    // The widths follow the font the grid ends up with (the window's, once it is placed in it).
    if (evento->type() == QEvent::FontChange) ajustaLarguras();
}

// ---- following the dataset -------------------------------------------------------------

void GradeDados::segueLinha(int linha) {
    if (linha < 0 || linha >= modelo_->rowCount()) return;
    const QModelIndex atual = currentIndex();
    if (atual.row() == linha) return;
    // The dataset moved by itself (a button, a look-up, another window): an editor on another row
    // was already dealt with by the move, so it closes without writing.
    if (editor_) fechaEditorSemGravar();
    const bool antes = seguindo_;
    seguindo_ = true;
    const QModelIndex destino = modelo_->index(linha, atual.isValid() ? atual.column() : coluna_);
    selectionModel()->setCurrentIndex(destino, QItemSelectionModel::ClearAndSelect);
    seguindo_ = antes;
    scrollTo(destino);
}

void GradeDados::scrollTo(const QModelIndex& indice, ScrollHint dica) {
    QTableView::scrollTo(indice, dica);
    // Whole rows at the top edge, as in a grid scrolled row by row: a row brought into sight from
    // below lifts the lines to the next row boundary (the last line may then show in part).
    QScrollBar* barra = verticalScrollBar();
    const int altura = verticalHeader()->defaultSectionSize();
    const int resto = altura > 0 ? barra->value() % altura : 0;
    if (resto != 0 && barra->value() - resto + altura <= barra->maximum())
        barra->setValue(barra->value() - resto + altura);
}

void GradeDados::vaiParaPrimeiraColuna() {
    coluna_ = 0;
    const QModelIndex atual = currentIndex();
    if (!atual.isValid()) return;
    const QModelIndex destino = modelo_->index(atual.row(), 0);
    selectionModel()->setCurrentIndex(destino, QItemSelectionModel::ClearAndSelect);
    scrollTo(destino);
}

void GradeDados::currentChanged(const QModelIndex& atual, const QModelIndex& anterior) {
    const int recusasAntes = recusas_;
    QTableView::currentChanged(atual, anterior);
    if (atual.isValid()) coluna_ = atual.column();
    if (seguindo_ || modelo_->seguindoDataset() || !atual.isValid() || atual.row() == anterior.row()) return;
    if (recusas_ != recusasAntes) {
        // The field refused the editor's text: the row stays, in editing.
        seguindo_ = true;
        selectionModel()->setCurrentIndex(anterior, QItemSelectionModel::ClearAndSelect);
        seguindo_ = false;
        return;
    }
    const uint32_t destino = modelo_->recNoDaLinha(atual.row());
    if (!morvane::Protegido([&] { modelo_->irPara(atual.row()); })) {
        segueLinha(modelo_->linhaAtual());
        return;
    }
    // Writing the row left may have moved the lines: the cell goes where the row now is.
    if (destino != 0 && modelo_->recNoDaLinha(currentIndex().row()) != destino)
        segueLinha(modelo_->linhaDoRecNo(destino));
}

// ---- editors -------------------------------------------------------------------------------

void GradeDados::editorCriado(QWidget* editor) {
    editor_ = editor;
}

void GradeDados::comecouADigitar() {
    if (modelo_->dataset().state() != DatasetState::Browse) return;
    const int linha = currentIndex().row();
    if (!morvane::Protegido([&] {
            if (linha != modelo_->linhaAtual()) modelo_->irPara(linha);
            modelo_->comecaEdicao();
        }))
        fechaEditorSemGravar(); // "Record locked.": the row stays as it was, not in editing
}

bool GradeDados::edit(const QModelIndex& indice, EditTrigger gatilho, QEvent* evento) {
    if (indice.isValid() && !(modelo_->flags(indice) & Qt::ItemIsEditable)) return false;
    return QTableView::edit(indice, gatilho, evento);
}

// A refusal's error box takes the focus from the editor, and the delegate then commits and closes
// the editor once more from inside the box: the commit in progress alone decides what becomes of it.
void GradeDados::commitData(QWidget* editor) {
    if (gravando_) return;
    const QScopedValueRollback<bool> emCurso(gravando_, true);
    recusado_ = false;
    QTableView::commitData(editor);
}

void GradeDados::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint dica) {
    if (gravando_) return;
    if (recusado_) {
        // The value was refused: the editor stays open on it.
        recusado_ = false;
        editor->setFocus();
        return;
    }
    if (editor == editor_) editor_ = nullptr;
    QTableView::closeEditor(editor, dica);
}

void GradeDados::fechaEditorSemGravar() {
    if (!editor_) return;
    QWidget* editor = editor_;
    editor_ = nullptr;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    setFocus();
}

bool GradeDados::gravaEditor() {
    if (!editor_) return true;
    QWidget* editor = editor_;
    commitData(editor);
    if (recusado_) {
        recusado_ = false;
        return false;
    }
    editor_ = nullptr;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    setFocus();
    return true;
}

// ---- keys ----------------------------------------------------------------------------------

void GradeDados::keyPressEvent(QKeyEvent* evento) {
    const int tecla = evento->key();
    const Qt::KeyboardModifiers mods = evento->modifiers() & ~Qt::KeypadModifier;
    morvane::data::Dataset& ds = modelo_->dataset();
    const bool move = (mods == Qt::NoModifier && (tecla == Qt::Key_Up || tecla == Qt::Key_Down ||
                                                  tecla == Qt::Key_PageUp || tecla == Qt::Key_PageDown)) ||
                      (mods == Qt::ControlModifier && (tecla == Qt::Key_Home || tecla == Qt::Key_End));
    // Moving from an open editor (its keys come here) takes its text first, as the row it leaves
    // must be written with it.
    if (move && editor_ && !gravaEditor()) return;
    const int linha = currentIndex().row();

    if (tecla == Qt::Key_Delete && mods == Qt::ControlModifier) {
        if (gravaEditor()) apagaLinha();
        return;
    }
    if (tecla == Qt::Key_Insert && mods == Qt::NoModifier) {
        if (gravaEditor() && !modelo_->somenteLeitura())
            morvane::Protegido([&] { modelo_->novaLinha(false); });
        return;
    }
    if (tecla == Qt::Key_Escape && mods == Qt::NoModifier) {
        // Editors take their own Escape (the cell); here it drops the changes of the row.
        if (ds.active() && ds.state() != DatasetState::Browse) morvane::Protegido([&] { ds.cancel(); });
        return;
    }
    if ((tecla == Qt::Key_Return || tecla == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // Writes and closes an open editor, or opens one.
        if (editor_)
            gravaEditor();
        else if (currentIndex().isValid())
            edit(currentIndex(), QAbstractItemView::EditKeyPressed, evento);
        return;
    }
    if (tecla == Qt::Key_Down && mods == Qt::NoModifier && ds.active()) {
        if (linha >= 0 && linha == modelo_->linhaNova()) {
            // Down from the new row: a row with values is written, an empty one stays.
            if (ds.modified()) morvane::Protegido([&] { ds.post(); });
            return;
        }
        if (modelo_->rowCount() == 0 || modelo_->ultimaLinha(linha)) {
            if (!modelo_->somenteLeitura()) morvane::Protegido([&] { modelo_->novaLinha(true); });
            return;
        }
    }
    if (tecla == Qt::Key_Up && mods == Qt::NoModifier && ds.active()) {
        if (linha >= 0 && linha == modelo_->linhaNova() && !ds.modified()) {
            morvane::Protegido([&] { ds.cancel(); });
            return;
        }
        if (linha == 0 && !modelo_->estenderAntes() && ds.state() != DatasetState::Browse) {
            // No row above: the row is written (or dropped, untouched) as a move would.
            morvane::Protegido([&] { ds.modified() ? ds.post() : ds.cancel(); });
            return;
        }
    }
    if ((tecla == Qt::Key_Home || tecla == Qt::Key_End) && mods == Qt::ControlModifier) {
        // The first or the last row, in the same column. Before the whole order is known the
        // dataset goes there itself, and the lines around that row come with it.
        if (!modelo_->ordemCompleta() && !modelo_->filtrando() && ds.active()) {
            morvane::Protegido([&] { tecla == Qt::Key_Home ? ds.first() : ds.last(); });
            return;
        }
        const int destino = tecla == Qt::Key_Home ? 0 : modelo_->rowCount() - 1;
        if (destino >= 0) setCurrentIndex(modelo_->index(destino, std::max(0, currentIndex().column())));
        return;
    }
    if (tecla == Qt::Key_PageUp && linha >= 0 && linha < ModeloTabela::kJanela) modelo_->estenderAntes();
    QTableView::keyPressEvent(evento);
    selecaoSegueAtual();
}

void GradeDados::mousePressEvent(QMouseEvent* evento) {
    QTableView::mousePressEvent(evento);
    selecaoSegueAtual();
}

// A refused move puts the current cell back from inside the view's own key or mouse handling,
// which then selects the cell it meant to go to: the highlight goes back to the current cell.
void GradeDados::selecaoSegueAtual() {
    const QModelIndex atual = currentIndex();
    if (atual.isValid() && selectionModel()->selectedIndexes() != QModelIndexList{atual})
        selectionModel()->select(atual, QItemSelectionModel::ClearAndSelect);
}

void GradeDados::apagaLinha() {
    morvane::data::Dataset& ds = modelo_->dataset();
    if (modelo_->somenteLeitura() || (modelo_->rowCount() == 0 && ds.state() != DatasetState::Insert)) return;
    if (!morvane::Mensagens().confirma(QStringLiteral("Delete record?"))) return;
    morvane::Protegido([&] {
        const int linha = currentIndex().row();
        if (linha >= 0 && linha != modelo_->linhaAtual()) modelo_->irPara(linha);
        ds.deleteRecord();
    });
}

// ---- leaving -------------------------------------------------------------------------------

void GradeDados::saiuDaGrade(QWidget* antigo, QWidget* novo) {
    // Only moves to another control of this window: a message box is no exit from the grid.
    if (!antigo || !novo || novo->window() != window()) return;
    const bool estava = antigo == this || isAncestorOf(antigo);
    const bool esta = novo == this || isAncestorOf(novo);
    if (!estava || esta) return;
    morvane::data::Dataset& ds = modelo_->dataset();
    if (ds.active() && ds.state() == DatasetState::Insert && !ds.modified())
        morvane::Protegido([&] { ds.cancel(); });
}
