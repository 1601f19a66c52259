#pragma once
// The rows of a dataset as a grid sees them: one row per live row of the table in its current order,
// plus the new row while one is being inserted. A table of a million rows opens without reading a
// million rows first: the entries around the current one come at once from the order alone, the whole
// order is read from its tag on a worker thread by a dataset of its own and swapped in when ready.
// Rows deleted (which a tag keeps among its entries) are dropped as they are read, not found by
// reading every row's deletion flag first: on a network share that flag costs the whole register.
// Until then a line may stand for a deleted row, which is why a large order's count is briefly a few
// rows high. The dataset stays the one truth about the current row, the state and the values; the
// model follows its notices, and a poll of its change stamp brings in what other programs write
// (a change in place has the deletion flags read again, so the lines are exact after it).
#include <QList>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "app/LinesModel.h"
#include "app/OrderLoader.h"
#include "app/RowTexts.h"
#include "data/Dataset.h"
#include "data/OrderSnapshot.h"

class VigiaDaPasta;

class ModeloTabela : public LinesModel, private OrderLoader::Grid {
    Q_OBJECT
public:
    struct Coluna {
        QString campo;  // the field's name
        QString titulo; // the column's title
        int casas = -1; // a number's decimals, always shown ("99,90"); -1: the general format ("99,9")
    };

    // The first cell of a row not read before its folder stopped answering.
    static inline const QString TextoNaoLido = QStringLiteral("(não lido: a pasta não responde)");

    static constexpr int kJanela = OrderLoader::kJanela;
    static constexpr int kAcrescentadas = OrderLoader::kAcrescentadas;

    ModeloTabela(morvane::data::Dataset& ds, QList<Coluna> colunas, QObject* parent = nullptr);
    ~ModeloTabela() override;

    morvane::data::Dataset& dataset() const { return ds_; }
    const QList<Coluna>& colunas() const { return colunas_; }
    // The field object of a column; nullptr while the table is closed.
    morvane::data::Field* campo(int coluna) const { return textos_.field(coluna); }

    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    // Puts an editor's text into the field of the current row (editing it first). A value the field
    // refuses goes to the failure hook and leaves the row in editing as it was.
    bool setData(const QModelIndex& indice, const QVariant& valor, int papel = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& pai) const override;
    void fetchMore(const QModelIndex& pai) override;

    // ---- rows and the dataset's position
    int linhaAtual() const override;
    // No row of the table follows this one.
    bool ultimaLinha(int linha);
    // Makes the row of that line current: a changed row is written first, an untouched new one
    // dropped (the lines may shift meanwhile). Errors of the dataset pass through.
    void irPara(int linha);
    // Starts a new row shown at the current line (or after the last row).
    void novaLinha(bool noFim);
    // Rows before the first one shown, while the whole order is not yet known; false when none.
    bool estenderAntes();
    // Starts changing the current row unless it already is; errors pass through.
    void comecaEdicao();

    // Where errors of setData go (the grid shows them in the standard error box).
    void setFalha(std::function<void(const std::exception&)> falha) { falha_ = std::move(falha); }
    // Looks for changes by other programs now (the model does so by itself twice a second).
    void verificaMudancas() { carga_.verificaMudancas(); }

    // Only the rows the page's filter lets through (the register's finding rule, given by its page);
    // none shows every row again, around the current one. While one is set the lines are read-only:
    // the rows come from the worker whole, and a row typed or changed might belong nowhere among
    // them. Each call is a new question: its answer is read again.
    void setFiltro(morvane::data::RowFilterMaker filtro) { carga_.setFiltro(std::move(filtro)); }
    bool filtrando() const { return carga_.filtrando(); }
    // The table's live rows when the filtered lines were computed; -1 before.
    int64_t totalDeLinhas() const { return carga_.totalDeLinhas(); }
    bool somenteLeitura() const {
        return !ds_.active() || ds_.readOnly() || filtrando() || pastaSemResposta();
    }

    // The table's folder stopped answering: the lines stay as they were, with the texts already
    // read, read-only and no longer following other programs' changes, until it answers again (the
    // window then opens the table again by path).
    void setPastaSemResposta(bool semResposta) {
        if (carga_.setPastaSemResposta(semResposta)) todasMudaram(); // the cells' editability follows
    }
    bool pastaSemResposta() const { return carga_.pastaSemResposta(); }
    // The watch of the table's folder. With it, the model's own calls into the folder (a row read to
    // paint it, more entries of the order, the poll for other programs' changes) are made only while
    // the folder has just answered, and the poll takes the file's attributes from the watch's looks,
    // so that a share that hangs does not hold the window; rows not read meanwhile are painted again
    // once it answers. Without it (the model on its own) every call goes to the files.
    void setVigia(const VigiaDaPasta* vigia) { carga_.poll().setVigia(vigia); }

    // Rows to mark in the grid (a returned cheque still open): asked with the row's texts as the grid
    // already reads them, so marking reads nothing more. Marked rows show a sign in their header and a
    // tinted background; the columns stay as they are.
    void marcarLinhas(std::function<bool(const QStringList& textosDaLinha)> marcada);
    // The rows to mark changed (the marks are asked again at the next painting).
    void marcasMudaram();

private:
    void escuta(const morvane::data::DatasetNotice& aviso);
    void abriu();
    void fechou();
    void mudouEstado();
    void mudouLinhaAtual();
    void linhaGravada(uint32_t recno);
    void linhaAcrescentada(uint32_t recno);
    void linhaApagada(uint32_t recno);
    // What the order's loader asks of the lines.
    uint32_t currentRow() const override { return atual_; }
    void placeLines(std::vector<uint32_t> rows, bool complete, bool atStart, bool atEnd) override {
        trocaLinhas(std::move(rows), complete, atStart, atEnd);
    }
    void paintAll() override { todasMudaram(); }
    void goTo(int line) override { irPara(line); }
    void orderReady() override { emit ordemPronta(); }
    void appendedByOthers(uint32_t primeira, uint32_t ultima) override;
    // The lines of rows found deleted as they were read go (queued: found while painting).
    void tiraApagadas();
    // Where a row of the table belongs among the lines (after the row before it in the order); -1
    // when its place is outside the rows shown.
    int lugarDe(uint32_t recno);
    const QStringList& textos(uint32_t recno) const;
    bool linhaEmEdicao(int linha) const;
    void esqueceTextos(uint32_t recno) { textos_.forget(recno); }
    // Whether the model may call into the table's folder now (see setVigia).
    bool podeLer() const { return carga_.poll().podeLer(); }

    morvane::data::Dataset& ds_;
    QList<Coluna> colunas_;
    mutable RowTexts textos_;
    int inscricao_ = 0;

    uint32_t atual_ = 0;  // the dataset's current row as last heard
    bool aberto_ = false; // the opening was heard (notices of the opening come before it)

    OrderLoader carga_;

    mutable bool faltaramTextos_ = false; // a paint met rows it could not read (the folder was late)

    std::function<void(const std::exception&)> falha_;
    std::function<bool(const QStringList&)> marcada_;
    bool marcada(int linha) const;
};
