#include "app/OrderLoader.h"

#include <memory>

#include "app/LineWindow.h"
#include "app/RowTexts.h"
#include "data/Dataset.h"

using morvane::data::DatasetState;
using morvane::data::RowView;

OrderLoader::OrderLoader(morvane::data::Dataset& ds, LineWindow& janela, RowTexts& textos, Grid& grade)
    : ds_(ds), janela_(janela), textos_(textos), grade_(grade), vigia_(ds) {
    trabalhador_.onDone([this](OrderWorker::Outcome r) { ordemCalculada(std::move(r)); });
}

void OrderLoader::recarrega() {
    if (!ds_.active()) return;
    if (filtrando()) {
        // The found rows come whole from the worker; the lines shown stay until then.
        ordem_ = ds_.indexName();
        janela_.setComplete(false);
        calculaOrdem();
        return;
    }
    // The dataset's current row, as it holds it, when nobody wrote since the last look: a new order
    // of the same rows reads no row at all.
    const uint32_t atual = grade_.currentRow();
    const bool comoEsta = confiaNaAtual_ && atual == ds_.recNo() && ds_.state() == DatasetState::Browse;
    morvane::data::OrderAround ao = morvane::data::TakeOrderAround(ds_, atual, kJanela, comoEsta);
    const bool inicio = ao.atStart, fim = ao.atEnd, completa = inicio && fim;
    std::vector<uint32_t> novas = janela_.liveOf(std::move(ao.rows), ao.around);
    if (completa) confereVivas(novas);
    ordem_ = ds_.indexName();
    grade_.placeLines(std::move(novas), completa, inicio, fim);
    if (completa) {
        trabalhador_.linesPlaced(); // a result still on its way is of an older order
        trabalhador_.noDeletionFlags();
        grade_.orderReady();
    } else {
        calculaOrdem();
    }
}

void OrderLoader::confereVivas(std::vector<uint32_t>& linhas) {
    // The whole order in a few hundred rows: read now, together, so that every line is a live row
    // (and the texts to paint are at hand).
    // Unread (the folder does not answer): the lines stay the order's entries.
    std::vector<uint32_t> apagadas;
    if (!morvane::data::KeepLiveRows(
            ds_, linhas, [this](const RowView& linha) { textos_.keep(linha); }, apagadas))
        return;
    for (const uint32_t r : apagadas)
        janela_.knownDeleted(r);
}

void OrderLoader::confereFiltro() {
    ordem_ = ds_.indexName();
    calculaOrdem();
}

void OrderLoader::calculaOrdem() {
    if (trabalhador_.noteIfBusy()) return;
    morvane::data::OrderSnapshotRequest pedido;
    pedido.order = ds_.indexName();
    pedido.filter = filtro_;
    pedido.knownDeleted = janela_.deletedNow();
    // The index blocks the lines around the current row were just read from (and those read before):
    // the worker's pass over the tag does not read them again, unless another program wrote since.
    // A filter reads every row anyway: the share is not asked then.
    pedido.blocksRead = std::make_shared<const morvane::data::IndexBlocks>(
        filtro_ || vigia_.mudouDesdeOCarimbo() ? morvane::data::IndexBlocks{} : ds_.indexBlocksRead());
    janela_.readingStarts();
    trabalhador_.start(ds_.filePath(), ds_.tableName(), std::move(pedido));
}

void OrderLoader::ordemCalculada(OrderWorker::Outcome r) {
    if (r.readAgain) {
        // Asked for again while this one read: its result is already stale.
        if (ds_.active()) calculaOrdem();
        return;
    }
    if (!r.ready) return;
    if (r.snapshot.deleted && r.holds()) janela_.setDeleted(*r.snapshot.deleted);
    if (!r.sameLines || !ds_.active()) return;
    if (r.ownWrites) {
        // We wrote meanwhile: the list may or may not hold that write.
        calculaOrdem();
        return;
    }
    std::vector<uint32_t> linhas = std::move(r.snapshot.rows);
    int64_t total = r.snapshot.liveRows;
    // Found deleted while the worker read: the list still has them.
    if (janela_.dropFoundWhileReading(linhas) && !filtrando()) total = static_cast<int64_t>(linhas.size());
    total_ = total;
    grade_.placeLines(std::move(linhas), true, true, true);
    // A current row the text does not find gives its place to the first row found, so what the
    // grid shows and what the dataset stands on stay one row.
    if (filtrando() && janela_.size() > 0 && janela_.lineOf(grade_.currentRow()) < 0 &&
        ds_.state() == DatasetState::Browse)
        grade_.goTo(0);
    grade_.orderReady();
}

