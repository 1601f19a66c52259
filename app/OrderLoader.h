#pragma once
// How a grid's lines get their order: the rows around the current one at once, the whole order read
// on the worker and put in when it holds, the page's row filter, and the poll for what other programs
// write, which brings in their appended rows or has everything read again. The lines, their texts and
// what the views are told stay the grid's: the loader asks it through `Grid`.
#include <cstdint>
#include <string>
#include <vector>

#include "app/ChangePoll.h"
#include "app/OrderWorker.h"
#include "data/OrderSnapshot.h"

class LineWindow;
class RowTexts;
namespace morvane::data {
class Dataset;
}

class OrderLoader {
public:
    // What the loader asks of the grid whose lines it orders.
    class Grid {
    public:
        virtual uint32_t currentRow() const = 0; // the dataset's current row as the grid last heard it
        // The lines placed anew (the views told, their current cell kept on its row).
        virtual void placeLines(std::vector<uint32_t> rows, bool complete, bool atStart, bool atEnd) = 0;
        virtual void paintAll() = 0;
        virtual void goTo(int line) = 0;
        virtual void orderReady() = 0;
        // Rows another program appended, to merge where their keys put them.
        virtual void appendedByOthers(uint32_t first, uint32_t last) = 0;

    protected:
        ~Grid() = default;
    };

    // Entries of the order taken at once around the current row while the whole order is not yet
    // known: a screen or two. On a share each is a request to the index.
    static constexpr int kJanela = 64;
    // Rows another program appends at once that are merged among the lines (more: the order is read
    // again).
    static constexpr int kAcrescentadas = 256;

    OrderLoader(morvane::data::Dataset& ds, LineWindow& janela, RowTexts& textos, Grid& grade);

    OrderWorker& worker() { return trabalhador_; }
    ChangePoll& poll() { return vigia_; }
    const ChangePoll& poll() const { return vigia_; }

    // The order the lines follow.
    const std::string& ordem() const { return ordem_; }
    // Rows around the current one in the current order, the rest computed on the worker.
    void recarrega();
    // Every row read again after changes not heard one by one. `mesmaOrdem`: the lines may stay until
    // the new order is known. `apagadas`: rows may have been deleted in place, so the worker reads the
    // deletion flags with the order.
    void releTudo(bool mesmaOrdem, bool apagadas);
    void calculaOrdem();
    // A row written or appended while filtering: the worker decides whether it answers the filter.
    void confereFiltro();

    void setFiltro(morvane::data::RowFilterMaker filtro);
    bool filtrando() const { return static_cast<bool>(filtro_); }
    int64_t totalDeLinhas() const { return total_; }

    // Whether the lines may take more entries of the order at either end now: the order is not yet
    // whole, and the folder answers.
    bool podeEstender() const;
    // Entries of the order after the last line, or before the first (in the lines' order); the lines
    // learn whether they reached the order's end.
    std::vector<uint32_t> maisDepois();
    std::vector<uint32_t> maisAntes();

    // False when it was so already.
    bool setPastaSemResposta(bool semResposta);
    bool pastaSemResposta() const { return semResposta_; }
    void verificaMudancas();

private:
    void ordemCalculada(OrderWorker::Outcome resultado);
    // Of a window that holds the whole order, only the live rows stay (their texts kept).
    void confereVivas(std::vector<uint32_t>& linhas);

    morvane::data::Dataset& ds_;
    LineWindow& janela_;
    RowTexts& textos_;
    Grid& grade_;

    std::string ordem_;
    bool semResposta_ = false;
    bool confiaNaAtual_ = false; // lines placed anew for another order only: nobody wrote since
    OrderWorker trabalhador_;
    morvane::data::RowFilterMaker filtro_;
    int64_t total_ = -1;
    ChangePoll vigia_;
};
