/*
 * Shows which returned cheques are still open, in a window that settles them and as marks, count
 * and sum on the register's page. The two halves share no list: each reads the returns through the
 * register's Dataset into its own. Settling one in the window writes it, reloads the window and
 * emits resolvida, on which the page's half reads the returns again. That half also follows the
 * register's notices. Grid rows and returns are matched by the digits DigitosDaBanda takes from
 * their bands.
 */
#include "app/PaginaDevolvidos.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/DialogoDevolucao.h"
#include "app/Falhas.h"
#include "app/GradeDados.h"
#include "app/ModeloTabela.h"
#include "cadastro/Agenda.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/ChequeRecusado.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/MotivosDeDevolucao.h"
#include "cadastro/Tables.h"

namespace {

using namespace morvane::cadastro;

QString Texto(const std::string& t) {
    return QString::fromStdString(t);
}

// An invalid QDate has 0 for year, month and day and gives a date whose ok() is false.
std::chrono::year_month_day Dia(const QDate& d) {
    return std::chrono::year(d.year()) / std::chrono::month(unsigned(d.month())) /
           std::chrono::day(unsigned(d.day()));
}

} // namespace

PaginaDevolvidos::PaginaDevolvidos(morvane::data::Dataset& tbCheques, QWidget* parent)
    : QDialog(parent), tbCheques_(tbCheques) {
    setWindowTitle(QStringLiteral("Cheques devolvidos em aberto"));
    auto* coluna = new QVBoxLayout(this);
    // The six headings follow the order of celulas in Atualizar; a new column has to be added in
    // both places and to the count here.
    tabela = new QTableWidget(0, 6, this);
    tabela->setObjectName(QStringLiteral("tabelaDevolvidos"));
    tabela->setHorizontalHeaderLabels({QStringLiteral("Banda"), QStringLiteral("Voltou em"),
                                       QStringLiteral("Motivo"), QStringLiteral("Depósito"),
                                       QStringLiteral("Valor"), QStringLiteral("Observação")});
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->horizontalHeader()->setStretchLastSection(true);
    coluna->addWidget(tabela);
    auto* linha = new QHBoxLayout;
    btRedepositado = new QPushButton(QStringLiteral("Depositado de &novo em"), this);
    edRedeposito = new QDateEdit(QDate::currentDate(), this);
    edRedeposito->setCalendarPopup(true);
    edRedeposito->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    btPago = new QPushButton(QStringLiteral("&Pago"), this);
    btRetirado = new QPushButton(QStringLiteral("&Retirado pelo emitente"), this);
    auto* btFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{btRedepositado, edRedeposito, btPago, btRetirado})
        linha->addWidget(w);
    linha->addStretch();
    linha->addWidget(btFechar);
    coluna->addLayout(linha);
    // Resolver takes a char because the header does not declare Situacao; it casts the value back.
    connect(btRedepositado, &QPushButton::clicked, this, [this] { Resolver(char(Situacao::Redepositada)); });
    connect(btPago, &QPushButton::clicked, this, [this] { Resolver(char(Situacao::Paga)); });
    connect(btRetirado, &QPushButton::clicked, this, [this] { Resolver(char(Situacao::Retirada)); });
    connect(btFechar, &QPushButton::clicked, this, &QDialog::close);
    resize(860, 360);
    Atualizar();
}

// Fills the table and linhas_ side by side: row i of the table is the return numbered linhas_[i],
// which Resolver relies on. Settled returns are skipped in both, so with returns 3, 5 and 8, of
// which 5 is settled, linhas_ is {3, 8} and row 1 means 8. Sorting or removing table rows alone
// would settle the wrong return.
void PaginaDevolvidos::Atualizar() {
    const auto devolucoes = DevolucoesParaLer(tbCheques_);
    linhas_.clear();
    tabela->setRowCount(0);
    for (const Devolucao& d : TodasAsDevolucoes(*devolucoes)) {
        if (!d.aberta()) continue;
        const int i = tabela->rowCount();
        tabela->insertRow(i);
        // Null when the code is not found; the cell then shows the code alone.
        const MotivoDeDevolucao* m = AchaMotivo(d.motivo);
        const QStringList celulas{Texto(d.cmc7),
                                  d.devolucao ? Texto(DataBrasileira(*d.devolucao)) : QString(),
                                  Texto(d.motivo + (m ? " - " + m->descricao : std::string())),
                                  d.deposito ? Texto(DataBrasileira(*d.deposito)) : QString(),
                                  Texto(EmReais(d.centavos)),
                                  Texto(d.obs)};
        for (int c = 0; c < celulas.size(); ++c)
            tabela->setItem(i, c, new QTableWidgetItem(celulas[c]));
        linhas_.push_back(d.linha);
    }
    tabela->resizeColumnsToContents();
    // This also makes the row current, so the buttons work at once. After settling, the choice
    // goes back to the first row.
    if (!linhas_.empty()) tabela->selectRow(0);
}

// Does nothing on an empty table, where currentRow() is -1. Only a redeposit takes its day from
// edRedeposito; the other two are dated today. A ChequeRecusado becomes a message here, while
// other exceptions go on to Protegido.
void PaginaDevolvidos::Resolver(char situacao) {
    const int i = tabela->currentRow();
    if (i < 0 || i >= int(linhas_.size())) return;
    morvane::Protegido([&] {
        try {
            const auto devolucoes = DevolucoesParaGravar(tbCheques_);
            ResolveDevolucao(
                tbCheques_, *devolucoes, linhas_[size_t(i)], Situacao(situacao),
                Dia(situacao == char(Situacao::Redepositada) ? edRedeposito->date() : QDate::currentDate()));
        } catch (const ChequeRecusado& e) {
            morvane::Mensagens().mensagem(morvane::MensagemDe(e));
        }
    });
    // Reached after a refusal too, so the window and the page show what is recorded and not what
    // was clicked.
    Atualizar();
    emit resolvida();
}

