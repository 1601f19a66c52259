#include "app/Captura.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/Aparencia.h"
#include "app/CursorOcupado.h"
#include "app/EnvioCentral.h"
#include "app/Falhas.h"
#include "app/GeometriaDaJanela.h"
#include "app/GradeDados.h"
#include "app/PaginaBancos.h"
#include "app/PaginaCheques.h"
#include "app/PaginaConfiguracao.h"
#include "app/VigiaDaPasta.h"
#include "app/ajuda/Ajuda.h"
#include "cadastro/Agenda.h"
#include "cadastro/Armazenamento.h"
#include "cadastro/FichaDaConta.h"
#include "cadastro/Registro.h"
#include "cadastro/RegrasBanco.h"
#include "cadastro/Tables.h"
#include "controls/DataEdit.h"
#include "controls/ValorEdit.h"
#include "data/ByteLock.h"
#include "data/Dataset.h"
#include "data/LookupFile.h"

// Resources live in the static library: they must be registered by name, outside any namespace.
static void RegistrarRecursos() {
    Q_INIT_RESOURCE(morvane);
}

namespace {

bool EhEnter(const QKeyEvent* tecla) {
    // Ctrl+Enter is a line feed and Alt+Enter no character at all: only a plain Enter is a
    // carriage return.
    return (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
           !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

class TfCaptura::EsperaMostrada {
public:
    explicit EsperaMostrada(PaginaValidacao& pagina)
        : pagina_(pagina), statusAntes_(pagina.TextoPainel(1)),
          report_([this](const std::string& arquivo, std::chrono::milliseconds) {
              if (!ocupado_) ocupado_.emplace();
              pagina_.EscreverStatus(QString::fromStdString(morvane::cadastro::EsperandoOutraCopia(arquivo)));
              // Paints and timers, not the clerk's keys and clicks: a second press must not start a
              // second recording inside this one.
              QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
          }) {}
    ~EsperaMostrada() {
        if (ocupado_) pagina_.EscreverStatus(statusAntes_);
    }
    EsperaMostrada(const EsperaMostrada&) = delete;
    EsperaMostrada& operator=(const EsperaMostrada&) = delete;

private:
    PaginaValidacao& pagina_;
    const QString statusAntes_;
    std::optional<morvane::CursorOcupado> ocupado_;
    morvane::data::LockWaitReport report_;
};

// Any other wait of this window for another copy's lock (a row written or deleted in a grid, a bank
// rule): the grid pages have no status line, so the wait is said in a tip over the window while it
// lasts, with the busy cursor. The waits tell every 100 ms or so; a tell missing for a while means
// the wait is over and the window back in its own loop.
class TfCaptura::EsperaNaJanela {
public:
    explicit EsperaNaJanela(TfCaptura& janela)
        : janela_(janela), fim_(new QTimer(&janela)),
          report_([this](const std::string& arquivo, std::chrono::milliseconds) { Esperando(arquivo); }) {
        fim_->setSingleShot(true);
        fim_->setInterval(400);
        QObject::connect(fim_, &QTimer::timeout, &janela, [this] {
            QToolTip::hideText();
            ocupado_.reset();
        });
    }
    EsperaNaJanela(const EsperaNaJanela&) = delete;
    EsperaNaJanela& operator=(const EsperaNaJanela&) = delete;

private:
    void Esperando(const std::string& arquivo) {
        if (!ocupado_) ocupado_.emplace();
        QWidget* sobre = QApplication::activeWindow() ? QApplication::activeWindow() : &janela_;
        QToolTip::showText(sobre->mapToGlobal(sobre->rect().center()),
                           QString::fromStdString(morvane::cadastro::EsperandoOutraCopia(arquivo)), sobre);
        fim_->start();
        // Paints and timers, not the clerk's keys and clicks, which would start more in the middle.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    TfCaptura& janela_;
    QTimer* fim_;
    std::optional<morvane::CursorOcupado> ocupado_;
    morvane::data::LockWaitReport report_;
};

TfCaptura::TfCaptura(const QString& pastaDados, QWidget* parent)
    : QWidget(parent), pastaDados_(pastaDados), registrador_(new Registrador(this)),
      vigia_(&registrador_->Vigia()) {
    RegistrarRecursos();
    esperaNaJanela_ = std::make_unique<EsperaNaJanela>(*this);
    // Said once, after the handler that met it: a link in place of the band's look-up file is never
    // followed, and recording reads the rows instead.
    morvane::data::LookupFile::setNotRegularHandler([this](const std::string& caminho) {
        const QString texto = QString::fromStdString(morvane::cadastro::ConsultaQueNaoEArquivo(caminho));
        QMetaObject::invokeMethod(
            this, [texto] { morvane::Mensagens().informacao(texto + QLatin1Char('.')); },
            Qt::QueuedConnection);
    });
    setObjectName(QStringLiteral("fCaptura"));
    setWindowTitle(QStringLiteral("Morvane - validação de cheques"));
    setFont(morvane::Fonte(11));
    resize(395, 372);
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - QPoint(395 / 2, 372 / 2));
    semLugarGuardado_ = !morvane::RestaurarGeometria(this);
    Comm.setObjectName(QStringLiteral("Comm"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFont(morvane::Fonte(11));
    morvane::Pintar(PageControl1, QPalette::WindowText, Qt::black);
    auto* janela = new QVBoxLayout(this);
    janela->setContentsMargins(0, 0, 0, 0);
    janela->addWidget(PageControl1);

    tbsCapturar =
        new PaginaValidacao([this](const std::string& banda) { return JulgarBanda(banda); }, PageControl1);
    tbsCheques = new PaginaCheques(
        TabelaCheques(), [this](const std::string& banco) { return RegraDoBanco(banco); }, PageControl1);
    tbsBancos = new PaginaBancos(TabelaBancos(), PageControl1);
    tbsLeitor = new PaginaConfiguracao(Comm, PageControl1);
    for (GradeDados* grade : {tbsCheques->DBGrid2, tbsBancos->DBGrid1})
        grade->usaLargurasArrastadas(morvane::LargurasGuardadas(grade->objectName()));
    connect(registrador_, &Registrador::registroReaberto, tbsCapturar,
            &PaginaValidacao::MostrarCadastroSomenteLeitura);
    connect(vigia_, &VigiaDaPasta::parou, this, [this] { morvane::Protegido([this] { PastaParou(); }); });
    connect(vigia_, &VigiaDaPasta::voltou, this, [this] { morvane::Protegido([this] { PastaVoltou(); }); });
    // A failure while the folder does not answer is said as that, once more in the clerk's words; a
    // message that already names the folder (recording) stays as it is.
    morvane::InstalarFalhaDaPasta([this](const QString& mensagem) {
        if (mensagem.startsWith(QStringLiteral("A pasta não responde")) || vigia_->verifica())
            return QString();
        return QStringLiteral("%1. Nada foi gravado nem mudado; tente de novo quando a pasta responder.")
            .arg(vigia_->aviso());
    });
    tbsCheques->UsarVigia(vigia_);
    tbsBancos->DBGrid1->modelo()->setVigia(vigia_);
    // With a central server in MORVANE.INI: the sending's status, the other offices' cheques.
    envioCentral_ = morvane::EnvioCentral::Criar(pastaDados_, this);
    if (envioCentral_) {
        envioCentral_->Ligar(*tbsCapturar);
        envioCentral_->Ligar(*tbsCheques);
        registrador_->AoGravar([this](uint32_t linha) { envioCentral_->RegistroGravado(linha); });
    }
    // A cheque presented twice: the validation page says so when its band is already recorded.
    tbsCapturar->UsarBuscaDeRegistrado([this](const morvane::cadastro::BandaJulgada& banda) {
        if (envioCentral_) envioCentral_->PerguntaOutraFilial(QString::fromStdString(banda.texto));
        if (tbsLeitor->cbGravar->currentIndex() != 0) return morvane::cadastro::ChequeNoRegistro{};
        // A folder late to answer would hold the window for a notice; the recording says why it
        // cannot go in.
        if (!vigia_->respondeAgora()) return morvane::cadastro::ChequeNoRegistro{};
        return ProcurarNoRegistro(banda);
    });
    // An account whose cheques came back: warned of before the cheque is taken (FichaDaConta.h).
    tbsCapturar->UsarFichaDaConta([this](const std::string& banco, const std::string& agencia,
                                         const std::string& conta) {
        // The other offices' returns of the account come later, added to the warning.
        if (envioCentral_) envioCentral_->PerguntaDevolucoes(banco, agencia, conta);
        // A register whose folder stopped answering, or is late to, is not looked at for it: the
        // window would wait with the folder.
        if (tbsLeitor->cbGravar->currentIndex() != 0 || !vigia_->respondeAgora())
            return morvane::cadastro::FichaDaConta{};
        const EsperaMostrada espera(*tbsCapturar);
        return morvane::cadastro::FichaDaContaDe(
            TabelaCheques(), *morvane::cadastro::DevolucoesParaLer(TabelaCheques()), banco, agencia, conta);
    });
    PageControl1->addTab(tbsCapturar, QStringLiteral("&Validação"));
    PageControl1->addTab(tbsCheques, QStringLiteral("C&heques"));
    PageControl1->addTab(tbsBancos, QStringLiteral("&Bancos"));
    PageControl1->addTab(tbsLeitor, QStringLiteral("&Configurar"));
    // Only the pages carry a help context: F1 on the tab strip finds none and opens nothing.
    morvane::ajuda::DefinirContexto(tbsCapturar, morvane::ajuda::ContextoValidacao);
    morvane::ajuda::DefinirContexto(tbsCheques, morvane::ajuda::ContextoCheques);
    morvane::ajuda::DefinirContexto(tbsBancos, morvane::ajuda::ContextoBancos);
    morvane::ajuda::DefinirContexto(tbsLeitor, morvane::ajuda::ContextoConfigurar);
    morvane::ajuda::LigarTeclaDeAjuda(this);
    morvane::ajuda::DefinirPastaDeDados(pastaDados_);
    DefinirOrdemDeTabulacao();
    PageControl1->setCurrentWidget(tbsCapturar);

    // The field emptied for a new band: what the reader had begun goes with it.
    connect(tbsCapturar, &PaginaValidacao::BandaEsvaziada, this, [this] { leitor_.Esvaziar(); });
    connect(&Comm, &morvane::Comm::TriggerAvail, this, [this](morvane::Comm* cp, quint16 count) {
        morvane::Protegido([&] { CommTriggerAvail(cp, count); });
    });

    // Key preview: the window sees every key of its controls before they do.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* novo) { morvane::Protegido([&] { FocoMudou(novo); }); });

    morvane::Protegido([this] { FormCreate(); });
    // The option lists report the clerk's own choices only, so reading the settings into
    // them never runs their handlers.
    LigarHandlers();
}

TfCaptura::~TfCaptura() {
    esperaNaJanela_.reset();
    morvane::data::LookupFile::setNotRegularHandler(nullptr);
    morvane::InstalarFalhaDaPasta(nullptr);
    qApp->removeEventFilter(this);
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The controls go before the tables: the grids of the register and banks pages are bound
    // to the Registrador's tables and let go of them as they are destroyed.
    delete PageControl1;
    delete registrador_;
}

void TfCaptura::DefinirOrdemDeTabulacao() {
    const QList<QWidget*> ordem = tbsCapturar->OrdemDeTabulacao() + tbsLeitor->OrdemDeTabulacao();
    for (qsizetype i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);
}

void TfCaptura::LigarHandlers() {
    using morvane::Ligar;
    Ligar(tbsCapturar->btSair, &QPushButton::clicked, this, &TfCaptura::btSairClick);
    Ligar(tbsLeitor->cbLeitor, &QComboBox::activated, this, &TfCaptura::cbLeitorChange);
    Ligar(tbsLeitor->cbVencto, &QComboBox::activated, this, &TfCaptura::cbLeitorChange);
    Ligar(tbsLeitor->cbGravar, &QComboBox::activated, this, &TfCaptura::cbGravarChange);
    Ligar(tbsLeitor->cbGravarDireto, &QComboBox::activated, this, &TfCaptura::cbGravarChange);
    Ligar(tbsLeitor->cbPorta, &QComboBox::activated, this, &TfCaptura::cbPortaChange);
    Ligar(tbsCapturar->btProximo, &QPushButton::clicked, this, &TfCaptura::btProximoClick);
    Ligar(tbsCapturar->btProximo->Foco(), &morvane::FocusNotice::entered, this, &TfCaptura::btProximoEnter);
    Ligar(tbsLeitor->btConfigurar, &QPushButton::clicked, this, &TfCaptura::btConfigurarClick);
}

QString TfCaptura::TextoPainel(int indice) const {
    return tbsCapturar->TextoPainel(indice);
}

// ---- Window events ------------------------------------------------------------------

bool TfCaptura::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress || objeto != QApplication::focusWidget()) return false;
    auto* controle = static_cast<QWidget*>(objeto);
    if (controle->window() != this) return false;
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    if (!EhEnter(tecla)) return false;
    // A focused push button takes Enter as its click, whatever the key preview.
    if (auto* botao = qobject_cast<QPushButton*>(controle)) {
        botao->click();
        return true;
    }
    if (!keyPreview_) return false;
    morvane::Protegido([this] { FormKeyPress(); });
    return true; // the control never receives the Enter
}

void TfCaptura::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (evento->spontaneous()) return;
    // Before the window reaches the screen: its pages are laid out by now, so what the register page
    // needs is known.
    if (std::exchange(semLugarGuardado_, false))
        if (const QScreen* tela = screen()) setGeometry(LugarComTodasAsColunas(tela->availableGeometry()));
    morvane::Protegido([this] { FormShow(); });
}

QRect TfCaptura::LugarComTodasAsColunas(const QRect& tela) const {
    // The grid's own width and, around it, what its group box and page take, then what the window
    // takes around the page.
    const GradeDados* grade = tbsCheques->DBGrid2;
    int margens = 0;
    for (const QWidget* w = grade->parentWidget(); w; w = w->parentWidget()) {
        margens += w->contentsMargins().left() + w->contentsMargins().right();
        if (const QLayout* l = w->layout())
            margens += l->contentsMargins().left() + l->contentsMargins().right();
        if (w == tbsCheques) break;
    }
    const int emVolta = width() - PageControl1->currentWidget()->width();
    // The window manager's frame stands beside the window on the screen.
    constexpr int moldura = 16;
    const int largura = std::min(std::max(width(), emVolta + margens + grade->larguraDeTodasAsColunas()),
                                 std::max(minimumWidth(), tela.width() - moldura));
    const QSize tamanho(largura, std::min(height(), std::max(minimumHeight(), tela.height() - moldura)));
    return QRect(tela.center() - QPoint(tamanho.width() / 2, tamanho.height() / 2), tamanho);
}

void TfCaptura::closeEvent(QCloseEvent* evento) {
    if (morvane::Protegido([this] { FormClose(); })) {
        morvane::GuardarGeometria(this);
        for (const GradeDados* grade : {tbsCheques->DBGrid2, tbsBancos->DBGrid1})
            morvane::GuardarLarguras(grade->objectName(), grade->largurasArrastadas());
        evento->accept();
    } else
        evento->ignore(); // a failed close keeps the window open
}

void TfCaptura::FocoMudou(QWidget* novo) {
    // Only moves between controls of this window count: a message box or another program
    // taking the focus for a while is no exit from the page.
    if (!novo || novo->window() != this) return;
    QWidget* pagina = nullptr;
    for (QWidget* grade : std::initializer_list<QWidget*>{tbsCheques, tbsBancos})
        if (grade->isAncestorOf(novo)) pagina = grade;
    if (pagina == paginaComFoco_) return;
    const bool saiu = paginaComFoco_ != nullptr;
    paginaComFoco_ = pagina;
    if (saiu) tbsBancosExit();
    if (pagina) tbsBancosEnter();
}

// ---- Handlers -----------------------------------------------------------------------

void TfCaptura::FormCreate() {
    registrador_->DefinirPasta(pastaDados_);
    tbsCapturar->DefinirDeposito(QDate::currentDate());
    // A step that fails must not leave the window half set up: an unplugged reader or one bad
    // value in the file would otherwise leave the bank rules unread (the upper line shown without
    // its corrections) and the register closed under a "Gravar" button. Its error is kept for the
    // clerk and the steps after it still run; only what failed stays undone.
    QStringList falhas;
    const auto etapa = [&falhas](auto&& corpo) {
        try {
            corpo();
            return true;
        } catch (const morvane::SilentAbort&) {
        } catch (const std::exception& e) {
            falhas << morvane::TextoDoErro(morvane::MensagemDe(e));
        }
        return false;
    };
    etapa([this] { LerConfiguracao(); });
    portaRecusada_ = !etapa([this] {
        if (tbsLeitor->cbPorta->currentIndex() != 0) AplicarPorta();
    });
    if (!etapa([this] { AtualizarPorta(); })) portaRecusada_ = true;
    etapa([this] { AtualizarLeitor(); });
    etapa([this] { AtualizarGravacao(); });
    etapa([this] { AtualizarVencto(); });
    etapa([this] { registrador_->AbrirRegras(); });
    portaRecusada_ = false;
    if (!falhas.isEmpty()) morvane::Mensagens().erro(falhas.join(QStringLiteral("\n\n")));
}

void TfCaptura::FormShow() {
    PageControl1->setCurrentWidget(tbsCapturar);
    if (tbsLeitor->cbGravar->currentIndex() == 0) tbsCapturar->LegendaDoProximo(QStringLiteral("Gravar"));
    tbsCapturar->IrParaOInicio();
}

void TfCaptura::FormClose() {
    if (Comm.Open()) Comm.setOpen(false);
    registrador_->Fechar();
}

void TfCaptura::FormKeyPress() {
    focusNextPrevChild(true);
}

void TfCaptura::tbsBancosEnter() {
    keyPreview_ = false;
}

void TfCaptura::tbsBancosExit() {
    keyPreview_ = true;
}

void TfCaptura::btSairClick() {
    close();
}

void TfCaptura::cbLeitorChange() {
    AtualizarLeitor();
}

void TfCaptura::cbGravarChange() {
    AtualizarGravacao();
}

void TfCaptura::cbPortaChange() {
    AtualizarPorta();
}

void TfCaptura::btProximoClick() {
    GravarCheque();
}

void TfCaptura::btConfigurarClick() {
    if (tbsLeitor->cbPorta->currentIndex() > 0) AplicarPorta();
    GravarConfiguracao();
    LerConfiguracao();
    AtualizarPorta();
    AtualizarLeitor();
    AtualizarGravacao();
    AtualizarVencto();
    if (tbsLeitor->cbGravar->currentIndex() == 0) AbrirRegistro();
    morvane::Mensagens().mensagem(
        QStringLiteral("LEITOR CONFIGURADO !\n\nConfiguração salva em Morvane.INI"));
}

void TfCaptura::btProximoEnter() {
    // A band read while another page was shown waits for the clerk, who did not see its value and
    // issuer.
    if (tbsLeitor->cbGravarDireto->currentIndex() == 0 && !tbsCapturar->Conferindo())
        tbsCapturar->ClicarProximo();
}

// ---- Private routines ---------------------------------------------------------------

void TfCaptura::AtualizarLeitor() {
    if (tbsLeitor->cbLeitor->currentIndex() == 1) {
        tbsLeitor->grpLigado->hide();
        tbsLeitor->pnlConf->hide();
        tbsLeitor->pnlComprar->show();
        tbsCapturar->EscreverStatus(QStringLiteral("Não utiliza Leitor, digitação manual."));
        tbsCapturar->UsarMascaraManual(true);
    } else {
        tbsLeitor->pnlComprar->hide();
        tbsLeitor->grpLigado->show();
        AtualizarPorta();
        tbsCapturar->UsarMascaraManual(false);
    }
}

void TfCaptura::AtualizarGravacao() {
    if (tbsLeitor->cbGravar->currentIndex() == 0) {
        AbrirRegistro();
        tbsCapturar->MostrarValor(true);
        tbsCapturar->LegendaDoProximo(QStringLiteral("&Gravar"));
    } else {
        FecharRegistro();
        tbsCapturar->EsconderAvisoDeRegistrado();
        tbsCapturar->MostrarValor(false);
        tbsCapturar->LegendaDoProximo(QStringLiteral("&Próximo"));
    }
}

void TfCaptura::AtualizarVencto() {
    tbsCapturar->HabilitarDeposito(tbsLeitor->cbVencto->currentIndex() != 1);
}

void TfCaptura::AtualizarPorta() {
    if (tbsLeitor->cbPorta->currentIndex() == 0) {
        tbsLeitor->pnlConf->hide();
        tbsCapturar->EscreverStatus(QStringLiteral("Ligado ao Teclado"));
        return;
    }
    tbsLeitor->pnlConf->show();
    if (portaRecusada_) {
        tbsCapturar->EscreverStatus(
            QStringLiteral("Porta %1 não abriu").arg(tbsLeitor->cbPorta->currentText()));
        return;
    }
    if (AbrirPorta()) tbsCapturar->EscreverStatus(DescricaoDaLigacao());
}

void TfCaptura::AbrirRegistro() {
    if (!registrador_->AbrirRegistro()) return;
    const bool somenteLeitura = TabelaCheques().readOnly();
    tbsCapturar->MostrarCadastroSomenteLeitura(somenteLeitura);
    if (somenteLeitura)
        morvane::Mensagens().mensagem(
            QStringLiteral(
                "O cadastro de cheques %1 está somente para leitura%2: os cheques não serão gravados.")
                .arg(registrador_->ArquivoDoRegistro(), registrador_->PorQueSomenteLeitura()));
}

void TfCaptura::FecharRegistro() {
    registrador_->FecharRegistro();
    tbsCapturar->MostrarCadastroSomenteLeitura(false);
}

QString TfCaptura::DescricaoDaLigacao() const {
    using morvane::Configuracao;
    const Configuracao c = tbsLeitor->Escolhas();
    return QStringLiteral("Com%1,%2,%3,%4,%5")
        .arg(QString::number(Comm.ComNumber()), morvane::textoEscolhido(c, &Configuracao::velocidade),
             morvane::textoEscolhido(c, &Configuracao::paridade),
             morvane::textoEscolhido(c, &Configuracao::dataBits),
             morvane::textoEscolhido(c, &Configuracao::stopBits));
}

void TfCaptura::GravarCheque() {
    if (tbsLeitor->cbGravar->currentIndex() == 0 && tbsCapturar->BandaDoCampo().valida)
        registrador_->Gravar([this] { return tbsCapturar->DadosDoCheque(); },
                             [this](const std::function<void()>& corpo) {
                                 const EsperaMostrada espera(*tbsCapturar);
                                 corpo();
                             },
                             [this] { tbsCapturar->EsconderAvisoDeRegistrado(); });
    tbsCapturar->ProximoCheque();
    // A band read meanwhile is the next cheque; taken once this handler is over, so a row of bands
    // does not nest one recording inside another.
    if (registrador_->TemNaFila())
        QMetaObject::invokeMethod(
            this, [this] { morvane::Protegido([this] { TomarBandaDaFila(); }); }, Qt::QueuedConnection);
}

morvane::cadastro::BandaJulgada TfCaptura::JulgarBanda(const std::string& banda) {
    return morvane::cadastro::JulgaBanda(banda,
                                         [this](const std::string& banco) { return RegraDoBanco(banco); });
}

morvane::cadastro::ChequeNoRegistro
TfCaptura::ProcurarNoRegistro(const morvane::cadastro::BandaJulgada& banda) {
    const EsperaMostrada espera(*tbsCapturar);
    return morvane::cadastro::ProcuraNoRegistro(TabelaCheques(), banda);
}

std::optional<morvane::RegraBanco> TfCaptura::RegraDoBanco(const std::string& banco) {
    return registrador_->RegraDoBanco(banco);
}

void TfCaptura::PastaParou() {
    const QString aviso = vigia_->aviso();
    tbsCapturar->MostrarPastaSemResposta(aviso + QLatin1Char('.'));
    tbsBancos->MostrarPastaSemResposta(true);
    tbsCheques->MostrarPastaSemResposta(
        QStringLiteral(
            "%1. A grade mostra o que foi lido até %2 e volta a se atualizar quando a pasta responder.")
            .arg(aviso, vigia_->ultimaResposta().toString(QStringLiteral("HH:mm:ss"))));
}

void TfCaptura::PastaVoltou() {
    tbsCapturar->MostrarPastaSemResposta(QString());
    tbsCheques->MostrarPastaSemResposta(QString());
    tbsBancos->MostrarPastaSemResposta(false);
    if (tbsLeitor->cbGravar->currentIndex() == 0) {
        // Also a register that could not be opened while the folder was away.
        if (TabelaCheques().active())
            registrador_->ReabrirRegistro();
        else
            AbrirRegistro();
    }
    registrador_->ReabrirRegras();
}
