#include "app/AgendaDepositos.h"

#include "app/VigiaDaPasta.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "app/Aparencia.h"
#include "app/ExportacaoPlanilha.h"
#include "app/Falhas.h"
#include "app/ImpressaoDoBordero.h"
#include "cadastro/BandaImpressa.h"
#include "cadastro/Bordero.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/DevolucoesNaAgenda.h"
#include "cadastro/NomesDosBancos.h"
#include "cadastro/Tables.h"
#include "controls/DataEdit.h"
#include "lib/Biblioteca.h"

namespace {

using namespace std::chrono;
using morvane::cadastro::EmReais;

// A change by another copy of the program shows within a second: a look at the file's change notices
// and times, no read, twice or thrice a second.
constexpr int IntervaloDaVigia = 300;
// Up to this many days every day of the period has its bar, so a day without cheques shows as one.
constexpr qint64 DiasComBarra = 62;

// An invalid QDate has year, month and day zero and gives a date that is not ok(), so the period
// is checked before Atualizar or ExportarPeriodo convert it.
year_month_day Dia(const QDate& d) {
    return year(d.year()) / month(unsigned(d.month())) / day(unsigned(d.day()));
}
QDate Data(year_month_day d) {
    return QDate(int(d.year()), int(unsigned(d.month())), int(unsigned(d.day())));
}

QString Reais(int64_t centavos) {
    return QString::fromStdString(EmReais(centavos));
}

QString Cheques(int64_t n) {
    return n == 1 ? QStringLiteral("1 cheque")
                  : QStringLiteral("%1 cheques").arg(QString::fromStdString(morvane::ComMilhares(n)));
}

QString Dma(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// The amounts axis in whole reais: a step of 1, 2 or 5 times a power of ten, never below one real,
// about five steps from a multiple of the step at or below the least amount to one at or above
// the greatest.
struct Escala {
    double minimo, maximo;
    int passos;
};
// From 0 to 1234 the raw step is 246.8 and its power of ten 100; 100 and 200 are too small, so the
// step is 500 and the axis runs from 0 to 1500 in 3 steps. A negative least amount works too: -120
// to 1000 gives -500 to 1000, because floor rounds away from zero there.
Escala EscalaEmReais(double menor, double maior) {
    constexpr int Passos = 5;
    const double bruto = (maior - menor) / Passos;
    double passo = 1;
    if (bruto > 1) {
        const double potencia = std::pow(10.0, std::floor(std::log10(bruto)));
        // This holds when even 5 times the power is too small: a raw step of 700 has the power
        // 100, passes 500 and takes 1000.
        passo = potencia * 10;
        for (double m : {1.0, 2.0, 5.0})
            if (potencia * m >= bruto) {
                passo = potencia * m;
                break;
            }
    }
    const double minimo = std::floor(menor / passo) * passo;
    double maximo = std::ceil(maior / passo) * passo;
    // Without bars, or with only zeros, both ends come out as 0; one step is added so that the
    // axis has a length (0 to 1) and the count of steps is not zero.
    if (maximo <= minimo) maximo = minimo + passo;
    return {minimo, maximo, int(std::lround((maximo - minimo) / passo))};
}

} // namespace

AgendaDepositos::AgendaDepositos(morvane::data::Dataset& tbCheques, QWidget* parent)
    : QWidget(parent, Qt::Window), tbCheques_(tbCheques) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("fAgenda"));
    setWindowTitle(QStringLiteral("Agenda de depósitos"));
    setFont(morvane::Fonte(11));
    resize(900, 480);

    btHoje = new QPushButton(QStringLiteral("&Hoje"), this);
    btSeteDias = new QPushButton(QStringLiteral("Próximos &7 dias"), this);
    btTrintaDias = new QPushButton(QStringLiteral("Próximos &30 dias"), this);
    btEsteMes = new QPushButton(QStringLiteral("Este &mês"), this);
    const struct {
        QPushButton* botao;
        Periodo periodo;
    } escolhas[] = {{btHoje, Periodo::Hoje},
                    {btSeteDias, Periodo::Proximos7Dias},
                    {btTrintaDias, Periodo::Proximos30Dias},
                    {btEsteMes, Periodo::EsteMes}};
    auto* topo = new QHBoxLayout;
    for (const auto& e : escolhas) {
        e.botao->setCheckable(true);
        e.botao->setAutoDefault(false);
        topo->addWidget(e.botao);
        connect(e.botao, &QPushButton::clicked, this, [this, p = e.periodo] { EscolherPeriodo(p); });
    }
    topo->addSpacing(12);
    const auto campoDeData = [this, topo](const QString& rotulo, const char* nome) {
        // The validation page's date field: typed with or without the slashes, or picked on its
        // calendar.
        auto* campo = new morvane::DataEdit(this);
        campo->setObjectName(QLatin1String(nome));
        campo->setFixedWidth(campo->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) +
                             campo->sizeHint().height() + 8);
        auto* r = new QLabel(rotulo, this);
        r->setBuddy(campo);
        topo->addWidget(r);
        topo->addWidget(campo);
        // A whole date shows its period at once; a field left or confirmed with Enter also tells
        // what is wrong with it.
        connect(campo, &QLineEdit::textChanged, this, [this] { DataDigitada(false); });
        connect(campo, &QLineEdit::returnPressed, this, [this] { DataDigitada(true); });
        connect(campo->Foco(), &morvane::FocusNotice::left, this, [this] { DataDigitada(true); });
        return campo;
    };
    edDe = campoDeData(QStringLiteral("&De:"), "edDe");
    edAte = campoDeData(QStringLiteral("&Até:"), "edAte");
    topo->addStretch();

    auto* chart = new QChart;
    chart->legend()->hide();
    // Amounts as the clerk writes them: thousands separated by points.
    chart->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    chart->setLocalizeNumbers(true);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    grafico = new QChartView(chart, this);
    grafico->setObjectName(QStringLiteral("grafico"));
    grafico->setRenderHint(QPainter::Antialiasing);
    grafico->setMinimumWidth(360);

    tabela = new QTableWidget(0, 4, this);
    tabela->setObjectName(QStringLiteral("tabela"));
    tabela->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Cheques"),
                                       QStringLiteral("Total"), QStringLiteral("Devolvidos")});
    tabela->verticalHeader()->hide();
    tabela->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tabela->verticalHeader()->setDefaultSectionSize(20);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setColumnWidth(0, 84);
    tabela->setColumnWidth(1, 60);
    tabela->horizontalHeader()->setStretchLastSection(true);
    tabela->setMinimumWidth(250);
    const auto escolherLinha = [this](int linha) {
        if (linha < 0 || linha >= int(agenda_.dias.size())) return;
        morvane::Protegido([&] { EscolherDia(Data(agenda_.dias[size_t(linha)].dia)); });
    };
    connect(tabela, &QTableWidget::cellClicked, this,
            [escolherLinha](int linha, int) { escolherLinha(linha); });
    connect(tabela, &QTableWidget::cellActivated, this,
            [escolherLinha](int linha, int) { escolherLinha(linha); });
    // The arrows too: the line below the chart tells the row the clerk is on.
    connect(tabela, &QTableWidget::currentCellChanged, this, [this](int linha) {
        if (montandoTabela_ || linha < 0 || linha >= int(agenda_.dias.size())) return;
        Escolher(Data(agenda_.dias[size_t(linha)].dia));
    });

    auto* meio = new QSplitter(Qt::Horizontal, this);
    meio->addWidget(grafico);
    meio->addWidget(tabela);
    meio->setStretchFactor(0, 1);
    meio->setStretchFactor(1, 0);
    meio->setSizes({540, 340}); // room for the returns' column
    meio->setChildrenCollapsible(false);

    lblPeriodo = new QLabel(this);
    lblPeriodo->setObjectName(QStringLiteral("lblPeriodo"));
    lblPeriodo->setFont(morvane::Fonte(12, true));
    lblSemData = new QLabel(this);
    lblSemData->setObjectName(QStringLiteral("lblSemData"));
    lblDica = new QLabel(this);
    lblDica->setObjectName(QStringLiteral("lblDica"));
    morvane::Pintar(lblDica, QPalette::WindowText, morvane::Marinho);
    btExportar = new QPushButton(morvane::Figura("excel"), QStringLiteral("E&xportar período"), this);
    btExportar->setObjectName(QStringLiteral("btExportar"));
    btExportar->setAutoDefault(false);
    connect(btExportar, &QPushButton::clicked, this, [this] { ExportarPeriodo(); });
    btBordero = new QPushButton(QStringLiteral("&Imprimir borderô"), this);
    btBordero->setObjectName(QStringLiteral("btBordero"));
    btBordero->setAutoDefault(false);
    btBordero->setToolTip(QStringLiteral("Os cheques do dia escolhido, por banco, para levar ao banco"));
    connect(btBordero, &QPushButton::clicked, this, [this] {
        morvane::Protegido([&] { morvane::MostrarBordero(this, tbCheques_, DiaMostrado()); });
    });
    btFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btFechar->setAutoDefault(false);
    connect(btFechar, &QPushButton::clicked, this, &QWidget::close);
    auto* rodape = new QHBoxLayout;
    auto* somas = new QVBoxLayout;
    somas->addWidget(lblPeriodo);
    somas->addWidget(lblSemData);
    rodape->addLayout(somas);
    rodape->addStretch();
    rodape->addWidget(lblDica);
    rodape->addSpacing(12);
    rodape->addWidget(btExportar, 0, Qt::AlignBottom);
    rodape->addWidget(btBordero, 0, Qt::AlignBottom);
    rodape->addWidget(btFechar, 0, Qt::AlignBottom);

    auto* janela = new QVBoxLayout(this);
    janela->addLayout(topo);
    janela->addWidget(meio, 1);
    janela->addLayout(rodape);

    // Our own writes (recording a cheque, the register page) are told at once; other programs' by
    // the file, which the watch looks at.
    inscricao_ = tbCheques_.subscribe([this](const morvane::data::DatasetNotice& aviso) {
        using morvane::data::DatasetEvent;
        // The order a chosen day puts the register in changes no amount; on a share reading the
        // period again for it would cost every row of the period.
        if (mudandoOrdem_ && aviso.kind == DatasetEvent::DataChanged) return;
        if (aviso.kind == DatasetEvent::DataChanged || aviso.kind == DatasetEvent::Opened ||
            aviso.kind == DatasetEvent::Closed)
            AtualizarLogo();
    });
    vigia_ = new QTimer(this);
    vigia_->setInterval(IntervaloDaVigia);
    connect(vigia_, &QTimer::timeout, this, &AgendaDepositos::Vigiar);
    vigia_->start();

    EscolherPeriodo(Periodo::Proximos30Dias);
}