// Sets the controls in a row from x: with x = 100 they start at 100, 216 and 306. The panel owns
// this object, so the register must still exist when the panel is destroyed.
DevolucoesNaPagina::DevolucoesNaPagina(morvane::data::Dataset& tbCheques, GradeDados& grade, QFrame* painel,
                                       int x)
    : QObject(painel), tbCheques_(tbCheques), grade_(grade) {
    // Every letter of "Devolver" is already another control's Alt key on this page: its own is Alt+Q,
    // said in its tip.
    btDevolver = new QPushButton(QStringLiteral("Devolver"), painel);
    btDevolver->setObjectName(QStringLiteral("btDevolver"));
    btDevolver->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Q));
    btDevolver->setToolTip(
        QStringLiteral("O cheque da linha atual voltou do banco: dia, motivo e observação (Alt+Q)"));
    btDevolver->setGeometry(x, 6, 112, 30);
    btDevolvidos = new QPushButton(QStringLiteral("Devolvido&s"), painel);
    btDevolvidos->setObjectName(QStringLiteral("btDevolvidos"));
    btDevolvidos->setGeometry(x + 116, 6, 84, 30);
    lblDevolvidos = new QLabel(painel);
    lblDevolvidos->setObjectName(QStringLiteral("lblDevolvidosEmAberto"));
    lblDevolvidos->setGeometry(x + 206, 6, 260, 30);
    lblDevolvidos->setStyleSheet(QStringLiteral("color: #c00000"));
    // The marker below takes a row's texts by field position, so the band's place is looked up
    // once. Without a CMC7 field it is 0.
    const int coluna = [&] {
        for (int i = 0; i < tbCheques.fieldCount(); ++i)
            if (tbCheques.field(i).fieldName() == cheques::CMC7) return i;
        return 0;
    }();
    // Reads abertos_ as it stands when the model asks. Testing for empty first spares extracting
    // digits while nothing is open.
    grade.modelo()->marcarLinhas([this, coluna](const QStringList& textos) {
        return !abertos_.empty() && abertos_.contains(DigitosDaBanda(textos.value(coluna).toStdString()));
    });
    connect(btDevolver, &QPushButton::clicked, this, [this] {
        morvane::Protegido([this] {
            if (DevolverLinhaAtual(tbCheques_, grade_.window())) Atualizar();
        });
    });
    // The window is not modal: show() returns at once, a click makes a new window, and it deletes
    // itself on closing.
    connect(btDevolvidos, &QPushButton::clicked, this, [this] {
        auto* janela = new PaginaDevolvidos(tbCheques_, grade_.window());
        janela->setAttribute(Qt::WA_DeleteOnClose);
        connect(janela, &PaginaDevolvidos::resolvida, this, [this] { Atualizar(); });
        janela->show();
    });
    // Another copy's returns are seen when the register changes (its recordings, the navigator's
    // refresh): the returns' file is then looked at (its size and time), and read only when it changed.
    inscricao_ = tbCheques.subscribe([this](const morvane::data::DatasetNotice& aviso) {
        if (aviso.kind != morvane::data::DatasetEvent::DataChanged &&
            aviso.kind != morvane::data::DatasetEvent::Opened)
            return;
        // visto_ is empty until a first reading and a stamp never is, so a register closed at the
        // start is read on its first opening.
        if (Carimbo() != visto_) Atualizar();
    });
    Atualizar();
}

// The callback holds this object's pointer; left subscribed, it would be called after the object
// is gone.
DevolucoesNaPagina::~DevolucoesNaPagina() {
    tbCheques_.unsubscribe(inscricao_);
}

// Path and table name are joined with nothing between them, so filePath() has to end in a
// separator. A missing file counts as size 0.
QString DevolucoesNaPagina::Carimbo() const {
    const QFileInfo f(QString::fromStdString(tbCheques_.filePath()) +
                      QString::fromLatin1(devolucoes::kTableName));
    return QStringLiteral("%1 %2").arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
}

// Builds the set and the sum in locals and puts them in place after the reading, so a failure
// leaves marks, count and sum agreeing with one another. On a closed register the locals stay
// empty, which clears the marks and the label.
void DevolucoesNaPagina::Atualizar() {
    std::set<std::string> abertos;
    int64_t centavos = 0;
    // The returns of this register's folder only: a closed one (its folder not set yet) has none.
    if (tbCheques_.active()) {
        try {
            // Taken before the reading: a write that falls in between leaves an older stamp here,
            // and the next notice reads again.
            visto_ = Carimbo();
            const auto devolucoes = DevolucoesParaLer(tbCheques_);
            // insert().second is false for a band already in the set, so a cheque with two open
            // returns counts once, with the first one's amount: 15000 centavos twice gives 1 and
            // 15000, not 2 and 30000.
            for (const Devolucao& d : TodasAsDevolucoes(*devolucoes))
                if (d.aberta() && abertos.insert(DigitosDaBanda(d.cmc7)).second) centavos += d.centavos;
        } catch (const std::exception&) {
            return; // a folder that does not answer: the marks stay as they were
        }
    }
    abertos_ = std::move(abertos);
    lblDevolvidos->setText(abertos_.empty() ? QString()
                                            : QStringLiteral("%1 %2 em aberto, %3")
                                                  .arg(abertos_.size())
                                                  .arg(abertos_.size() == 1 ? QStringLiteral("devolvido")
                                                                            : QStringLiteral("devolvidos"))
                                                  .arg(Texto(EmReais(centavos))));
    // Comes last because the marker reads abertos_, which by now holds the new set.
    grade_.modelo()->marcasMudaram();
}
