#pragma once
// The window's side of the central server (central/): the register sent in the background, off the
// window's thread, after each recording and after each change another program makes; the status of
// the sending for the status bar; and the question, when a band is validated, whether another office
// recorded the same cheque. A recording never waits for the central: it only says that it wrote. The
// register is the queue, so a central that does not answer only delays: what it has not acknowledged
// is sent when it answers again (tried again every few seconds).
//
// Without [CENTRAL] in MORVANE.INI nothing of this exists (Criar gives null): no thread, no timer.
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "central/ConfiguracaoCentral.h"
#include "data/ChangeWatcher.h"

class PaginaCheques;
class PaginaValidacao;
class QLabel;

namespace morvane {
namespace data {
class Dataset;
}

class EnvioCentral : public QObject {
    Q_OBJECT
public:
    // Null when the folder's MORVANE.INI names no central. `tbCheques` is the window's register,
    // watched (without reading it) for other programs' changes; the sending reads the register through an
    // opening of its own.
    static EnvioCentral* Criar(const QString& pasta, data::Dataset& tbCheques, QObject* parent);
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

    // "Central: em dia", "Central: 3 cheques por enviar" or "Central sem resposta desde 14:05 — os
    // cheques ficam na pasta e seguem depois".
    QString Texto() const { return texto_; }

signals:
    void TextoMudou(const QString& texto);
    void PerguntaRespondida(const QString& banda, const QString& aviso);

private:
    struct Trabalho;
    EnvioCentral(const QString& pasta, const central::ConfiguracaoCentral& configuracao,
                 data::Dataset& tbCheques, QObject* parent);
    void verificaMudancas();
    // From the worker, on the window's thread.
    void enviou(bool respondeu, long long restantes);
    void mostra(const QString& texto);

    data::Dataset& tbCheques_;
    std::shared_ptr<Trabalho> trabalho_;
    QTimer vigia_;
    data::ChangeStamp carimbo_;
    bool temCarimbo_ = false;
    uint32_t linhas_ = 0;
    long long porEnviar_ = 0; // the window's recordings since the central last acknowledged
    QString texto_;
    QString semRespostaDesde_;
    QString ultimaPergunta_;
};

} // namespace morvane
