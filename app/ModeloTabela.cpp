#include "app/ModeloTabela.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <unordered_set>

using morvane::data::Dataset;
using morvane::data::DatasetEvent;
using morvane::data::DatasetNotice;
using morvane::data::DatasetState;
using morvane::data::Field;
using morvane::data::RowChange;
using morvane::data::RowView;

namespace {

std::vector<RowTexts::Column> ColunasDeTexto(const QList<ModeloTabela::Coluna>& colunas) {
    std::vector<RowTexts::Column> c;
    for (const ModeloTabela::Coluna& coluna : colunas)
        c.push_back({coluna.campo, coluna.casas});
    return c;
}

// A notice (or a change of the lines the model makes by itself) is being followed, for as long as
// it lives: the views then follow the dataset rather than move it.
struct Seguindo {
    int& n;
    explicit Seguindo(int& contador) : n(contador) { ++n; }
    ~Seguindo() { --n; }
    Seguindo(const Seguindo&) = delete;
    Seguindo& operator=(const Seguindo&) = delete;
};

} // namespace

ModeloTabela::ModeloTabela(Dataset& ds, QList<Coluna> colunas, QObject* parent)
    : LinesModel(parent), ds_(ds), colunas_(std::move(colunas)), textos_(ds, ColunasDeTexto(colunas_)),
      vigia_(ds) {
    inscricao_ = ds_.subscribe([this](const DatasetNotice& aviso) { escuta(aviso); });
    connect(&vigia_, &ChangePoll::hora, this, &ModeloTabela::verificaMudancas);
    connect(&vigia_, &ChangePoll::respondeu, this, [this] {
        // Rows painted blank while the folder was late are read now.
        if (!faltaramTextos_ || !ds_.active() || rowCount() == 0) return;
        faltaramTextos_ = false;
        todasMudaram();
    });
    trabalhador_.onDone([this](OrderWorker::Outcome r) { ordemCalculada(std::move(r)); });
    if (ds_.active()) abriu();
}

ModeloTabela::~ModeloTabela() {
    ds_.unsubscribe(inscricao_);
}

Field* ModeloTabela::campo(int coluna) const {
    return textos_.field(coluna);
}

// ---- the model's contract ------------------------------------------------------------

int ModeloTabela::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(colunas_.size());
}

bool ModeloTabela::linhaEmEdicao(int linha) const {
    const DatasetState estado = ds_.state();
    if (estado == DatasetState::Insert) return linha == janela_.newLine();
    return estado == DatasetState::Edit && janela_.recNoAt(linha) != 0 &&
           janela_.recNoAt(linha) == ds_.recNo();
}

const QStringList& ModeloTabela::textos(uint32_t recno) const {
    static const QStringList nenhum;
    if (const QStringList* lidos = textos_.kept(recno)) return *lidos;
    if (!podeLer()) {
        // Painted blank for now, and again once the folder answers.
        faltaramTextos_ = true;
        return nenhum;
    }
    bool apagada = false;
    // Not kept when unread: a row whose folder does not answer is read again once it can be, not
    // shown blank for good.
    const QStringList* lidos = textos_.read(recno, apagada);
    if (!lidos) return nenhum;
    // Its line stood for a row the order still lists: it goes once the painting is over.
    if (apagada && janela_.foundDeletedToDrop(recno))
        QMetaObject::invokeMethod(
            const_cast<ModeloTabela*>(this), [this] { const_cast<ModeloTabela*>(this)->tiraApagadas(); },
            Qt::QueuedConnection);
    return *lidos;
}

