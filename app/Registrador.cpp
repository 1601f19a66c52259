#include "app/Registrador.h"

#include <QDir>
#include <QFile>
#include <chrono>

#include "app/Falhas.h"
#include "app/VigiaDaPasta.h"
#include "cadastro/Registro.h"
#include "cadastro/RegrasBanco.h"
#include "cadastro/Tables.h"
#include "data/Dataset.h"
#include "lib/Errors.h"

Registrador::Registrador(QObject* parent)
    : QObject(parent), tbCheques(morvane::cadastro::makeChequesTable()),
      tbBancos(morvane::cadastro::makeBancosTable()), vigia_(new VigiaDaPasta(this)) {
    vigia_->setArquivosAbertos([this] {
        std::vector<VigiaDaPasta::ArquivoAberto> abertos;
        for (const morvane::data::Dataset* tabela : {tbCheques.get(), tbBancos.get()})
            if (tabela->active()) abertos.push_back({tabela->fileName(), tabela->fileDescriptor()});
        return abertos;
    });
    connect(vigia_, &VigiaDaPasta::respondeu, this,
            [this] { morvane::Protegido([this] { ConferirArquivosAbertos(); }); });
}

Registrador::~Registrador() = default;

void Registrador::DefinirPasta(const QString& pastaDados) {
    // Both tables are still closed here, the only moment their folder and mode may change.
    std::string pasta = QFile::encodeName(QDir(pastaDados).absolutePath()).toStdString();
    if (!pasta.ends_with('/')) pasta += '/';
    tbCheques->setFilePath(pasta);
    tbBancos->setFilePath(pasta);
    pasta.pop_back();
    vigia_->setPasta(pasta);
    // Tables on a medium that may only be read (a write-protected stick, a CD, a share) still
    // open: the bank rules correct the upper line, the register can be browsed, and recording
    // says why it cannot write.
    tbCheques->setOpenMode(morvane::data::OpenMode::ReadWriteIfAllowed);
    tbBancos->setOpenMode(morvane::data::OpenMode::ReadWriteIfAllowed);
}

void Registrador::AbrirRegras() {
    tbBancos->open();
    GuardarRegras();
}

bool Registrador::AbrirRegistro() {
    if (tbCheques->active()) return false;
    tbCheques->open();
    return true;
}

void Registrador::FecharRegistro() {
    if (tbCheques->active()) tbCheques->close();
}

void Registrador::Fechar() {
    tbBancos->close();
    if (tbCheques->active()) tbCheques->close();
}

QString Registrador::ArquivoDoRegistro() const {
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(tbCheques->fileName())));
}

QString Registrador::PorQueSomenteLeitura() const {
    const std::string& porque = tbCheques->readOnlyBecause();
    return porque.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(porque));
}

Registrador::BandaNaFila Registrador::TirarDaFila() {
    BandaNaFila lida = bandasNaFila_.front();
    bandasNaFila_.pop_front();
    return lida;
}

std::optional<morvane::RegraBanco> Registrador::RegraDoBanco(const std::string& banco) {
    // A folder late to answer would hold the window for the rule: the rules as last read stand in,
    // so the upper line is still the one the table gives.
    if (!vigia_->respondeAgora()) {
        if (const auto vista = regrasVistas_.find(banco); vista != regrasVistas_.end()) return vista->second;
        return regrasGuardadas_ ? regrasGuardadas_(banco) : std::nullopt;
    }
    // A closed bank-rules table (it failed to open at start-up) holds no rules: the account
    // is then taken as the band gives it.
    std::optional<morvane::RegraBanco> regra = morvane::cadastro::RegrasDe(*tbBancos)(banco);
    regrasVistas_[banco] = regra;
    return regra;
}

void Registrador::GuardarRegras() {
    regrasVistas_.clear();
    try {
        regrasGuardadas_ = morvane::cadastro::RegrasLidas(*tbBancos);
    } catch (const std::exception&) {
        regrasGuardadas_ = nullptr; // the live look-ups still fill regrasVistas_
    }
}

void Registrador::ReabrirRegistro() {
    if (tbCheques->active()) ReabrirTabela(*tbCheques);
}

void Registrador::ReabrirRegras() {
    if (tbBancos->active())
        ReabrirTabela(*tbBancos);
    else
        tbBancos->open();
    GuardarRegras();
}

void Registrador::ConferirArquivosAbertos() {
    // As the looks found them: the window's thread does not look at the openings itself.
    for (morvane::data::Dataset* tabela : {tbCheques.get(), tbBancos.get()})
        if (tabela->active() && vigia_->aberturaMorta(tabela->fileName())) ReabrirTabela(*tabela);
}

