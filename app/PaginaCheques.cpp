#include "app/PaginaCheques.h"
#include "app/PaginaDevolvidos.h"

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "app/AgendaDepositos.h"
#include "app/Aparencia.h"
#include "app/ExportacaoPlanilha.h"
#include "app/Falhas.h"
#include "app/GradeDados.h"
#include "app/PaginaGrade.h"
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/ExportaExcel.h"
#include "cadastro/Procura.h"
#include "cadastro/Registro.h"
#include "cadastro/Tables.h"
#include "controls/DataEdit.h"
#include "controls/Navegador.h"
#include "controls/ValorEdit.h"
#include "data/Dataset.h"
#include "lib/Biblioteca.h"

PaginaCheques::PaginaCheques(morvane::data::Dataset& tbCheques, morvane::BuscaRegra regras, QWidget* parent)
    : QWidget(parent), tbCheques_(tbCheques) {
    setObjectName(QStringLiteral("tbsCheques"));
    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);

    auto* procura = new QHBoxLayout;
    procura->setContentsMargins(6, 4, 6, 4);
    edLocalizar = new QLineEdit(this);
    edLocalizar->setObjectName(QStringLiteral("edLocalizar"));
    edLocalizar->setClearButtonEnabled(true);
    // Reached by Ctrl+F, its label's Alt+L or a click: entering the page still lands in the grid.
    edLocalizar->setFocusPolicy(Qt::ClickFocus);
    edLocalizar->setPlaceholderText(QStringLiteral("banda, conta, cheque ou emitente"));
    auto* rotulo = new QLabel(QStringLiteral("&Localizar:"), this);
    rotulo->setBuddy(edLocalizar);
    lbLocalizar = new QLabel(this);
    lbLocalizar->setObjectName(QStringLiteral("lbLocalizar"));
    procura->addWidget(rotulo);
    procura->addWidget(edLocalizar, 1);
    procura->addWidget(lbLocalizar, 1);
    coluna->addLayout(procura);
    edLocalizar->installEventFilter(this);

    // The ranges, on a line of their own under the text. Like the text they are reached by their
    // labels' keys or a click, and each empty field bounds nothing.
    auto* faixas = new QHBoxLayout;
    faixas->setContentsMargins(6, 0, 6, 4);
    const auto poe = [&](QWidget* campo, const QString& texto) {
        campo->setFocusPolicy(Qt::ClickFocus);
        auto* r = new QLabel(texto, this);
        r->setBuddy(campo);
        faixas->addWidget(r);
        faixas->addWidget(campo);
        campo->installEventFilter(this);
    };
    const auto valor = [this](const char* nome) {
        auto* v = new morvane::ValorEdit(this);
        v->setObjectName(QLatin1String(nome));
        v->setOpcional(true);
        v->setMinimumWidth(110);
        connect(v->lineEdit(), &QLineEdit::textChanged, this,
                [this] { morvane::Protegido([this] { edLocalizarChange(); }); });
        return v;
    };
    const auto data = [this](const char* nome) {
        auto* d = new morvane::DataEdit(this);
        d->setObjectName(QLatin1String(nome));
        d->setOpcional(true);
        d->setDate({});
        d->setMinimumWidth(110);
        connect(d, &QLineEdit::textChanged, this,
                [this] { morvane::Protegido([this] { edLocalizarChange(); }); });
        return d;
    };
    edValorDe = valor("edValorDe");
    edValorAte = valor("edValorAte");
    edDepositoDe = data("edDepositoDe");
    edDepositoAte = data("edDepositoAte");
    poe(edValorDe, QStringLiteral("Valo&r de:"));
    poe(edValorAte, QStringLiteral("a&té:"));
    faixas->addSpacing(12);
    poe(edDepositoDe, QStringLiteral("Depósit&o de:"));
    poe(edDepositoAte, QStringLiteral("&até:"));
    faixas->addStretch(1);
    coluna->addLayout(faixas);

    lbPastaSemResposta = new QLabel(this);
    lbPastaSemResposta->setObjectName(QStringLiteral("lbPastaSemResposta"));
    lbPastaSemResposta->setWordWrap(true);
    lbPastaSemResposta->setContentsMargins(6, 2, 6, 2);
    lbPastaSemResposta->setFont(morvane::Fonte(11, true));
    morvane::Pintar(lbPastaSemResposta, QPalette::WindowText, morvane::Vermelho);
    lbPastaSemResposta->hide();
    coluna->addWidget(lbPastaSemResposta);

    // The register's fields, each titled by its name.
    QList<ModeloTabela::Coluna> colunas;
    for (const morvane::cadastro::CampoDoRegistro& campo : morvane::cadastro::kCamposDoRegistro)
        colunas.push_back({QLatin1String(campo.nome), QLatin1String(campo.nome), campo.casasMostradas});
    const auto partes = morvane::MontaGrade(this, coluna, tbCheques_, colunas, "GroupBox2",
                                            QStringLiteral("Cheques Cadastrados"), "DBNavigator2", "DBGrid2");
    GroupBox2 = partes.grupo;
    DBNavigator2 = partes.navegador;
    DBGrid2 = partes.grade;
    // A band as typed or read, with its separators, wider than as many digits.
    DBGrid2->setAmostra(0, QStringLiteral("<00000000<0000000000>000000000000:00"));
    // A row typed here is a cheque as a recording's is: one place judges both, and in the writers'
    // turn, so another copy recording the same band meanwhile waits and then finds this row.
    tbCheques_.setBeforePost(
        [regras = std::move(regras)](morvane::data::Dataset& ds) {
            const QDate hoje = QDate::currentDate();
            morvane::cadastro::JulgaLinhaDaGrade(
                ds, regras,
                std::chrono::year_month_day(std::chrono::year(hoje.year()),
                                            std::chrono::month(unsigned(hoje.month())),
                                            std::chrono::day(unsigned(hoje.day()))));
        },
        true);

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(41);
    coluna->addWidget(Panel3);
    btExcel = new QPushButton(morvane::Figura("excel"), QStringLiteral("&Enviar para &Excel"), Panel3);
    btExcel->setObjectName(QStringLiteral("btExcel"));
    btExcel->setGeometry(112, 6, 138, 30);

    // Beyond the register itself: the amounts to deposit day by day, in a window of their own.
    btAgenda = new QPushButton(QStringLiteral("Agenda de &depósitos"), Panel3);
    btAgenda->setObjectName(QStringLiteral("btAgenda"));
    btAgenda->setGeometry(254, 6, 128, 30);
    // The cheques that came back: their buttons, their mark in the grid and their count.
    devolucoes_ = new DevolucoesNaPagina(tbCheques_, *DBGrid2, Panel3, 386);

    auto* atalho = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(atalho, &QShortcut::activated, this, [this] {
        edLocalizar->setFocus(Qt::ShortcutFocusReason);
        edLocalizar->selectAll();
    });
    connect(edLocalizar, &QLineEdit::textChanged, this,
            [this] { morvane::Protegido([this] { edLocalizarChange(); }); });
    connect(DBGrid2->modelo(), &ModeloTabela::ordemPronta, this, &PaginaCheques::mostraContagem);

    connect(DBGrid2, &GradeDados::tituloClicado, this,
            [this](const QString& campo) { morvane::Protegido([&] { DBGrid2TitleClick(campo); }); });
    connect(btExcel, &QPushButton::clicked, this, [this] { morvane::Protegido([this] { btExcelClick(); }); });
    connect(btAgenda, &QPushButton::clicked, this,
            [this] { morvane::Protegido([this] { btAgendaClick(); }); });
}