AgendaDepositos::~AgendaDepositos() {
    // The subscribed callback holds this window's pointer, so it must be withdrawn before the
    // window is gone.
    tbCheques_.unsubscribe(inscricao_);
}

// Both ends count: on 10 March "7 dias" gives 10 to 17 March, eight days with today, and "30 dias"
// gives thirty-one.
void AgendaDepositos::EscolherPeriodo(Periodo periodo) {
    const QDate hoje = QDate::currentDate();
    QDate de = hoje, ate = hoje;
    QPushButton* botao = btHoje;
    switch (periodo) {
    case Periodo::Hoje:
        break;
    case Periodo::Proximos7Dias:
        ate = hoje.addDays(7);
        botao = btSeteDias;
        break;
    case Periodo::Proximos30Dias:
        ate = hoje.addDays(30);
        botao = btTrintaDias;
        break;
    case Periodo::EsteMes:
        de = QDate(hoje.year(), hoje.month(), 1);
        // The last day is found by going to the first of the next month and one day back, so month
        // lengths and leap years need no table: 1 February 2024 leads to 1 March and then to 29
        // February.
        ate = de.addMonths(1).addDays(-1);
        botao = btEsteMes;
        break;
    }
    DefinirPeriodo(de, ate);
    // The mark must follow DefinirPeriodo, which releases all four buttons.
    MarcarEscolha(botao);
}

