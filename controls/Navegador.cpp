#include "controls/Navegador.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QToolButton>

using Estado = Navegavel::Estado;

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
    setTabela(nullptr);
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

void Navegador::setTabela(std::unique_ptr<Navegavel> tabela) {
    if (tabela_) tabela_->esquece(inscricao_);
    tabela_ = std::move(tabela);
    inscricao_ = 0;
    if (tabela_) inscricao_ = tabela_->escuta([this] { atualizaBotoes(); });
    atualizaBotoes();
}

// The rules of each button after the table's state and the current row's place in its order. The
// place is asked of the order itself (one step each way from the current row, a few index blocks
// however large the table) rather than taken from the end flags, which only a walk keeps exact.
void Navegador::atualizaBotoes() {
    std::array<bool, kBotoes> liga{};
    if (tabela_ && tabela_->estado() != Estado::Fechada) {
        const Estado estado = tabela_->estado();
        const bool alterando = estado == Estado::Editando || estado == Estado::Inserindo;
        const bool mutavel = !tabela_->somenteLeitura();
        bool antes = false;
        bool depois = false;
        bool temLinhas = false;
        if (estado == Estado::Inserindo) {
            // The new row sits among the others; any move leaves it (and drops or writes it).
            antes = depois = temLinhas = true;
        } else if (tabela_->linhaAtual() != 0) {
            temLinhas = true;
            try {
                antes = tabela_->temAntes();
                depois = tabela_->temDepois();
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
        marca(Botao::Editar, mutavel && estado == Estado::Navegando);
        marca(Botao::Salvar, alterando);
        marca(Botao::Cancelar, alterando);
        marca(Botao::Atualizar, mutavel);
    }
    for (size_t i = 0; i < botoes_.size(); ++i)
        botoes_[i]->setEnabled(liga[i]);
}

void Navegador::aperta(Botao b) {
    if (!tabela_) return;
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
    Navegavel& t = *tabela_;
    switch (b) {
    case Botao::Primeiro:
        t.primeira();
        break;
    case Botao::Anterior:
        t.anterior();
        break;
    case Botao::Proximo:
        t.proxima();
        break;
    case Botao::Ultimo:
        t.ultima();
        break;
    case Botao::Inserir:
        t.insere();
        break;
    case Botao::Apagar:
        if (confirma_(QStringLiteral("Delete record?"))) t.apaga();
        break;
    case Botao::Editar:
        t.edita();
        break;
    case Botao::Salvar:
        t.grava();
        break;
    case Botao::Cancelar:
        t.cancela();
        break;
    case Botao::Atualizar:
        t.atualiza();
        break;
    }
}