void OrderLoader::setFiltro(morvane::data::RowFilterMaker filtro) {
    if (!filtro) {
        if (!filtrando()) return;
        filtro_ = nullptr;
        total_ = -1;
        // Every row again, around the current one, as when the register opened.
        recarrega();
        return;
    }
    const bool antes = filtrando();
    filtro_ = std::move(filtro);
    total_ = -1; // no count until this filter's answer is in
    if (!ds_.active()) return;
    if (!antes) {
        // The rows of no filter are no answer to this one: none is shown until the worker's are.
        grade_.placeLines({}, false, true, true);
    }
    recarrega();
}

bool OrderLoader::podeEstender() const {
    return !janela_.complete() && !semResposta_ && ds_.active() && vigia_.podeLer();
}

std::vector<uint32_t> OrderLoader::maisDepois() {
    const uint32_t ultimo = janela_.lastRow();
    if (ultimo == 0) return {};
    return janela_.moreAfter(ds_.entriesAfter(ultimo, kJanela), kJanela);
}

std::vector<uint32_t> OrderLoader::maisAntes() {
    const uint32_t primeiro = janela_.firstRow();
    if (primeiro == 0) return {};
    return janela_.moreBefore(ds_.entriesBefore(primeiro, kJanela), kJanela);
}

// ---- changes by other programs -------------------------------------------------------------

bool OrderLoader::setPastaSemResposta(bool semResposta) {
    if (semResposta == semResposta_) return false;
    semResposta_ = semResposta;
    if (semResposta)
        vigia_.stop();
    else if (ds_.active())
        vigia_.start();
    return true;
}

void OrderLoader::verificaMudancas() {
    if (semResposta_ || !ds_.active()) return;
    const auto mudanca = vigia_.mudou();
    if (!mudanca) return;
    const auto [antes, agora] = *mudanca;
    if (agora < antes) janela_.forgetDeleted(); // packed: the rows have other numbers now
    // The file grew: another program appended rows, the way every recording of a new cheque does.
    // Only those rows are read, and merged among the lines where their keys put them; reading the
    // whole order again would cost the register's tag on every recording of every clerk. A file
    // that changed without growing had rows edited or deleted in place: everything is read again.
    if (agora > antes && antes > 0 && agora - antes <= static_cast<uint32_t>(kAcrescentadas) &&
        janela_.complete() && !trabalhador_.busy() && !filtrando() && ds_.indexName() == ordem_) {
        grade_.appendedByOthers(antes + 1, agora);
        return;
    }
    releTudo(true, true);
}

void OrderLoader::releTudo(bool mesmaOrdem, bool apagadas) {
    if (apagadas) trabalhador_.wantDeletionFlags();
    // Another order of the same rows changes no text: the rows shown in both orders (the current
    // one at least) are not read again, unless another program wrote since the last look.
    const bool soOrdem = !mesmaOrdem && !apagadas && !vigia_.mudouDesdeOCarimbo();
    if (!soOrdem) textos_.clear();
    confiaNaAtual_ = soOrdem;
    const struct Esquece {
        bool& confia;
        ~Esquece() { confia = false; } // also when reading fails
    } esquece{confiaNaAtual_};
    grade_.paintAll();
    // The same order, whole and long, keeps its lines until the new list is known, so nothing jumps
    // meanwhile; otherwise the rows around the current one come at once.
    if (!filtrando() && mesmaOrdem && janela_.complete() && janela_.size() > kJanela)
        calculaOrdem();
    else
        recarrega();
}