void AgendaDepositos::DefinirPeriodo(const QDate& de, const QDate& ate) {
    // Setting a field's date fires its textChanged. With the flag up DataDigitada ignores it, so
    // the half-changed pair (new De, old Ate) asks for nothing, and the one reading at the end
    // covers both.
    mudandoPeriodo_ = true;
    edDe->setDate(de);
    edAte->setDate(ate);
    mudandoPeriodo_ = false;
    MarcarEscolha(nullptr);
    Atualizar();
}

void AgendaDepositos::DataDigitada(bool saiu) {
    if (mudandoPeriodo_) return;
    // A date still being typed keeps the period shown until it is whole or the field is left; a
    // field passed through unchanged keeps the quick choice.
    if (!saiu && (!De().isValid() || !Ate().isValid())) return;
    // An unsound period goes on even when unchanged, so leaving a bad field again states its
    // problem again. Two invalid dates compare equal, hence the check of the problem beside the
    // dates.
    if (De() == deLido_ && Ate() == ateLido_ && ProblemaDoPeriodo().isEmpty()) return;
    MarcarEscolha(nullptr);
    AtualizarLogo();
}

// One problem is told at a time, De before Ate, and the order of the dates is compared only once
// both are valid. Equal dates are sound and make a period of one day.
QString AgendaDepositos::ProblemaDoPeriodo() const {
    const QDate de = De(), ate = Ate();
    if (!de.isValid()) return QStringLiteral("Digite em De uma data válida (dia/mês/ano).");
    if (!ate.isValid()) return QStringLiteral("Digite em Até uma data válida (dia/mês/ano).");
    if (de > ate)
        return QStringLiteral("De (%1) é depois de Até (%2): nenhum dia no período.").arg(Dma(de), Dma(ate));
    return {};
}

