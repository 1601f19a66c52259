#pragma once
// What the window records with, apart from the window: the register (Cheques.dbf) and the bank
// rules (Bancos.dbf) of the data folder, the watcher of that folder, the bands the reader read while
// a cheque was still in hand, and the recording of a cheque with its one retry through a new opening
// after the share's server went away. The window builds the pages, gives the clerk's orders and
// shows what this object reports; nothing here waits on the window's controls.
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/PaginaValidacao.h"
#include "cmc7/LinhaSuperior.h"

class VigiaDaPasta;

namespace morvane::data {
class Dataset;
} // namespace morvane::data

class Registrador : public QObject {
    Q_OBJECT
public:
    explicit Registrador(QObject* parent = nullptr);
    ~Registrador() override;

    // The two tables, created closed; DefinirPasta gives them their folder.
    morvane::data::Dataset& TabelaCheques() const { return *tbCheques; }
    morvane::data::Dataset& TabelaBancos() const { return *tbBancos; }
    // The data folder's watcher: whether it answers, and since when it does not.
    VigiaDaPasta& Vigia() const { return *vigia_; }

    // The folder of both tables (the data folder); only while both are closed.
    void DefinirPasta(const QString& pastaDados);
    // The bank rules opened, and read for the moments the folder is late to answer.
    void AbrirRegras();
    // The register opened for recording; true when it was closed and is open now.
    bool AbrirRegistro();
    void FecharRegistro();
    // Both tables closed, as the window closes.
    void Fechar();
    // The register's file as the clerk reads it, and " (why)" when it is read-only because of its
    // index, else nothing.
    QString ArquivoDoRegistro() const;
    QString PorQueSomenteLeitura() const;

    // The data folder answers again: the tables are opened again by path (their old openings stay dead
    // after a share's server went away); the bank rules, opened also when they failed to open before,
    // are read again.
    void ReabrirRegistro();
    void ReabrirRegras();

    // The bank-rules row of a three-digit bank code: the rules as last read while the folder is late
    // to answer, so the window never waits with it.
    std::optional<morvane::RegraBanco> RegraDoBanco(const std::string& banco);

    // Bands read while the validation page still held one to record, oldest first: none is lost.
    struct BandaNaFila {
        QString banda;
        bool outraPagina = false; // read while another page was shown
    };
    void PorNaFila(BandaNaFila lida) { bandasNaFila_.push_back(std::move(lida)); }
    bool TemNaFila() const { return !bandasNaFila_.empty(); }
    BandaNaFila TirarDaFila();

    // Runs `corpo` while a wait for another copy's lock is shown to the clerk.
    using ComEspera = std::function<void(const std::function<void()>& corpo)>;
    // Records the cheque `cheque` gives (asked once per attempt, when the register is ready for it).
    // The folder is looked at first; a register whose opening died with the share's last server while
    // the folder answers is opened again and the cheque goes in once through the new opening.
    // `falhou` hears each failed attempt. Errors are the clerk's message, the cheque not recorded.
    void Gravar(const std::function<PaginaValidacao::Cheque()>& cheque, const ComEspera& comEspera,
                const std::function<void()>& falhou);
    // Heard with the row of each cheque recorded (the sending to the central server).
    void AoGravar(std::function<void(uint32_t linha)> gravado) { gravado_ = std::move(gravado); }

signals:
    // The register was opened again by path; it may be read-only now.
    void registroReaberto(bool somenteLeitura);

private:
    void GravarNoRegistro(const std::function<PaginaValidacao::Cheque()>& cheque, const ComEspera& comEspera);
    // The clerk's message when a cheque could not be recorded because the folder does not answer.
    QString ChequeNaoGravadoSemPasta() const;
    // A table whose open file no longer answers while its folder does (the share came back between
    // two looks) is opened again too.
    void ConferirArquivosAbertos();
    void ReabrirTabela(morvane::data::Dataset& tabela);
    // The bank rules as read while the folder answered, for a band validated while it is late.
    void GuardarRegras();

    std::unique_ptr<morvane::data::Dataset> tbCheques;
    std::unique_ptr<morvane::data::Dataset> tbBancos;
    VigiaDaPasta* vigia_;
    morvane::BuscaRegra regrasGuardadas_;
    std::unordered_map<std::string, std::optional<morvane::RegraBanco>> regrasVistas_;
    std::deque<BandaNaFila> bandasNaFila_;
    std::function<void(uint32_t)> gravado_;
};