void PaginaCheques::DBGrid2TitleClick(const QString& campo) {
    const std::string nome = campo.toStdString();
    // The order it already has: nothing to read again (on a share, reading the same order again as
    // a refresh does would cost every row's deletion flag).
    if (tbCheques_.ordersBy(nome)) return;
    tbCheques_.setIndexName(nome);
}

void PaginaCheques::btExcelClick() {
    // The row being typed counts as shown.
    DBGrid2->gravaEditor();
    const ModeloTabela* modelo = DBGrid2->modelo();
    if (modelo->filtrando()) {
        // The rows found, in the order shown; the walk reads them without moving the current row.
        std::vector<uint32_t> linhas;
        linhas.reserve(static_cast<size_t>(modelo->rowCount()));
        for (int l = 0; l < modelo->rowCount(); ++l)
            if (const uint32_t r = modelo->recNoDaLinha(l); r != 0) linhas.push_back(r);
        const QString destino =
            NovaPlanilha(QStringLiteral("cheques-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")));
        ExportaParaPlanilha(destino, [&](morvane::EscritorDeLinhas& escritor,
                                         const morvane::cadastro::EntregaDoArquivo& mostra) {
            morvane::cadastro::ExportaLinhas(
                tbCheques_, escritor,
                [&](const std::function<bool(const morvane::data::RowView&)>& visita) {
                    tbCheques_.reader().walkRecNos(linhas, visita);
                },
                mostra);
        });
        return;
    }
    // The walk ends on the last row, which the grid then shows as the spreadsheet does. A workbook
    // the clerk never sees (cancelled, failed, no program to show it) leaves the clerk's row
    // current, as it was before the button was pressed.
    const uint32_t antes = tbCheques_.active() ? tbCheques_.recNo() : 0;
    const int topo = DBGrid2->verticalScrollBar()->value();
    if (ExportaExcel(this, tbCheques_, false, QStringLiteral("cheques"))) return;
    if (antes != 0 && tbCheques_.active() && tbCheques_.recNo() != antes && tbCheques_.moveToRecNo(antes)) {
        // The lines as the clerk left them, unless others' rows moved the row out of sight meanwhile.
        DBGrid2->verticalScrollBar()->setValue(topo);
        DBGrid2->scrollTo(DBGrid2->currentIndex());
    }
}