QVariant ModeloTabela::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() >= rowCount() || !ds_.active()) return {};
    const Field* f = campo(indice.column());
    if (!f) return {};
    if (papel == Qt::TextAlignmentRole)
        return QVariant::fromValue((RowTexts::isNumber(f->type()) ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    if (papel == Qt::ForegroundRole && semResposta_) return QColor(Qt::gray); // not current
    if (papel == Qt::BackgroundRole)
        return marcada(indice.row()) ? QVariant(QColor(255, 224, 224)) : QVariant();
    if (papel != Qt::DisplayRole && papel != Qt::EditRole) return {};
    const int linha = indice.row();
    if (linhaEmEdicao(linha)) return textos_.ofCurrentRow(indice.column());
    const uint32_t recno = janela_.recNoAt(linha);
    if (recno == 0) return {};
    if (semResposta_ && !textos_.kept(recno)) {
        // Never read before the folder stopped answering: said so, rather than shown as an empty row.
        if (papel == Qt::DisplayRole && indice.column() == 0) return TextoNaoLido;
        return {};
    }
    return textos(recno).value(indice.column());
}

void ModeloTabela::marcarLinhas(std::function<bool(const QStringList&)> marcada) {
    marcada_ = std::move(marcada);
    marcasMudaram();
}

void ModeloTabela::marcasMudaram() {
    if (rowCount() == 0) return;
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    todasMudaram({Qt::BackgroundRole});
}

bool ModeloTabela::marcada(int linha) const {
    if (!marcada_ || linha < 0 || linha >= rowCount() || linhaEmEdicao(linha)) return false;
    const uint32_t recno = janela_.recNoAt(linha);
    // Marks are asked of rows as they are painted, whose texts the cells have just read: a row not
    // read yet is not read for its mark (the header asks of rows never shown), it is marked once shown.
    const QStringList* lidos = textos_.kept(recno);
    return recno != 0 && lidos && marcada_(*lidos);
}

QVariant ModeloTabela::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao == Qt::Horizontal) {
        if (papel == Qt::DisplayRole && secao >= 0 && secao < colunas_.size()) return colunas_[secao].titulo;
        return {};
    }
    if (papel == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (papel == Qt::ForegroundRole && marcada(secao)) return QColor(Qt::red);
    if (papel != Qt::DisplayRole) return {};
    // The indicator: the current row browsed, changed or new; a marked row's sign on the others.
    if (secao != linhaIndicada_ || secao < 0) return marcada(secao) ? QStringLiteral("D") : QString();
    switch (ds_.state()) {
    case DatasetState::Edit:
        return QStringLiteral("I");
    case DatasetState::Insert:
        return QStringLiteral("*");
    default:
        return QStringLiteral("\u25BA");
    }
}

Qt::ItemFlags ModeloTabela::flags(const QModelIndex& indice) const {
    if (!indice.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!somenteLeitura()) f |= Qt::ItemIsEditable;
    return f;
}

bool ModeloTabela::setData(const QModelIndex& indice, const QVariant& valor, int papel) {
    if (!indice.isValid() || papel != Qt::EditRole || somenteLeitura()) return false;
    try {
        Field* f = campo(indice.column());
        if (!f) return false;
        if (indice.row() != linhaAtual()) irPara(indice.row());
        comecaEdicao();
        f->setAsString(valor.toString().toStdString());
        return true;
    } catch (const std::exception& e) {
        if (falha_) falha_(e);
        return false;
    }
}

bool ModeloTabela::canFetchMore(const QModelIndex& pai) const {
    // Not while the lines are being changed: a view asks for more from inside the notices.
    return !pai.isValid() && !janela_.complete() && !janela_.atEnd() && !ocupado_ && !semResposta_ &&
           ds_.active() && podeLer();
}

void ModeloTabela::fetchMore(const QModelIndex& pai) {
    if (!canFetchMore(pai)) return;
    const uint32_t ultimo = janela_.lastRow();
    if (ultimo == 0) return;
    const std::vector<uint32_t> depois = janela_.moreAfter(ds_.entriesAfter(ultimo, kJanela), kJanela);
    if (!depois.empty()) acrescentaLinhas(depois);
}

bool ModeloTabela::estenderAntes() {
    if (janela_.complete() || janela_.atStart() || ocupado_ || semResposta_ || !ds_.active() || !podeLer())
        return false;
    const uint32_t primeiro = janela_.firstRow();
    if (primeiro == 0) return false;
    const std::vector<uint32_t> antes = janela_.moreBefore(ds_.entriesBefore(primeiro, kJanela), kJanela);
    if (antes.empty()) return false;
    antepoeLinhas(antes);
    return true;
}

// ---- rows and position ---------------------------------------------------------------

