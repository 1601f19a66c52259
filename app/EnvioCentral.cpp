#include "app/EnvioCentral.h"

#include "app/PaginaCheques.h"
#include "app/PaginaValidacao.h"
#include "app/ProcuraEmTodasAsFiliais.h"
#include "app/config/Configuracao.h"
#include "cadastro/Devolucoes.h"
#include "central/Busca.h"
#include "central/Conexao.h"
#include "central/Consultas.h"
#include "central/Envio.h"
#include "central/EstadoDoEnvio.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace morvane {
namespace {

// How often the register is looked at for changes (a look at the file's size and times, no read),
// and how long after a failure the central is tried again.
constexpr auto kVigia = std::chrono::seconds(1);
constexpr auto kDeNovo = std::chrono::seconds(5);
// After that a table's time has settled for the sender (central/Envio.cpp).
constexpr auto kAssenta = std::chrono::seconds(4);

} // namespace

// What the worker thread shares with the window. It outlives the window's object when the worker is
// still waiting on a central (or a folder) that does not answer as the window closes: the program
// does not wait for it.
struct EnvioCentral::Trabalho {
    std::string pasta;
    central::ConfiguracaoCentral configuracao;
    std::mutex m;
    std::condition_variable cv;
    bool fim = false;
    EnvioCentral* dono = nullptr; // null once the window's object is gone
    // What is to be sent: every row, or the new ones and some others.
    bool completo = false, novas = false;
    std::set<uint32_t> tambem;
    std::deque<std::string> perguntas;               // bands
    std::optional<std::array<std::string, 3>> conta; // the account whose returns are asked for
    bool falhando = false;
    std::thread t;

    // Runs `f(dono)` on the window's thread, unless the window's object is gone. Called with `m` held.
    template <class F> void naJanela(F f) {
        if (EnvioCentral* d = dono)
            QMetaObject::invokeMethod(
                d, [d, f] { f(d); }, Qt::QueuedConnection);
    }

