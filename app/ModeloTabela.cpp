#include "app/ModeloTabela.h"

#include <QColor>
#include <algorithm>

using morvane::data::Dataset;
using morvane::data::DatasetEvent;
using morvane::data::DatasetNotice;
using morvane::data::DatasetState;
using morvane::data::Field;
using morvane::data::RowChange;

namespace {

std::vector<RowTexts::Column> ColunasDeTexto(const QList<ModeloTabela::Coluna>& colunas) {
    std::vector<RowTexts::Column> c;
    for (const ModeloTabela::Coluna& coluna : colunas)
        c.push_back({coluna.campo, coluna.casas});
    return c;
}

} // namespace

ModeloTabela::ModeloTabela(Dataset& ds, QList<Coluna> colunas, QObject* parent)
    : LinesModel(parent), ds_(ds), colunas_(std::move(colunas)), textos_(ds, ColunasDeTexto(colunas_)),
      carga_(ds, janela_, textos_, *this) {
    inscricao_ = ds_.subscribe([this](const DatasetNotice& aviso) { escuta(aviso); });
    connect(&carga_.poll(), &ChangePoll::hora, this, &ModeloTabela::verificaMudancas);
    connect(&carga_.poll(), &ChangePoll::respondeu, this, [this] {
        // Rows painted blank while the folder was late are read now.
        if (!faltaramTextos_ || !ds_.active() || rowCount() == 0) return;
        faltaramTextos_ = false;
        todasMudaram();
    });
    if (ds_.active()) abriu();
}

ModeloTabela::~ModeloTabela() {
    ds_.unsubscribe(inscricao_);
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
    if (papel == Qt::ForegroundRole && pastaSemResposta()) return QColor(Qt::gray); // not current
    if (papel == Qt::BackgroundRole)
        return marcada(indice.row()) ? QVariant(QColor(255, 224, 224)) : QVariant();
    if (papel != Qt::DisplayRole && papel != Qt::EditRole) return {};
    const int linha = indice.row();
    if (linhaEmEdicao(linha)) return textos_.ofCurrentRow(indice.column());
    const uint32_t recno = janela_.recNoAt(linha);
    if (recno == 0) return {};
    if (pastaSemResposta() && !textos_.kept(recno)) {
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
    return !pai.isValid() && !janela_.atEnd() && !ocupado_ && carga_.podeEstender();
}

void ModeloTabela::fetchMore(const QModelIndex& pai) {
    if (!canFetchMore(pai)) return;
    if (const std::vector<uint32_t> depois = carga_.maisDepois(); !depois.empty()) acrescentaLinhas(depois);
}

bool ModeloTabela::estenderAntes() {
    if (janela_.atStart() || ocupado_ || !carga_.podeEstender()) return false;
    const std::vector<uint32_t> antes = carga_.maisAntes();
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
    if (pastaSemResposta()) return;
    // A line whose row turns out deleted (before its line was read, or by another program meanwhile)
    // goes, and the row that takes its place is the one moved to, as after a deletion in the grid.
    bool tirou = false;
    while (linha >= 0 && linha < rowCount() && linha != janela_.newLine()) {
        const uint32_t recno = janela_.recNoAt(linha);
        if (recno == 0 || (recno == ds_.recNo() && ds_.state() == DatasetState::Browse)) break;
        if (ds_.moveToRecNo(recno)) break;
        if (recno > ds_.recordCount()) {
            // Gone from the file (another program packed it): the rows are read again.
            carga_.poll().vistoAgora();
            carga_.releTudo(false, true);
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
    const Seguindo seguindo(*this);
    mudaLinhas([&] {
        for (const uint32_t r : tirar)
            if (const int l = linhaDoRecNo(r); l >= 0) tiraLinha(l);
    });
}

void ModeloTabela::novaLinha(bool noFim) {
    if (pastaSemResposta()) return;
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
    const Seguindo ouvindo(*this);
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
        carga_.worker().ownWrite();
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
            carga_.releTudo(ds_.indexName() == carga_.ordem(), ds_.indexName() == carga_.ordem());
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
    carga_.worker().forgetOpening();
    carga_.poll().abriu();
    carga_.recarrega();
}

void ModeloTabela::fechou() {
    carga_.poll().stop();
    aberto_ = false;
    carga_.worker().forgetOpening();
    carga_.worker().linesPlaced();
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
            carga_.recarrega();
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
        carga_.confereFiltro();
        return;
    }
    const int l = linhaDoRecNo(recno);
    if (l < 0) return;
    if (ds_.indexName() != carga_.ordem()) {
        carga_.recarrega(); // ordered anew while the row was being changed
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
    carga_.poll().linhaNoArquivo(recno);
    if (linhaDoRecNo(recno) >= 0) return;
    if (filtrando()) {
        carga_.confereFiltro();
        return;
    }
    if (ds_.indexName() != carga_.ordem()) {
        carga_.recarrega();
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
    if (filtrando()) carga_.calculaOrdem(); // the count of the register changes with it
    const int l = linhaDoRecNo(recno);
    if (l < 0) return;
    tiraLinha(l);
    avisaIndicador(linhaAtual());
}

// ---- rows other programs appended ---------------------------------------------------------

void ModeloTabela::appendedByOthers(uint32_t primeira, uint32_t ultima) {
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
