#include "controls/Navegador.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QToolButton>

#include "data/Dataset.h"

using morvane::data::Dataset;
using morvane::data::DatasetEvent;
using morvane::data::DatasetNotice;
using morvane::data::DatasetState;

namespace {

struct Aparencia {
    const char* figura;
    const char* dica;
};

// Left to right, in the order of Navegador::Botao.
const Aparencia kAparencias[] = {
    {"primeiro", "Primeiro Registro"}, {"anterior", "Registro Anterior"},
    {"proximo", "Próximo Registro"},   {"ultimo", "Último Registro"},
    {"inserir", "Novo Registro"},      {"apagar", "Apagar Registro"},
    {"editar", "Editar Registro"},     {"salvar", "Salvar Registro"},
    {"cancelar", "Cancelar Registro"}, {"atualizar", "Atualizar Registros"},
};

constexpr int kAltura = 25;

QString titulo() {
    const QString nome = QGuiApplication::applicationDisplayName();
    return nome.isEmpty() ? QStringLiteral("Morvane") : nome;
}

bool perguntaPadrao(const QString& texto) {
    QMessageBox caixa(QMessageBox::Question, titulo(), texto, QMessageBox::Ok | QMessageBox::Cancel);
    caixa.setDefaultButton(QMessageBox::Ok);
    return caixa.exec() == QMessageBox::Ok;
}

void falhaPadrao(const std::exception& e) {
    QMessageBox caixa(QMessageBox::Critical, titulo(), QString::fromUtf8(e.what()), QMessageBox::Ok);
    caixa.exec();
}

} // namespace

// The pictures live in this library's resource file: a static library's resources are registered
// only when asked for by name.
static void carregaFiguras() {
    Q_INIT_RESOURCE(navegador);
}

Navegador::Navegador(QWidget* parent) : QWidget(parent), confirma_(perguntaPadrao), falha_(falhaPadrao) {
    carregaFiguras();
    auto* linha = new QHBoxLayout(this);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    for (int i = 0; i < kBotoes; ++i) {
        auto* b = new QToolButton(this);
        const Botao qual = static_cast<Botao>(i);
        b->setIcon(QIcon(QStringLiteral(":/navegador/%1.svg").arg(QLatin1String(kAparencias[i].figura))));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(QString::fromUtf8(kAparencias[i].dica));
        b->setAccessibleName(b->toolTip());
        // A toolbar: the focus stays in the grid while the clerk clicks.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumWidth(kAltura - 2);
        b->setFixedHeight(kAltura);
        b->setEnabled(false);
        connect(b, &QToolButton::clicked, this, [this, qual] { aperta(qual); });
        linha->addWidget(b);
        botoes_[static_cast<size_t>(i)] = b;
    }
    setFixedHeight(kAltura);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

Navegador::~Navegador() {
    setDataset(nullptr);
}

QAbstractButton* Navegador::botao(Botao b) const {
    return botoes_[static_cast<size_t>(b)];
}

void Navegador::setConfirma(std::function<bool(const QString&)> confirma) {
    confirma_ = confirma ? std::move(confirma) : perguntaPadrao;
}

void Navegador::setFalha(std::function<void(const std::exception&)> falha) {
    falha_ = falha ? std::move(falha) : falhaPadrao;
}

void Navegador::setDataset(Dataset* ds) {
    if (ds == ds_) return;
    if (ds_) ds_->unsubscribe(inscricao_);
    ds_ = ds;
    inscricao_ = 0;
    if (ds_) inscricao_ = ds_->subscribe([this](const DatasetNotice& aviso) { escuta(aviso); });
    atualizaBotoes();
}

void Navegador::escuta(const DatasetNotice& aviso) {
    // Typing into a field moves nothing and changes no state: the buttons stay as they are, and a
    // row filled field by field costs no look at the order.
    if (aviso.kind == DatasetEvent::FieldChanged) return;
    atualizaBotoes();
}

// The rules of each button after the table's state and the current row's place in its order. The
// place is asked of the order itself (one step each way from the current row, a few index blocks
// however large the table) rather than taken from the end flags, which only a walk keeps exact.
void Navegador::atualizaBotoes() {
    std::array<bool, kBotoes> liga{};
    if (ds_ && ds_->active()) {
        const DatasetState estado = ds_->state();
        const bool alterando = estado == DatasetState::Edit || estado == DatasetState::Insert;
        const bool mutavel = !ds_->readOnly();
        bool antes = false;
        bool depois = false;
        bool temLinhas = false;
        if (estado == DatasetState::Insert) {
            // The new row sits among the others; any move leaves it (and drops or writes it).
            antes = depois = temLinhas = true;
        } else if (const uint32_t atual = ds_->recNo(); atual != 0) {
            temLinhas = true;
            try {
                antes = !ds_->recNosBefore(atual, 1).empty();
                depois = !ds_->recNosAfter(atual, 1).empty();
            } catch (const std::exception&) {
                // An unreadable order: let the clerk try, the move itself reports the fault.
                antes = depois = true;
            }
        }
        auto marca = [&liga](Botao b, bool on) { liga[static_cast<size_t>(b)] = on; };
        marca(Botao::Primeiro, antes);
        marca(Botao::Anterior, antes);
        marca(Botao::Proximo, depois);
        marca(Botao::Ultimo, depois);
        marca(Botao::Inserir, mutavel);
        marca(Botao::Apagar, mutavel && temLinhas);
        marca(Botao::Editar, mutavel && estado == DatasetState::Browse);
        marca(Botao::Salvar, alterando);
        marca(Botao::Cancelar, alterando);
        marca(Botao::Atualizar, mutavel);
    }
    for (size_t i = 0; i < botoes_.size(); ++i)
        botoes_[i]->setEnabled(liga[i]);
}

void Navegador::aperta(Botao b) {
    if (!ds_) return;
    try {
        emit antesDeAgir(b);
        age(b);
        emit agiu(b);
    } catch (const std::exception& e) {
        falha_(e);
    }
    // A failed action may have left the table as it was without a notice.
    atualizaBotoes();
}

void Navegador::age(Botao b) {
    Dataset& ds = *ds_;
    switch (b) {
    case Botao::Primeiro:
        ds.first();
        break;
    case Botao::Anterior:
        ds.prior();
        break;
    case Botao::Proximo:
        ds.next();
        break;
    case Botao::Ultimo:
        ds.last();
        break;
    case Botao::Inserir:
        ds.insert();
        break;
    case Botao::Apagar:
        if (confirma_(QStringLiteral("Delete record?"))) ds.deleteRecord();
        break;
    case Botao::Editar:
        ds.edit();
        break;
    case Botao::Salvar:
        ds.post();
        break;
    case Botao::Cancelar:
        ds.cancel();
        break;
    case Botao::Atualizar:
        ds.refresh();
        break;
    }
}