int ModeloTabela::linhaAtual() const {
    if (ds_.state() == DatasetState::Insert) return janela_.newLine();
    return linhaDoRecNo(atual_);
}

bool ModeloTabela::ultimaLinha(int linha) {
    if (linha < 0 || linha != rowCount() - 1) return false;
    if (janela_.complete() || janela_.atEnd()) return true;
    fetchMore({});
    return linha == rowCount() - 1;
}

void ModeloTabela::irPara(int linha) {
    // A row of a folder that does not answer cannot be read: taken as deleted, the lines would be
    // read again and come back empty.
    if (semResposta_) return;
    // A line whose row turns out deleted (before its line was read, or by another program meanwhile)
    // goes, and the row that takes its place is the one moved to, as after a deletion in the grid.
    bool tirou = false;
    while (linha >= 0 && linha < rowCount() && linha != janela_.newLine()) {
        const uint32_t recno = janela_.recNoAt(linha);
        if (recno == 0 || (recno == ds_.recNo() && ds_.state() == DatasetState::Browse)) break;
        if (ds_.moveToRecNo(recno)) break;
        if (recno > ds_.recordCount()) {
            // Gone from the file (another program packed it): the rows are read again.
            vigia_.vistoAgora();
            releTudo(false, true);
            return;
        }
        janela_.foundDeletedToDrop(recno);
        tiraApagadas();
        tirou = true;
        linha = std::min(linha, rowCount() - 1);
    }
    if (tirou) emit linhaAtualMudou(linhaAtual());
}

void ModeloTabela::tiraApagadas() {
    const std::vector<uint32_t> tirar = janela_.takeToDrop();
    if (tirar.empty() || !ds_.active()) return;
    const Seguindo seguindo(ouvindo_);
    mudaLinhas([&] {
        for (const uint32_t r : tirar)
            if (const int l = linhaDoRecNo(r); l >= 0) tiraLinha(l);
    });
}

void ModeloTabela::novaLinha(bool noFim) {
    if (semResposta_) return;
    janela_.setNewAtEnd(noFim);
    try {
        ds_.insert();
    } catch (...) {
        janela_.setNewAtEnd(false);
        throw;
    }
}

void ModeloTabela::comecaEdicao() {
    if (ds_.state() == DatasetState::Browse) ds_.edit();
}

// ---- the dataset's notices -------------------------------------------------------------

void ModeloTabela::escuta(const DatasetNotice& aviso) {
    // The opening moves to the first row before it says it opened: the lines are made once, then.
    if (!aberto_ && aviso.kind != DatasetEvent::Opened && aviso.kind != DatasetEvent::Closed) return;
    const Seguindo ouvindo(ouvindo_);
    switch (aviso.kind) {
    case DatasetEvent::Opened:
        abriu();
        break;
    case DatasetEvent::Closed:
        fechou();
        break;
    case DatasetEvent::StateChanged:
        mudouEstado();
        break;
    case DatasetEvent::RecordChanged:
        mudouLinhaAtual();
        break;
    case DatasetEvent::FieldChanged:
        if (const int l = linhaAtual(); l >= 0) linhaMudou(l);
        break;
    case DatasetEvent::DataChanged:
        trabalhador_.ownWrite();
        switch (aviso.change) {
        case RowChange::Written:
            linhaGravada(aviso.recno);
            break;
        case RowChange::Appended:
            linhaAcrescentada(aviso.recno);
            break;
        case RowChange::Deleted:
            linhaApagada(aviso.recno);
            break;
        case RowChange::None:
            // Rows read again, another order, or views refreshed after a long walk.
            if (ds_.state() != DatasetState::Insert) atual_ = ds_.recNo();
            // The same order read again (a refresh) is to show what others wrote, deletions too;
            // another order needs only its tag.
            releTudo(ds_.indexName() == ordem_, ds_.indexName() == ordem_);
            break;
        }
        break;
    }
}

void ModeloTabela::abriu() {
    textos_.bind();
    atual_ = ds_.recNo();
    aberto_ = true;
    janela_.forgetDeleted();
    janela_.takeToDrop();
    trabalhador_.forgetOpening();
    vigia_.abriu();
    recarrega();
}