QDate AgendaDepositos::De() const {
    return edDe->date();
}
QDate AgendaDepositos::Ate() const {
    return edAte->date();
}

void AgendaDepositos::MarcarEscolha(QPushButton* escolhido) {
    // setChecked does not emit clicked, so marking a button does not start EscolherPeriodo again.
    // With a null pointer no button matches and all are released.
    for (QPushButton* b : {btHoje, btSeteDias, btTrintaDias, btEsteMes})
        b->setChecked(b == escolhido);
}

bool AgendaDepositos::EscolherDia(const QDate& dia) {
    if (!tbCheques_.active()) return false;
    const uint32_t primeiro = morvane::cadastro::PrimeiroChequeDoDia(tbCheques_, Dia(dia));
    if (primeiro == 0) return false;
    if (!tbCheques_.ordersBy(morvane::cadastro::ordens::DEPOSITO)) {
        const QScopedValueRollback ordem(mudandoOrdem_, true);
        tbCheques_.setIndexName(morvane::cadastro::ordens::DEPOSITO);
    }
    return tbCheques_.moveToRecNo(primeiro);
}

// Several requests before the event loop runs again become one reading: the first sets the flag
// and queues the call, the others return at once. With this window as the timer's context, a call
// still queued when the window is destroyed is dropped.
void AgendaDepositos::AtualizarLogo() {
    if (atualizacaoPendente_) return;
    atualizacaoPendente_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct Atualizar may have run since the call was queued; it clears the flag, and the
        // queued call then has nothing to do.
        if (atualizacaoPendente_) Atualizar();
    });
}

