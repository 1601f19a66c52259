/*
 * Pairs each change of the LineWindow with the begin and end calls Qt wants, so views never see a
 * row count that disagrees with what they were told. Single-line changes go straight through.
 * Prepending and replacing run inside mudaLinhas, which blocks fetching meanwhile and sets the
 * indicator again afterwards. The subclass decides when to call these and supplies linhaAtual().
 */
#include "app/LinesModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

int LinesModel::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : janela_.size();
}

uint32_t LinesModel::recNoDaLinha(int linha) const {
    return janela_.recNoAt(linha);
}

int LinesModel::linhaDoRecNo(uint32_t recno) const {
    // The indicated line is only a hint: a stale one costs a longer search.
    return janela_.lineOf(recno, linhaIndicada_);
}

void LinesModel::poeLinha(int linha, uint32_t recno) {
    beginInsertRows({}, linha, linha);
    janela_.insert(linha, recno);
    endInsertRows();
}

void LinesModel::tiraLinha(int linha) {
    beginRemoveRows({}, linha, linha);
    janela_.remove(linha);
    endRemoveRows();
}

void LinesModel::levaLinha(int linha, int destino) {
    if (destino == linha || destino == linha + 1) return;
    beginMoveRows({}, linha, linha, {}, destino);
    janela_.move(linha, destino);
    endMoveRows();
}

void LinesModel::poeLinhaNova(int linha) {
    beginInsertRows({}, linha, linha);
    janela_.insertNew(linha);
    endInsertRows();
}

void LinesModel::tiraLinhaNova() {
    // Taken before the removal, which the views must hear of first; callers make sure there is a
    // new row.
    const int l = janela_.newLine();
    beginRemoveRows({}, l, l);
    janela_.removeNew();
    endRemoveRows();
}

void LinesModel::acrescentaLinhas(const std::vector<uint32_t>& depois) {
    const int n = rowCount();
    ocupado_ = true;
    // The last line is inclusive: 3 rows after 10 lines are 10 to 12. An empty list would give a
    // reversed range, so callers pass none.
    beginInsertRows({}, n, n + static_cast<int>(depois.size()) - 1);
    janela_.append(depois);
    endInsertRows();
    ocupado_ = false;
}

void LinesModel::antepoeLinhas(const std::vector<uint32_t>& antes) {
    mudaLinhas([&] {
        beginInsertRows({}, 0, static_cast<int>(antes.size()) - 1);
        janela_.prepend(antes);
        endInsertRows();
    });
}

void LinesModel::trocaLinhas(std::vector<uint32_t> novas, bool completa, bool inicio, bool fim) {
    mudaLinhas([&] {
        // The new row stays after the row it followed.
        const int novaLinhaNova = janela_.newLineAmong(novas, fim);
        if (novaLinhaNova >= 0) novas.insert(novas.begin() + novaLinhaNova, 0);
        const int tamanho = static_cast<int>(novas.size());
        if (tamanho > rowCount()) {
            beginInsertRows({}, rowCount(), tamanho - 1);
            janela_.grow(tamanho);
            endInsertRows();
        }
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // The grid's current cell, editor and selection follow their rows.
        const QModelIndexList antigos = persistentIndexList();
        std::vector<int> linhasAntigas;
        linhasAntigas.reserve(size_t(antigos.size()));
        for (const QModelIndex& i : antigos)
            linhasAntigas.push_back(i.row());
        // Worked out while the window still holds the old lines, and before `novas` is moved away.
        const std::vector<int> onde = janela_.linesAmong(linhasAntigas, novas, novaLinhaNova);
        QModelIndexList para;
        para.reserve(antigos.size());
        for (qsizetype k = 0; k < antigos.size(); ++k)
            para << (onde[size_t(k)] < 0 ? QModelIndex() : index(onde[size_t(k)], antigos[k].column()));
        janela_.replace(std::move(novas), novaLinhaNova, completa, inicio, fim);
        changePersistentIndexList(antigos, para);
        // The old number now stands for another row.
        linhaIndicada_ = -1;
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        if (rowCount() > tamanho) {
            beginRemoveRows({}, tamanho, rowCount() - 1);
            janela_.shrink(tamanho);
            endRemoveRows();
        }
    });
    emit linhaAtualMudou(linhaAtual());
}

void LinesModel::avisaIndicador(int linha) {
    const int antes = linhaIndicada_;
    linhaIndicada_ = linha;
    // The earlier line may have been removed since, hence the range check.
    if (antes >= 0 && antes < rowCount()) emit headerDataChanged(Qt::Vertical, antes, antes);
    if (linha >= 0 && linha < rowCount()) emit headerDataChanged(Qt::Vertical, linha, linha);
}

void LinesModel::linhaMudou(int linha) {
    emit dataChanged(index(linha, 0), index(linha, columnCount() - 1));
}

void LinesModel::todasMudaram(const QList<int>& papeis) {
    if (rowCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), papeis);
}

bool LinesModel::esperaOrdem(int milissegundos) {
    QElapsedTimer relogio;
    relogio.start();
    // Sleeps between looks: processEvents with a time limit returns at once when nothing is pending,
    // and looping on it took a whole core from the worker it waits for.
    while (!janela_.complete() && relogio.elapsed() < milissegundos) {
        // Other events are handled during this wait, so the lines may change before it returns.
        // Whichever comes first, 5 ms or ordemPronta, ends one round; the loop then looks again.
        QEventLoop espera;
        QTimer::singleShot(5, &espera, &QEventLoop::quit);
        connect(this, &LinesModel::ordemPronta, &espera, &QEventLoop::quit);
        espera.exec();
    }
    return janela_.complete();
}