void ModeloTabela::fechou() {
    vigia_.stop();
    aberto_ = false;
    trabalhador_.forgetOpening();
    trabalhador_.linesPlaced();
    beginResetModel();
    janela_.clear();
    textos_.unbind();
    atual_ = 0;
    linhaIndicada_ = -1;
    endResetModel();
    emit linhaAtualMudou(-1);
}

void ModeloTabela::mudouEstado() {
    const DatasetState estado = ds_.state();
    if (estado == DatasetState::Insert && janela_.newLine() < 0) {
        poeLinhaNova(janela_.newRowPlace(atual_, linhaIndicada_));
    } else if (estado != DatasetState::Insert && janela_.newLine() >= 0) {
        tiraLinhaNova();
    }
    avisaIndicador(linhaAtual());
}

void ModeloTabela::mudouLinhaAtual() {
    if (ds_.state() != DatasetState::Insert) {
        const uint32_t recno = ds_.recNo();
        atual_ = recno;
        // Edit reads the row again and Cancel drops what was typed: the row's texts are read anew.
        // A plain move changes no value.
        if (ds_.state() != DatasetState::Browse || ds_.modified()) esqueceTextos(recno);
        // Moved to a row outside those shown (found by a look-up, or by another window).
        if (recno != 0 && linhaDoRecNo(recno) < 0 && !filtrando()) {
            recarrega();
            return;
        }
    }
    const int l = linhaAtual();
    if (l >= 0) linhaMudou(l);
    avisaIndicador(l);
    emit linhaAtualMudou(l);
}

int ModeloTabela::lugarDe(uint32_t recno) {
    if (ds_.indexName().empty()) return janela_.placeByRecNo(recno);
    return janela_.placeAfter(ds_.recNosBefore(recno, 1), linhaIndicada_);
}

void ModeloTabela::linhaGravada(uint32_t recno) {
    esqueceTextos(recno);
    if (filtrando()) {
        // It may answer the text now, or no longer: the worker decides, the lines stay meanwhile.
        ordem_ = ds_.indexName();
        calculaOrdem();
        return;
    }
    const int l = linhaDoRecNo(recno);
    if (l < 0) return;
    if (ds_.indexName() != ordem_) {
        recarrega(); // ordered anew while the row was being changed
        return;
    }
    if (!ds_.indexName().empty()) {
        // Its key may have changed: the row goes where its new key puts it.
        const int destino = lugarDe(recno);
        if (destino < 0) {
            tiraLinha(l);
            return;
        }
        levaLinha(l, destino);
    }
    linhaMudou(linhaDoRecNo(recno));
    avisaIndicador(linhaAtual());
}

void ModeloTabela::linhaAcrescentada(uint32_t recno) {
    vigia_.linhaNoArquivo(recno);
    if (linhaDoRecNo(recno) >= 0) return;
    if (filtrando()) {
        ordem_ = ds_.indexName();
        calculaOrdem();
        return;
    }
    if (ds_.indexName() != ordem_) {
        recarrega();
        return;
    }
    const int lugar = lugarDe(recno);
    if (lugar < 0) return; // beyond the rows shown: the whole order brings it
    poeLinha(lugar, recno);
    avisaIndicador(linhaAtual());
}

void ModeloTabela::linhaApagada(uint32_t recno) {
    esqueceTextos(recno);
    janela_.foundDeleted(recno);
    if (filtrando()) calculaOrdem(); // the count of the register changes with it
    const int l = linhaDoRecNo(recno);
    if (l < 0) return;
    tiraLinha(l);
    avisaIndicador(linhaAtual());
}

void ModeloTabela::esqueceTextos(uint32_t recno) {
    textos_.forget(recno);
}

// ---- the order ---------------------------------------------------------------------------

void ModeloTabela::recarrega() {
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
    const bool comoEsta = confiaNaAtual_ && atual_ == ds_.recNo() && ds_.state() == DatasetState::Browse;
    morvane::data::OrderAround ao = morvane::data::TakeOrderAround(ds_, atual_, kJanela, comoEsta);
    const bool inicio = ao.atStart, fim = ao.atEnd, completa = inicio && fim;
    std::vector<uint32_t> novas = janela_.liveOf(std::move(ao.rows), ao.around);
    if (completa) confereVivas(novas);
    ordem_ = ds_.indexName();
    trocaLinhas(std::move(novas), completa, inicio, fim);
    if (completa) {
        trabalhador_.linesPlaced(); // a result still on its way is of an older order
        trabalhador_.noDeletionFlags();
        emit ordemPronta();
    } else {
        calculaOrdem();
    }
}

