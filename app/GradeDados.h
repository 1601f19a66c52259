#pragma once
// The grid of a table page: a title row, an indicator column (the current row browsed, changed or
// new), row and column lines, cells edited in place, and the keys a clerk moves and edits with:
// arrows, Page Up/Down, Ctrl+Home/End, Down on the last row to add one, Insert, Ctrl+Delete,
// Escape for the cell then the row, Enter to open or close the cell editor, any character to
// start editing, Tab and Shift+Tab between cells. Everything it changes goes through the dataset;
// the model beside it follows the dataset's notices.
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <optional>

#include "app/ModeloTabela.h"

class GradeDados : public QTableView {
    Q_OBJECT
public:
    // The grid shows `modelo` (which it does not own).
    explicit GradeDados(ModeloTabela* modelo, QWidget* parent = nullptr);
    ~GradeDados() override;

    ModeloTabela* modelo() const { return modelo_; }
    // Columns whose cell offers a drop-down with "S" and "N" (any typed character is taken too).
    void setColunaSimNao(int coluna) { simNao_.insert(coluna); }
    bool colunaSimNao(int coluna) const { return simNao_.contains(coluna); }
    // A column of that width whatever its field's.
    void setLarguraFixa(int coluna, int pixels);
    // A column wide enough for this text too, when its values hold characters wider than digits.
    void setAmostra(int coluna, const QString& texto);
    // The widths the clerk dragged columns to, by column (its field's name); the others follow their
    // fields and titles.
    QMap<QString, int> largurasArrastadas() const;
    // Those widths again (of another run): they win over the fields' and the fixed ones.
    void usaLargurasArrastadas(const QMap<QString, int>& larguras);
    // The width the grid needs to show every column whole, beside its row indicator and scroll bar.
    int larguraDeTodasAsColunas() const;
    // Puts an open cell editor's text into the field and closes it; false when the field refused
    // it (the editor stays open, the error was shown).
    bool gravaEditor();
    bool editorAberto() const { return editor_ != nullptr; }
    // The current cell moves to the first column of its row, in sight.
    void vaiParaPrimeiraColuna();
    // As the view's own, with whole rows at the top edge.
    void scrollTo(const QModelIndex& indice, ScrollHint dica = EnsureVisible) override;
    QWidget* editor() const { return editor_; }

signals:
    // A title was clicked (released over the title it was pressed on, not after resizing a column):
    // the column's field name.
    void tituloClicado(const QString& campo);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void currentChanged(const QModelIndex& atual, const QModelIndex& anterior) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint dica) override;
    bool edit(const QModelIndex& indice, EditTrigger gatilho, QEvent* evento) override;

private:
    friend class DelegadoGrade;
    void ajustaLarguras();
    void segueLinha(int linha);
    void selecaoSegueAtual();
    void saiuDaGrade(QWidget* antigo, QWidget* novo);
    void editorCriado(QWidget* editor);
    void comecouADigitar();
    void fechaEditorSemGravar();
    void apagaLinha();

    ModeloTabela* modelo_;
    QSet<int> simNao_;
    QHash<int, int> larguraFixa_;
    QHash<int, QString> amostras_;
    QHash<int, int> arrastadas_; // widths the clerk dragged, by column
    bool ajustando_ = false;     // the widths are being set by the grid itself, not dragged
    QPointer<QWidget> editor_;
    bool seguindo_ = false; // the current cell follows the dataset: no move back to it
    bool recusado_ = false; // the field refused the editor's text: the editor stays open
    bool gravando_ = false; // the editor's text is going into the field (a refusal's box may be open)
    int recusas_ = 0;       // texts refused so far
    std::optional<int> deslocamento_; // the current row's place in the view, in pixels, while lines change
    int coluna_ = 0; // the column of the current cell, kept while its row goes and comes back
};