    void laco() {
        std::unique_ptr<central::Conexao> conexao;
        const auto conecta = [&] {
            if (conexao) return;
            const int espera = central::EsperaDaCentralMs();
            conexao =
                std::make_unique<central::Conexao>(central::TextoDeConexao(configuracao, espera), espera);
        };
        // The register is looked at here, not on the window's thread: a folder that hangs holds this
        // thread only. A file that grew had rows appended (read alone, as the register's page reads
        // them); one changed otherwise had rows changed in place, by another program or by the
        // window's own grid: all are read once.
        central::EstadoDoEnvio::Assinatura vista = central::EstadoDoEnvio::AssinaturaDoRegistro(pasta);
        // The returns beside it: any change of theirs is sent with the register's new rows (a send
        // reads them whole when their file changed).
        const auto devolucoes = [&] {
            return central::EstadoDoEnvio::AssinaturaDaTabela(pasta, cadastro::devolucoes::kTableName);
        };
        central::EstadoDoEnvio::Assinatura vistaDasDevolucoes = devolucoes();
        // A send right after their change cannot yet record their file as sent whole (its time has
        // not settled): one more once it has, or every later send would read them whole again.
        auto devolucoesDeNovo = std::chrono::steady_clock::time_point::max();
        auto proxima = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> l(m);
        for (;;) {
            const auto podeEnviar = [&] {
                return (completo || novas) && (!falhando || std::chrono::steady_clock::now() >= proxima);
            };
            cv.wait_for(l, kVigia, [&] { return fim || !perguntas.empty() || conta || podeEnviar(); });
            if (fim) return;
            l.unlock();
            const central::EstadoDoEnvio::Assinatura agora =
                central::EstadoDoEnvio::AssinaturaDoRegistro(pasta);
            const central::EstadoDoEnvio::Assinatura agoraDasDevolucoes = devolucoes();
            l.lock();
            if (fim) return;
            if (agoraDasDevolucoes != vistaDasDevolucoes) {
                novas = true;
                vistaDasDevolucoes = agoraDasDevolucoes;
                devolucoesDeNovo = std::chrono::steady_clock::now() + kAssenta;
            } else if (std::chrono::steady_clock::now() >= devolucoesDeNovo) {
                novas = true;
                devolucoesDeNovo = std::chrono::steady_clock::time_point::max();
            }
            if (agora != vista && agora.tamanho >= 0) {
                (vista.tamanho >= 0 && agora.tamanho > vista.tamanho ? novas : completo) = true;
                vista = agora;
            }
            if (perguntas.empty() && !conta && !podeEnviar()) continue;
            std::deque<std::string> bandas;
            bandas.swap(perguntas);
            const std::optional<std::array<std::string, 3>> daConta = std::exchange(conta, std::nullopt);
            central::PedidoDeEnvio pedido;
            const bool enviar = podeEnviar();
            pedido.soAsNovas = !completo;
            pedido.tambem.assign(tambem.begin(), tambem.end());
            completo = novas = false;
            tambem.clear();
            l.unlock();

            for (const std::string& banda : bandas) {
                try {
                    conecta();
                    const auto outras = central::ChequeEmOutrasFiliais(
                        *conexao, central::DigitosDaBanda(banda), configuracao.filial);
                    QString aviso;
                    for (const auto& r : outras)
                        aviso += (aviso.isEmpty() ? "" : "\n") +
                                 QString::fromStdString(central::AvisoDeOutraFilial(r));
                    if (!aviso.isEmpty()) {
                        const std::lock_guard<std::mutex> g(m);
                        naJanela([b = QString::fromStdString(banda), aviso](EnvioCentral* d) {
                            emit d->PerguntaRespondida(b, aviso);
                        });
                    }
                } catch (const std::exception&) {
                    conexao.reset(); // no answer, nothing shown but the status
                }
            }
            if (daConta) try {
                    conecta();
                    const auto& [banco, agencia, numero] = *daConta;
                    auto outras = central::DevolucoesEmOutrasFiliais(*conexao, banco, agencia, numero,
                                                                     configuracao.filial);
                    if (!outras.empty()) {
                        const std::lock_guard<std::mutex> g(m);
                        naJanela([c = *daConta, outras = std::move(outras)](EnvioCentral* d) {
                            emit d->DevolucoesRespondidas(c[0], c[1], c[2], outras);
                        });
                    }
                } catch (const std::exception&) {
                    conexao.reset(); // no answer, nothing shown but the status
                }
            bool respondeu = true;
            if (enviar) {
                try {
                    conecta();
                    central::EnviaAoCentral(pasta, configuracao, *conexao, pedido);
                } catch (const std::exception&) {
                    conexao.reset();
                    respondeu = false;
                }
            }
            l.lock();
            if (!respondeu) proxima = std::chrono::steady_clock::now() + kDeNovo;
            if (!respondeu) {
                // Nothing is lost: the register still holds what was not acknowledged.
                completo = completo || pedido.soAsNovas == false;
                novas = novas || pedido.soAsNovas;
                tambem.insert(pedido.tambem.begin(), pedido.tambem.end());
            }
            const bool mudou = falhando != !respondeu;
            falhando = !respondeu;
            const bool maisAEnviar = completo || novas;
            if (enviar || mudou)
                naJanela(
                    [respondeu, maisAEnviar](EnvioCentral* d) { d->enviou(respondeu, maisAEnviar ? 1 : 0); });
        }
    }
};

EnvioCentral* EnvioCentral::Criar(const QString& pasta, QObject* parent) {
    const central::ConfiguracaoCentral c = lerCentral(pasta);
    if (!c.configurada()) return nullptr;
    return new EnvioCentral(pasta, c, parent);
}

EnvioCentral::EnvioCentral(const QString& pasta, const central::ConfiguracaoCentral& configuracao,
                           QObject* parent)
    : QObject(parent), trabalho_(std::make_shared<Trabalho>()) {
    const std::string problema = central::ProblemaDaConfiguracao(configuracao);
    trabalho_->pasta = pasta.toStdString();
    trabalho_->configuracao = configuracao;
    trabalho_->dono = this;
    if (!problema.empty()) {
        // A section that cannot be used is said where the status is, and nothing is sent.
        texto_ = QStringLiteral("Central: ") + QString::fromStdString(problema);
        return;
    }
    // What waited since the last run goes first.
    trabalho_->completo = true;
    trabalho_->t = std::thread([t = trabalho_] { t->laco(); });
}

EnvioCentral::~EnvioCentral() {
    {
        const std::lock_guard<std::mutex> l(trabalho_->m);
        trabalho_->fim = true;
        trabalho_->dono = nullptr;
    }
    trabalho_->cv.notify_all();
    // A worker held by a central or a folder that does not answer is left to end on its own (it
    // holds its shared state); the window does not wait for it.
    if (trabalho_->t.joinable()) trabalho_->t.detach();
}

