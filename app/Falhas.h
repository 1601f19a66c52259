#pragma once
// How the window talks to the clerk when something goes wrong or needs saying, and the one
// guard every handler runs in: an error ends the handler, shows the standard error box and
// the program goes on.
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

#include "lib/Errors.h"

class QWidget;

namespace morvane {

// The three kinds of message box of the program. Tests install a recorder instead of the
// real boxes, so no modal box ever waits for a click.
class Mensageiro {
public:
    virtual ~Mensageiro() = default;
    // Standard error box: caption "Morvane", stop icon, OK.
    virtual void erro(const QString& texto) = 0;
    // Plain message: caption "Morvane", no icon, OK.
    virtual void mensagem(const QString& texto) = 0;
    // Information box: caption "Information", information icon, OK.
    virtual void informacao(const QString& texto) = 0;
    // Question box: caption "Morvane", OK and Cancel; true for OK.
    virtual bool confirma(const QString& texto) = 0;
};

// The real message boxes.
class MensageiroCaixas : public Mensageiro {
public:
    void erro(const QString& texto) override;
    void mensagem(const QString& texto) override;
    void informacao(const QString& texto) override;
    bool confirma(const QString& texto) override;
};

// The messenger in use (the real boxes unless another one is installed).
Mensageiro& Mensagens();
// Installs a messenger, or the real boxes again with nullptr; returns the previous one
// (nullptr when it was the real boxes).
Mensageiro* InstalarMensageiro(Mensageiro* outro);

// The text of the error box: the message with a period appended when its last character
// comes after "." in Unicode order ("Arquivo em uso" -> "Arquivo em uso."; "Erro!" stays).
QString TextoDoErro(const QString& mensagem);

// The message of an exception as the clerk reads it (our messages are UTF-8).
QString MensagemDe(const std::exception& e);

// While the data folder does not answer, what failed is the folder, whatever the engine's own words
// (English, naming a file or a system error): the window installs a function that gives the text to
// show instead, given the failure's own, or an empty text to show that one (the folder answers, or
// the text already says what the folder has). nullptr uninstalls it.
void InstalarFalhaDaPasta(std::function<QString(const QString& mensagem)> explicacao);

// The text of a failure as the error box shows it: the folder's explanation while it does not
// answer, the exception's message otherwise.
QString MensagemDaFalha(const std::exception& e);

// Shows an exception in the standard error box; a SilentAbort shows nothing.
void MostraFalha(const std::exception& e);

// Runs a handler body; an Error (or any std::exception) is shown in the error box, a
// SilentAbort shows nothing. Returns whether the body ran to its end.
template <class Corpo> bool Protegido(Corpo&& corpo) {
    try {
        std::forward<Corpo>(corpo)();
        return true;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        Mensagens().erro(TextoDoErro(MensagemDaFalha(e)));
    }
    return false;
}

// Connects a signal to a handler of `dono` that runs inside the failure guard.
template <class Emissor, class Sinal, class Dono>
void Ligar(Emissor* emissor, Sinal sinal, Dono* dono, void (Dono::*handler)()) {
    QObject::connect(emissor, sinal, dono, [dono, handler] { Protegido([&] { (dono->*handler)(); }); });
}

} // namespace morvane