void AgendaDepositos::Vigiar() {
    try {
        if (vigiaDaPasta_) {
            const auto visto = vigiaDaPasta_->atributosDe(tbCheques_.fileName());
            const bool mudou =
                tbCheques_.active() != abertoVisto_ ||
                (visto && tbCheques_.watcher().changedSince(visto_, visto->carimbo, visto->quando));
            if (mudou && vigiaDaPasta_->respondeAgora()) Atualizar();
        } else if (tbCheques_.active() != abertoVisto_ || tbCheques_.watcher().changedSince(visto_)) {
            Atualizar();
        }
    } catch (const std::exception&) {
        // The next look tries again; the schedule shown stays.
    }
}

void AgendaDepositos::Atualizar() {
    atualizacaoPendente_ = false;
    abertoVisto_ = tbCheques_.active();
    deLido_ = De();
    ateLido_ = Ate();
    AtualizarBotaoExportar();
    const auto nadaAMostrar = [this](const QString& motivo) {
        agenda_ = {};
        lblPeriodo->setText(motivo);
        lblSemData->clear();
        MostrarGrafico();
        MostrarTabela();
        MostrarDetalhe();
    };
    if (const QString problema = ProblemaDoPeriodo(); !problema.isEmpty()) {
        visto_ = tbCheques_.watcher().changeStamp();
        nadaAMostrar(problema);
        return;
    }
    try {
        // The stamp before the reading: a change made during it is seen at the next look.
        visto_ = tbCheques_.watcher().changeStamp();
        agenda_ = morvane::cadastro::AgendaDeDepositos(tbCheques_, Dia(De()), Dia(Ate()));
        // What came back is told apart, and what is still open is not to be deposited.
        const auto devolucoes = tbCheques_.active() ? morvane::cadastro::DevolucoesParaLer(tbCheques_)
                                                    : morvane::cadastro::makeDevolucoesTable();
        const std::vector<morvane::cadastro::Devolucao> todas =
            morvane::cadastro::TodasAsDevolucoes(*devolucoes);
        morvane::cadastro::AplicaDevolucoes(agenda_, todas);
        abertos_.clear();
        for (const auto& d : todas)
            if (d.aberta()) abertos_.insert(morvane::cadastro::DigitosDaBanda(d.cmc7));
    } catch (const std::exception& e) {
        nadaAMostrar(QStringLiteral("Agenda não lida: %1").arg(morvane::MensagemDe(e)));
        return;
    }
    // A closed register holds no cheque to count: no day of it is told, not even "nenhum cheque".
    if (!abertoVisto_) {
        nadaAMostrar(QStringLiteral("O cadastro de cheques está fechado (Gravar os Cheques ? NÃO)."));
        return;
    }
    lblPeriodo->setText(
        QStringLiteral("Período: %1, %2").arg(Cheques(agenda_.cheques), Reais(agenda_.centavos)));
    lblSemData->setText(agenda_.semDataCheques == 0
                            ? QStringLiteral("Sem data: nenhum cheque")
                            : QStringLiteral("Sem data: %1, %2")
                                  .arg(Cheques(agenda_.semDataCheques), Reais(agenda_.semDataCentavos)));
    MostrarGrafico();
    MostrarTabela();
    MostrarDetalhe();
}

void AgendaDepositos::AtualizarBotaoExportar() {
    const bool aberto = tbCheques_.active();
    const QString problema = ProblemaDoPeriodo();
    btExportar->setEnabled(aberto && problema.isEmpty());
    // A period that shows no day (De after Até, a field without a date) has no day to print: the day
    // chosen before is no longer on the screen.
    btBordero->setEnabled(aberto && problema.isEmpty());
    btExportar->setToolTip(!aberto ? QStringLiteral("O cadastro de cheques está fechado (Gravar os Cheques ? "
                                                    "NÃO): não há cheques a exportar.")
                                   : problema);
}