void EnvioCentral::Ligar(PaginaValidacao& pagina) {
    auto* barra = pagina.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    if (!barra) return;
    auto* painel = new QLabel(texto_, barra);
    painel->setObjectName(QStringLiteral("pnlStatusCentral"));
    painel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    connect(this, &EnvioCentral::TextoMudou, painel, &QLabel::setText);
    // The same cheque at another office: beside the status, in the notice's colour (the page's own
    // notice has room for its own line only), until the next band is begun. A cheque recorded at once
    // (without confirmation) has left the field when the answer comes: it is said all the same.
    auto* outra = new QLabel(barra);
    outra->setObjectName(QStringLiteral("pnlOutraFilial"));
    outra->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    outra->setStyleSheet(QStringLiteral("color: rgb(176, 80, 0); font-weight: bold"));
    outra->hide();
    barra->insertPermanentWidget(0, outra);
    barra->addPermanentWidget(painel);
    connect(this, &EnvioCentral::PerguntaRespondida, outra,
            [this, outra](const QString& banda, const QString& aviso) {
                // An answer for an earlier band than the last one asked about is of no use.
                if (banda != ultimaPergunta_) return;
                outra->setText(aviso.section('\n', 0, 0));
                outra->setToolTip(aviso);
                outra->show();
            });
    // The account's returns at other offices go into the page's own warning of the account.
    connect(this, &EnvioCentral::DevolucoesRespondidas, &pagina,
            &PaginaValidacao::AcrescentarDevolucoesDeOutrasFiliais);
    connect(&pagina, &PaginaValidacao::BandaEsvaziada, outra, [outra] {
        outra->clear();
        outra->hide();
    });
}

void EnvioCentral::Ligar(PaginaCheques& pagina) {
    QWidget* painel = pagina.btAgenda->parentWidget();
    auto* botao = new QPushButton(QStringLiteral("Procurar em todas as &filiais"), painel);
    botao->setObjectName(QStringLiteral("btProcurarNasFiliais"));
    const QRect agenda = pagina.btAgenda->geometry();
    botao->setGeometry(agenda.right() + 7, agenda.top(), botao->sizeHint().width() + 8, agenda.height());
    botao->show();
    connect(botao, &QPushButton::clicked, &pagina, [this, &pagina] {
        auto* janela =
            new ProcuraEmTodasAsFiliais(trabalho_->configuracao, pagina.edLocalizar->text(), &pagina);
        janela->setAttribute(Qt::WA_DeleteOnClose);
        janela->show();
        janela->Procurar();
    });
}

void EnvioCentral::RegistroGravado(uint32_t recno) {
    if (!trabalho_->t.joinable()) return;
    {
        const std::lock_guard<std::mutex> l(trabalho_->m);
        trabalho_->novas = true;
        if (recno > 0) trabalho_->tambem.insert(recno);
    }
    trabalho_->cv.notify_all();
    ++porEnviar_;
    if (semRespostaDesde_.isEmpty()) mostra(QStringLiteral("Central: %1 cheques por enviar").arg(porEnviar_));
}

void EnvioCentral::PerguntaOutraFilial(const QString& banda) {
    if (!trabalho_->t.joinable()) return;
    ultimaPergunta_ = banda;
    {
        const std::lock_guard<std::mutex> l(trabalho_->m);
        trabalho_->perguntas.push_back(banda.toStdString());
    }
    trabalho_->cv.notify_all();
}

void EnvioCentral::PerguntaDevolucoes(const std::string& banco, const std::string& agencia,
                                      const std::string& conta) {
    if (!trabalho_->t.joinable()) return;
    {
        const std::lock_guard<std::mutex> l(trabalho_->m);
        trabalho_->conta = std::array<std::string, 3>{banco, agencia, conta};
    }
    trabalho_->cv.notify_all();
}

void EnvioCentral::enviou(bool respondeu, long long restantes) {
    if (respondeu) {
        semRespostaDesde_.clear();
        if (restantes == 0) porEnviar_ = 0;
        mostra(porEnviar_ == 0 ? QStringLiteral("Central: em dia")
                               : QStringLiteral("Central: %1 cheques por enviar").arg(porEnviar_));
        return;
    }
    if (semRespostaDesde_.isEmpty())
        semRespostaDesde_ = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    mostra(QStringLiteral("Central sem resposta desde %1 — os cheques ficam na pasta e seguem depois")
               .arg(semRespostaDesde_));
}

void EnvioCentral::mostra(const QString& texto) {
    if (texto == texto_) return;
    texto_ = texto;
    emit TextoMudou(texto_);
}

} // namespace morvane