bool PaginaCheques::criterioDaTela(morvane::cadastro::CriterioDeProcura& criterio) const {
    criterio.texto = edLocalizar->text().trimmed().toStdString();
    for (auto [campo, limite] :
         {std::pair{edValorDe, &criterio.valorDe}, std::pair{edValorAte, &criterio.valorAte}}) {
        QString texto = campo->lineEdit()->text();
        if (texto.trimmed().isEmpty()) continue;
        int posicao = 0;
        if (campo->validate(texto, posicao) != QValidator::Acceptable) return false;
        *limite = std::llround(campo->valueFromText(texto) * 100);
    }
    for (auto [campo, limite] :
         {std::pair{edDepositoDe, &criterio.depositoDe}, std::pair{edDepositoAte, &criterio.depositoAte}}) {
        if (campo->vazia()) continue;
        const QDate dia = campo->date();
        if (!dia.isValid()) return false;
        *limite = std::chrono::year_month_day(std::chrono::year(dia.year()),
                                              std::chrono::month(unsigned(dia.month())),
                                              std::chrono::day(unsigned(dia.day())));
    }
    return true;
}

void PaginaCheques::edLocalizarChange() {
    morvane::cadastro::CriterioDeProcura criterio;
    // A field half typed asks for nothing yet: the rows shown stay those of the last whole answer.
    if (!criterioDaTela(criterio)) return;
    ModeloTabela* modelo = DBGrid2->modelo();
    const bool procurando = !criterio.vazio();
    if (procurando && !modelo->filtrando() && tbCheques_.active() &&
        tbCheques_.state() != morvane::data::DatasetState::Browse) {
        // The lines become read-only: the row being typed is written first, an untouched one dropped.
        DBGrid2->gravaEditor();
        if (tbCheques_.state() != morvane::data::DatasetState::Browse)
            tbCheques_.modified() ? tbCheques_.post() : tbCheques_.cancel();
    }
    // The same question again (a field left shows its value anew): the answer stands.
    const bool mesma =
        criterio.vazio() ? !modelo->filtrando() : modelo->filtrando() && criterio == procurado_;
    if (!mesma) {
        procurado_ = criterio;
        modelo->setFiltro(morvane::cadastro::FiltroDaProcura(criterio));
    }
    // Browsing the found rows is the grid's; the navigator's moves would leave them.
    DBNavigator2->setEnabled(!modelo->filtrando());
    mostraContagem();
}