void AgendaDepositos::MostrarGrafico() {
    QChart* chart = grafico->chart();
    chart->removeAllSeries(); // deletes them, and the bar set with them
    // The old set was deleted with its series, so the pointer is cleared until the new set is
    // made.
    barras_ = nullptr;
    for (QAbstractAxis* eixo : chart->axes()) {
        // removeAxis hands the axis back to the caller, who must delete it; without this, axes
        // would pile up with each reading.
        chart->removeAxis(eixo);
        delete eixo;
    }
    diasDoGrafico_.clear();
    diaDaBarra_.clear();
    const QDate de = De(), ate = Ate();
    // daysTo leaves out the first day, so "less than 62" admits 62 days: 1 July to 31 August is 61
    // days apart and gets a bar for each day, while up to 1 September only days with cheques get
    // one. An unsound period takes the other branch, where the emptied schedule gives no bars.
    if (ProblemaDoPeriodo().isEmpty() && de.daysTo(ate) < DiasComBarra) {
        size_t i = 0;
        for (QDate d = de; d <= ate; d = d.addDays(1)) {
            // Both lists are walked once side by side, which relies on agenda_.dias being in
            // ascending order of day. For a period from the 1st to the 4th with cheques on the 2nd
            // and 4th, diaDaBarra_ becomes -1, 0, -1, 1.
            while (i < agenda_.dias.size() && Data(agenda_.dias[i].dia) < d)
                ++i;
            diasDoGrafico_.push_back(d);
            diaDaBarra_.push_back(i < agenda_.dias.size() && Data(agenda_.dias[i].dia) == d ? int(i) : -1);
        }
    } else {
        for (size_t i = 0; i < agenda_.dias.size(); ++i) {
            diasDoGrafico_.push_back(Data(agenda_.dias[i].dia));
            diaDaBarra_.push_back(int(i));
        }
    }

    barras_ = new QBarSet(QStringLiteral("Total"));
    barras_->setColor(QColor(40, 110, 180));
    QStringList categorias;
    // Starting both at zero keeps the zero line within the axis, so the bars are drawn from a
    // visible base even when all amounts are large.
    double menor = 0, maior = 0;
    for (int k = 0; k < diasDoGrafico_.size(); ++k) {
        // Amounts become floating point only here, for drawing; the texts are made from the whole
        // centavos.
        const double reais =
            diaDaBarra_[k] < 0 ? 0.0 : double(agenda_.dias[size_t(diaDaBarra_[k])].centavos) / 100.0;
        *barras_ << reais;
        menor = std::min(menor, reais);
        maior = std::max(maior, reais);
        categorias << diasDoGrafico_[k].toString(QStringLiteral("dd/MM"));
    }
    auto* serie = new QBarSeries;
    serie->setBarWidth(0.8);
    serie->append(barras_);
    // The series and each axis must belong to the chart before attachAxis can join them, hence the
    // order of these calls.
    chart->addSeries(serie);
    QFont fonte = morvane::Fonte(10);
    QAbstractAxis* eixoX;
    if (categorias.size() <= 12) {
        auto* porDia = new QBarCategoryAxis;
        porDia->append(categorias);
        eixoX = porDia;
    } else {
        // Many bars leave no room for a date under each: a date every few bars, the bar's own date
        // on hover and in the table.
        auto* espacado = new QCategoryAxis;
        espacado->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // Bar k is centred on the value k, so half a unit at each end leaves room for the whole of
        // the first and last bars.
        espacado->setRange(-0.5, categorias.size() - 0.5);
        // This is the count divided by 8 and rounded up, which gives at most eight labels: 31 bars
        // make a step of 4 and labels at 0, 4 and so on to 28.
        const int passo = int((categorias.size() + 7) / 8);
        for (int k = 0; k < categorias.size(); k += passo)
            espacado->append(categorias[k], k);
        espacado->setGridLineVisible(false);
        eixoX = espacado;
    }
    eixoX->setLabelsFont(fonte);
    chart->addAxis(eixoX, Qt::AlignBottom);
    serie->attachAxis(eixoX);
    auto* eixoY = new QValueAxis;
    // Whole reais: the chart writes them with the locale's thousands separators.
    eixoY->setLabelFormat(QStringLiteral("R$ %.0f"));
    eixoY->setLabelsFont(fonte);
    const Escala escala = EscalaEmReais(menor, maior);
    eixoY->setRange(escala.minimo, escala.maximo);
    eixoY->setTickType(QValueAxis::TicksFixed);
    // Ticks include both ends, so there is one more than steps: 0 to 1500 by 500 has 3 steps and 4
    // ticks. Any other count would put labels off the round amounts.
    eixoY->setTickCount(escala.passos + 1);
    eixoY->setMinorTickCount(0);
    chart->addAxis(eixoY, Qt::AlignLeft);
    serie->attachAxis(eixoY);
    // The bar set is new at each reading, so its signals are connected anew; the former
    // connections went with the former set.
    connect(barras_, &QBarSet::hovered, this, &AgendaDepositos::BarraSobre);
    connect(barras_, &QBarSet::clicked, this, [this](int indice) {
        if (indice < 0 || indice >= diasDoGrafico_.size()) return;
        const QDate dia = diasDoGrafico_[indice];
        // The day is chosen before the register is moved, so a bar without cheques still gets its
        // detail line, though EscolherDia then finds nothing to move to.
        Escolher(dia);
        morvane::Protegido([&] { EscolherDia(dia); });
    });
}

