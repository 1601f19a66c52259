#pragma once
// The window's side of the central server (central/): the register sent in the background, off the
// window's thread, after each recording and after each other change of the register (another
// program's, or the window's own grid's), seen within a second; the status of
// the sending for the status bar; and the question, when a band is validated, whether another office
// recorded the same cheque. A recording never waits for the central: it only says that it wrote. The
// register is the queue, so a central that does not answer only delays: what it has not acknowledged
// is sent when it answers again (tried again every few seconds).
//
// Without [CENTRAL] in MORVANE.INI nothing of this exists (Criar gives null): no thread, no timer.
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "cadastro/FichaDaConta.h"
#include "central/ConfiguracaoCentral.h"

class PaginaCheques;
class PaginaValidacao;
class QLabel;

namespace morvane {

class EnvioCentral : public QObject {
    Q_OBJECT
public:
    // Null when the folder's MORVANE.INI names no central. The sending reads the folder's register
    // through an opening of its own, on its own thread, and looks at the file there every second
    // (its size and times) for changes made otherwise than by a recording.
    static EnvioCentral* Criar(const QString& pasta, QObject* parent);
    ~EnvioCentral() override;

    // The status bar's panel and the duplicate question on the validation page.
    void Ligar(PaginaValidacao& pagina);
    // "Procurar em todas as filiais" on the register's page, beside its schedule's button.
    void Ligar(PaginaCheques& pagina);

    // The window wrote row `recno` (a recording): it goes at once, reading that row and the new ones.
    void RegistroGravado(uint32_t recno);
    // Asks, in the background, whether other offices hold the cheque of that band: PerguntaRespondida
    // comes with the notice ("Cheque já registrado na filial Centro em 03/01/2027 (R$ 1.234,56)"),
    // and nothing at all when the central does not answer.
    void PerguntaOutraFilial(const QString& banda);
    // Asks, in the background, for the account's returns at other offices (bank, branch and account
    // as the validation page shows them): DevolucoesRespondidas comes when there are some, nothing
    // at all when there are none or the central does not answer. Only the last account asked about
    // is answered.
    void PerguntaDevolucoes(const std::string& banco, const std::string& agencia, const std::string& conta);

    // "Central: em dia", "Central: 3 cheques por enviar" or "Central sem resposta desde 14:05 — os
    // cheques ficam na pasta e seguem depois".
    QString Texto() const { return texto_; }

signals:
    void TextoMudou(const QString& texto);
    void PerguntaRespondida(const QString& banda, const QString& aviso);
    void DevolucoesRespondidas(const std::string& banco, const std::string& agencia, const std::string& conta,
                               const std::vector<morvane::cadastro::DevolucaoDeOutraFilial>& outras);

private:
    struct Trabalho;
    EnvioCentral(const QString& pasta, const central::ConfiguracaoCentral& configuracao, QObject* parent);
    // From the worker, on the window's thread.
    void enviou(bool respondeu, long long restantes);
    void mostra(const QString& texto);

    std::shared_ptr<Trabalho> trabalho_;
    long long porEnviar_ = 0; // the window's recordings since the central last acknowledged
    QString texto_;
    QString semRespostaDesde_;
    QString ultimaPergunta_;
};

} // namespace morvane