void PaginaCheques::MostrarPastaSemResposta(const QString& aviso) {
    ModeloTabela* modelo = DBGrid2->modelo();
    const bool semResposta = !aviso.isEmpty();
    modelo->setPastaSemResposta(semResposta);
    // What reads the register anew (moving, finding, exporting, the agenda) waits for the folder.
    DBNavigator2->setEnabled(!semResposta && !modelo->filtrando());
    // The returns too: marking one writes beside the register, the list of them reads it.
    for (QWidget* w : std::initializer_list<QWidget*>{edLocalizar, edValorDe, edValorAte, edDepositoDe,
                                                      edDepositoAte, btExcel, btAgenda,
                                                      devolucoes_->btDevolver, devolucoes_->btDevolvidos})
        w->setEnabled(!semResposta);
    lbPastaSemResposta->setText(aviso);
    lbPastaSemResposta->setVisible(semResposta);
}

void PaginaCheques::limpaProcura() {
    // One answer for all the fields emptied, not one per field.
    {
        const QSignalBlocker b1(edLocalizar), b2(edValorDe->lineEdit()), b3(edValorAte->lineEdit()),
            b4(edDepositoDe), b5(edDepositoAte);
        edLocalizar->clear();
        edValorDe->esvazia();
        edValorAte->esvazia();
        edDepositoDe->setDate({});
        edDepositoAte->setDate({});
    }
    edLocalizarChange();
}

void PaginaCheques::mostraContagem() {
    const ModeloTabela* modelo = DBGrid2->modelo();
    if (!modelo->filtrando()) {
        lbLocalizar->clear();
        return;
    }
    if (modelo->totalDeLinhas() < 0) {
        lbLocalizar->setText(QStringLiteral("Procurando..."));
        return;
    }
    lbLocalizar->setText(QStringLiteral("%1 de %2 cheques (só consulta; Esc mostra todos)")
                             .arg(QString::fromStdString(morvane::ComMilhares(modelo->rowCount())),
                                  QString::fromStdString(morvane::ComMilhares(modelo->totalDeLinhas()))));
}

bool PaginaCheques::eventFilter(QObject* objeto, QEvent* evento) {
    const bool campoDaProcura = objeto == edLocalizar || objeto == edValorDe || objeto == edValorAte ||
                                objeto == edDepositoDe || objeto == edDepositoAte;
    if (campoDaProcura && evento->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Escape &&
        (!edLocalizar->text().isEmpty() || !edValorDe->lineEdit()->text().isEmpty() ||
         !edValorAte->lineEdit()->text().isEmpty() || !edDepositoDe->vazia() || !edDepositoAte->vazia())) {
        limpaProcura();
        DBGrid2->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

void PaginaCheques::btAgendaClick() {
    // A window of its own, gone when closed.
    auto* agenda = new AgendaDepositos(tbCheques_, this);
    agenda->setVigia(vigia_);
    agenda->show();
}

void PaginaCheques::UsarVigia(const VigiaDaPasta* vigia) {
    vigia_ = vigia;
    DBGrid2->modelo()->setVigia(vigia);
}