void Registrador::ReabrirTabela(morvane::data::Dataset& tabela) {
    // A row being typed into a grid could not be written through the dead opening anyway.
    const uint32_t atual =
        tabela.active() && tabela.state() != morvane::data::DatasetState::Insert ? tabela.recNo() : 0;
    tabela.close();
    tabela.open();
    if (&tabela == tbCheques.get()) emit registroReaberto(tabela.readOnly());
    if (atual != 0) tabela.moveToRecNo(atual);
}

QString Registrador::ChequeNaoGravadoSemPasta() const {
    return QStringLiteral(
               "%1. O cheque não foi gravado e continua nos campos; grave-o de novo quando a pasta "
               "responder.")
        .arg(vigia_->aviso());
}

void Registrador::Gravar(const std::function<PaginaValidacao::Cheque()>& cheque, const ComEspera& comEspera,
                         const std::function<void()>& falhou) {
    // The folder is looked at now, not only at the next tick: one that went away and is back
    // has its tables opened again before the cheque goes in, and one whose server hangs is
    // found (within a bound) before the window's thread writes into it and waits with it.
    if (!vigia_->verifica()) {
        falhou();
        throw morvane::Error(ChequeNaoGravadoSemPasta().toStdString());
    }
    try {
        GravarNoRegistro(cheque, comEspera);
        return;
    } catch (...) {
        // The band stays for the clerk to try again; a note that it was recorded before would
        // read as if this attempt had worked.
        falhou();
        const bool arquivoMorto = tbCheques->active() && !tbCheques->watcher().fileAnswers();
        if (!vigia_->verifica()) throw morvane::Error(ChequeNaoGravadoSemPasta().toStdString());
        if (!arquivoMorto) throw;
    }
    // The folder answers but the register's opening died with the share's last server: nothing
    // could be written through it, so the cheque goes in once through a new opening.
    if (!tbCheques->watcher().fileAnswers()) ReabrirTabela(*tbCheques);
    try {
        GravarNoRegistro(cheque, comEspera);
    } catch (...) {
        falhou();
        throw;
    }
}

void Registrador::GravarNoRegistro(const std::function<PaginaValidacao::Cheque()>& cheque,
                                   const ComEspera& comEspera) {
    if (!tbCheques->active())
        throw morvane::Error(
            QStringLiteral("O cadastro de cheques %1 não está aberto: o cheque não foi gravado.")
                .arg(ArquivoDoRegistro())
                .toStdString());
    if (tbCheques->readOnly())
        throw morvane::Error(
            QStringLiteral("O cadastro de cheques %1 está somente para leitura%2: o cheque não foi gravado.")
                .arg(ArquivoDoRegistro(), PorQueSomenteLeitura())
                .toStdString());
    // The split and the upper line are the band's own, never what another band left in the fields.
    const PaginaValidacao::Cheque c = cheque();
    // The date is the one the field shows; a text that is no whole date is not recorded as
    // some other date.
    if (!c.deposito.isValid())
        throw morvane::Error(
            QStringLiteral("'%1' is not a valid date").arg(c.depositoMostrado).toStdString());
    const auto dia = [](const QDate& d) -> std::optional<std::chrono::year_month_day> {
        if (!d.isValid()) return std::nullopt;
        return std::chrono::year_month_day{std::chrono::year{d.year()},
                                           std::chrono::month{static_cast<unsigned>(d.month())},
                                           std::chrono::day{static_cast<unsigned>(d.day())}};
    };
    const auto registro =
        morvane::cadastro::ChequeDaLinha(c.banda.texto, c.linha, c.valor, dia(c.deposito),
                                         dia(QDate::currentDate()), c.emitente.toStdString());
    // A lock another copy holds is waited for (up to a bound) with the window saying so.
    comEspera([&] {
        // A row left pending in the register's grid is written (or dropped) first, as the look-up
        // would; one the register refuses is that row's problem, and said so.
        if (tbCheques->state() != morvane::data::DatasetState::Browse) try {
                tbCheques->modified() ? tbCheques->post() : tbCheques->cancel();
            } catch (const morvane::cadastro::ChequeRecusado& e) {
                throw morvane::Error(
                    std::string(
                        "Cheque não gravado: a linha em edição na página Cheques não pode ser gravada: ") +
                    e.what());
            }
        try {
            morvane::cadastro::GravaNoRegistro(*tbCheques, registro, c.linhaNoRegistro);
            if (gravado_) gravado_(tbCheques->recNo());
        } catch (const morvane::cadastro::ChequeRecusado& e) {
            throw morvane::Error(std::string("Cheque não gravado: ") + e.what());
        }
    });
}