QString AgendaDepositos::DicaDaBarra(int indice) const {
    if (indice < 0 || indice >= diasDoGrafico_.size()) return {};
    return DetalheDoDia(diasDoGrafico_[indice]);
}

QString AgendaDepositos::DetalheDoDia(const QDate& dia) const {
    QString detalhe = QStringLiteral("%1: nenhum cheque").arg(Dma(dia));
    for (const auto& d : agenda_.dias)
        if (Data(d.dia) == dia)
            detalhe = QStringLiteral("%1: %2, %3").arg(Dma(dia), Cheques(d.cheques), Reais(d.centavos));
    const auto voltaram = morvane::cadastro::DevolvidosDoDia(agenda_, Dia(dia));
    if (voltaram.cheques > 0)
        detalhe +=
            QStringLiteral("; devolvidos: %1, %2").arg(Cheques(voltaram.cheques), Reais(voltaram.centavos));
    return detalhe;
}

QString AgendaDepositos::BancosDoDia(const QDate& dia) const {
    // The day's cheques to deposit by bank, with the bank's short name: one day's rows, as its slip.
    const morvane::cadastro::Bordero b = morvane::cadastro::BorderoDoDia(tbCheques_, Dia(dia), &abertos_);
    QStringList bancos;
    for (const auto& banco : b.bancos)
        if (!banco.banco.empty())
            bancos << QStringLiteral("%1: %2").arg(
                QString::fromStdString(morvane::cadastro::BancoComNome(banco.banco)),
                Cheques(int64_t(banco.cheques.size())));
    return bancos.join(QStringLiteral("; "));
}

void AgendaDepositos::Escolher(const QDate& dia) {
    diaEscolhido_ = dia;
    // The table's row of that day becomes current too, or none when the day has no cheques.
    int linha = -1;
    for (int i = 0; i < int(agenda_.dias.size()); ++i)
        if (Data(agenda_.dias[size_t(i)].dia) == dia) linha = i;
    // The flag keeps currentCellChanged from calling back into this method. When the table itself
    // reported the move the row already matches, and nothing is set.
    if (linha != tabela->currentRow()) {
        montandoTabela_ = true;
        if (linha >= 0)
            tabela->setCurrentCell(linha, 0);
        else
            tabela->setCurrentCell(-1, -1);
        montandoTabela_ = false;
    }
    // The line is renewed even when the row stays the same: going from one day without cheques to
    // another leaves the row at -1 but changes the date to tell.
    MostrarDetalhe();
}

QDate AgendaDepositos::DiaMostrado() const {
    const QDate dia = diaEscolhido_;
    if (!dia.isValid() || !tbCheques_.active() || !ProblemaDoPeriodo().isEmpty() || dia < De() || dia > Ate())
        return {};
    return dia;
}