void ModeloTabela::confereVivas(std::vector<uint32_t>& linhas) {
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

void ModeloTabela::calculaOrdem() {
    if (trabalhador_.noteIfBusy()) return;
    morvane::data::OrderSnapshotRequest pedido;
    pedido.order = ds_.indexName();
    pedido.filter = filtro_;
    pedido.knownDeleted = janela_.deletedNow();
    // The index blocks the lines around the current row were just read from (and those read before):
    // the worker's pass over the tag does not read them again, unless another program wrote since.
    pedido.blocksRead = std::make_shared<const morvane::data::IndexBlocks>(
        filtro_ || vigia_.mudouDesdeOCarimbo() ? morvane::data::IndexBlocks{} : ds_.indexBlocksRead());
    janela_.readingStarts();
    trabalhador_.start(ds_.filePath(), ds_.tableName(), std::move(pedido));
}

void ModeloTabela::ordemCalculada(OrderWorker::Outcome r) {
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
    trocaLinhas(std::move(linhas), true, true, true);
    // A current row the text does not find gives its place to the first row found, so what the
    // grid shows and what the dataset stands on stay one row.
    if (filtrando() && rowCount() > 0 && linhaDoRecNo(atual_) < 0 && ds_.state() == DatasetState::Browse)
        irPara(0);
    emit ordemPronta();
}

void ModeloTabela::setFiltro(morvane::data::RowFilterMaker filtro) {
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
        trocaLinhas({}, false, true, true);
    }
    recarrega();
}

// ---- changes by other programs -------------------------------------------------------------

void ModeloTabela::setPastaSemResposta(bool semResposta) {
    if (semResposta == semResposta_) return;
    semResposta_ = semResposta;
    if (semResposta)
        vigia_.stop();
    else if (ds_.active())
        vigia_.start();
    todasMudaram(); // the cells' editability follows
}

void ModeloTabela::setVigia(const VigiaDaPasta* vigia) {
    vigia_.setVigia(vigia);
}

bool ModeloTabela::podeLer() const {
    return vigia_.podeLer();
}

void ModeloTabela::verificaMudancas() {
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
        acrescentadasPorOutros(antes + 1, agora);
        return;
    }
    releTudo(true, true);
}

void ModeloTabela::acrescentadasPorOutros(uint32_t primeira, uint32_t ultima) {
    // The program that appended may have changed the rows shown too: they are read again as they
    // are painted (a screenful).
    textos_.clear();
    mudaLinhas([&] {
        for (uint32_t r = primeira; r <= ultima; ++r)
            if (ds_.reader().isDeleted(r))
                janela_.knownDeleted(r);
            else
                linhaAcrescentada(r);
        todasMudaram();
    });
    emit linhaAtualMudou(linhaAtual());
}

void ModeloTabela::releTudo(bool mesmaOrdem, bool apagadas) {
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
    todasMudaram();
    // The same order, whole and long, keeps its lines until the new list is known, so nothing jumps
    // meanwhile; otherwise the rows around the current one come at once.
    if (!filtrando() && mesmaOrdem && janela_.complete() && rowCount() > kJanela)
        calculaOrdem();
    else
        recarrega();
}

bool ModeloTabela::esperaOrdem(int milissegundos) {
    QElapsedTimer relogio;
    relogio.start();
    // Sleeps between looks: processEvents with a time limit returns at once when nothing is pending,
    // and looping on it took a whole core from the worker it waits for.
    while (!janela_.complete() && relogio.elapsed() < milissegundos) {
        QEventLoop espera;
        QTimer::singleShot(5, &espera, &QEventLoop::quit);
        connect(this, &ModeloTabela::ordemPronta, &espera, &QEventLoop::quit);
        espera.exec();
    }
    return janela_.complete();
}
