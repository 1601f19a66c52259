#pragma once
// The lines of a grid's model and what its views are told as they change: a row's line in, out or
// moved, the new row's line, more lines at either end, every line placed anew with the grid's
// current cell, editor and selection kept on their rows, and the indicator's line. The lines
// themselves are a LineWindow (no Qt); the model built on this reads the table, follows the
// dataset's notices and says which line is the current one.
#include <QAbstractTableModel>
#include <QList>
#include <cstdint>
#include <vector>

#include "app/LineWindow.h"

class LinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& pai = {}) const override;
    uint32_t recNoDaLinha(int linha) const; // 0 for the new row or none
    int linhaDoRecNo(uint32_t recno) const; // -1 when not among the rows
    virtual int linhaAtual() const = 0;     // the row of the dataset's current row, -1 when none
    int linhaNova() const { return janela_.newLine(); }
    bool ordemCompleta() const { return janela_.complete(); }
    // Waits for the worker computing the order (tests and benchmarks).
    bool esperaOrdem(int milissegundos);
    // A notice of the dataset is being followed: a view's current cell that moves meanwhile (its row
    // went away or moved) follows the dataset, it does not move the dataset.
    bool seguindoDataset() const { return ouvindo_ > 0; }

signals:
    // The whole order is known (the scroll bar is exact).
    void ordemPronta();
    // The dataset's current row is now on that line (-1: none).
    void linhaAtualMudou(int linha);
    // Lines are about to be reordered or grown around the current row, and were.
    void linhasVaoMudar();
    void linhasMudaram();

protected:
    // A notice (or a change of the lines the model makes by itself) is being followed, for as long as
    // it lives: the views then follow the dataset rather than move it.
    struct Seguindo {
        int& n;
        explicit Seguindo(LinesModel& modelo) : n(modelo.ouvindo_) { ++n; }
        ~Seguindo() { --n; }
        Seguindo(const Seguindo&) = delete;
        Seguindo& operator=(const Seguindo&) = delete;
    };
    // Several changes of the lines at once: the views are told before and after (the indicator
    // then on the current line), and ask for no more lines meanwhile.
    template <class Muda> void mudaLinhas(Muda&& muda) {
        emit linhasVaoMudar();
        ocupado_ = true;
        muda();
        ocupado_ = false;
        avisaIndicador(linhaAtual());
        emit linhasMudaram();
    }
    void poeLinha(int linha, uint32_t recno);
    void tiraLinha(int linha);
    // The row on `linha` goes before the line `destino` (as a view's row move says it); nothing
    // when it is there already.
    void levaLinha(int linha, int destino);
    void poeLinhaNova(int linha);
    void tiraLinhaNova();
    // Lines after the last one, or before the first (in the lines' order).
    void acrescentaLinhas(const std::vector<uint32_t>& depois);
    void antepoeLinhas(const std::vector<uint32_t>& antes);
    // Replaces the lines, keeping the grid's current line, editor and selection on their rows.
    void trocaLinhas(std::vector<uint32_t> novas, bool completa, bool inicio, bool fim);
    void avisaIndicador(int linha);
    // Every cell of a line, or of every line, is to be painted again.
    void linhaMudou(int linha);
    void todasMudaram(const QList<int>& papeis = {});

    // The lines and the rows known deleted (found as they are read, or by the last reading of
    // every flag: lines never stand for them; a line whose row is read and found deleted goes).
    mutable LineWindow janela_;
    int linhaIndicada_ = -1;
    bool ocupado_ = false; // the lines are being changed
    int ouvindo_ = 0;      // notices being followed (they nest)
};