void AgendaDepositos::MostrarDetalhe() {
    // A day outside the period shown (or none) leaves the line empty.
    const QDate dia = DiaMostrado();
    if (!dia.isValid()) {
        lblDica->clear();
        return;
    }
    QString detalhe = DetalheDoDia(dia);
    try {
        if (const QString bancos = BancosDoDia(dia); !bancos.isEmpty())
            detalhe += QStringLiteral(" (%1)").arg(bancos);
    } catch (const std::exception&) {
        // The line is a help, not the schedule: a day that cannot be read again keeps its count alone.
    }
    lblDica->setText(detalhe);
}

void AgendaDepositos::BarraSobre(bool sobre, int indice) {
    // Leaving a bar keeps its line below the chart: the tip window itself may take the mouse off the
    // bar, and the clerk can still read the day while moving to the table.
    if (!sobre) return;
    const QString dica = DicaDaBarra(indice);
    // Hovering writes over the line without touching diaEscolhido_; the next MostrarDetalhe puts
    // the chosen day back.
    lblDica->setText(dica);
    QToolTip::showText(QCursor::pos(), dica, grafico);
}

void AgendaDepositos::MostrarTabela() {
    const QDate escolhido = diaEscolhido_;
    montandoTabela_ = true;
    tabela->setRowCount(int(agenda_.dias.size()));
    int manter = -1;
    for (int i = 0; i < int(agenda_.dias.size()); ++i) {
        const auto& dia = agenda_.dias[size_t(i)];
        const QDate data = Data(dia.dia);
        auto* celData = new QTableWidgetItem(data.toString(QStringLiteral("dd/MM/yyyy")));
        celData->setData(Qt::UserRole, data);
        auto* celCheques = new QTableWidgetItem(QString::fromStdString(morvane::ComMilhares(dia.cheques)));
        celCheques->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* celTotal = new QTableWidgetItem(Reais(dia.centavos));
        celTotal->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tabela->setItem(i, 0, celData);
        tabela->setItem(i, 1, celCheques);
        tabela->setItem(i, 2, celTotal);
        const auto voltaram = morvane::cadastro::DevolvidosDoDia(agenda_, dia.dia);
        auto* celDevolvidos = new QTableWidgetItem(
            voltaram.cheques == 0
                ? QString()
                : QStringLiteral("%1: %2").arg(QString::fromStdString(morvane::ComMilhares(voltaram.cheques)),
                                               Reais(voltaram.centavos)));
        celDevolvidos->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        celDevolvidos->setForeground(QColor(Qt::red));
        tabela->setItem(i, 3, celDevolvidos);
        if (data == escolhido) manter = i;
    }
    tabela->setCurrentCell(manter, manter >= 0 ? 0 : -1);
    montandoTabela_ = false;
}

QString AgendaDepositos::ExportarPeriodo() {
    // The button is off then; whoever calls anyway is told why rather than given the closed
    // dataset's error.
    if (!tbCheques_.active() || !ProblemaDoPeriodo().isEmpty()) {
        morvane::Mensagens().mensagem(!tbCheques_.active() ? btExportar->toolTip() : ProblemaDoPeriodo());
        return {};
    }
    // The dates in the name run from year to day, as in "agenda-2024-03-01-a-2024-03-31", so they
    // hold no slashes and sort by date. The rows come from the dataset for the period in the
    // fields, not from agenda_, which holds only sums per day.
    const QString arquivo = ExportaParaPlanilha(
        NovaPlanilha(QStringLiteral("agenda-%1-a-%2")
                         .arg(De().toString(QStringLiteral("yyyy-MM-dd")),
                              Ate().toString(QStringLiteral("yyyy-MM-dd")))),
        [&](morvane::EscritorDeLinhas& escritor, const morvane::cadastro::EntregaDoArquivo& mostra) {
            morvane::cadastro::ExportaAgenda(tbCheques_, escritor, Dia(De()), Dia(Ate()), mostra);
        });
    // An empty name means that no file came out of it; the line then keeps what it showed.
    if (!arquivo.isEmpty())
        lblDica->setText(QStringLiteral("Planilha: %1").arg(QDir::toNativeSeparators(arquivo)));
    return arquivo;
}
