#pragma once
// The program's help: pages in Brazilian Portuguese compiled into the program and shown in a
// help window of its own (JanelaAjuda). F1 finds its topic by the help context of the focused
// control or of the nearest of its parents that has one; only the four pages carry one.
#include <QList>
#include <QString>
#include <QUrl>

class QWidget;

namespace morvane::ajuda {

class JanelaAjuda;

// Help context numbers of the pages.
inline constexpr int ContextoValidacao = 1;
inline constexpr int ContextoBancos = 5;
inline constexpr int ContextoCheques = 6;
inline constexpr int ContextoConfigurar = 7;

// One page of the help, in the order of the contents list.
struct Topico {
    QUrl endereco;
    QString titulo;
    int contexto; // 0: reached from the contents only
};
const QList<Topico>& Topicos();
QUrl EnderecoDoSumario();
QUrl EnderecoDoSobre();
// The page of a help context; an empty address when no page has it.
QUrl EnderecoDoContexto(int contexto);

void DefinirContexto(QWidget* controle, int contexto);
int ContextoDe(const QWidget* controle);
// What F1 asks for with `foco` focused: the first nonzero context from the control up through
// its parents; 0 when none has one.
int ContextoDoFoco(const QWidget* foco);

// The data folder in use, shown in the topic "Sobre o Morvane" (the one place a support person
// finds it when the program runs from a menu).
void DefinirPastaDeDados(const QString& pasta);
QString PastaDeDados();

// The help window of `dono`'s window: created on first use and owned by it, shown and raised at
// `topico` afterwards.
JanelaAjuda* MostrarAjuda(QWidget* dono, const QUrl& topico);
// The help window at a context's page; nothing (nullptr) for a context without one.
JanelaAjuda* MostrarContexto(QWidget* dono, int contexto);
// The help window already created for `dono`'s window, if any.
JanelaAjuda* JanelaDe(const QWidget* dono);

// F1 anywhere in `janela` opens the topic of the focused control's context.
void LigarTeclaDeAjuda(QWidget* janela);

} // namespace morvane::ajuda
