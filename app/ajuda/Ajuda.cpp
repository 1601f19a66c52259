/*
 * Holds the table of help topics, finds the topic for a control and hands out one help window per
 * top-level window. F1 takes the number from ContextoDoFoco to MostrarContexto, which looks up the
 * page and leaves the showing to MostrarAjuda. The data folder is kept here too, because a change
 * to it has to reload the page that displays it.
 */
#include "app/ajuda/Ajuda.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QVariant>
#include <QWidget>

#include "app/ajuda/JanelaAjuda.h"

// Resources live in the static library: they must be registered by name, outside any namespace.
static void RegistrarPaginas() {
    Q_INIT_RESOURCE(ajuda);
}

namespace morvane::ajuda {

namespace {

// The dynamic property that carries a control's help context.
constexpr const char* PropriedadeContexto = "contextoDeAjuda";

QUrl Pagina(const char* arquivo) {
    return QUrl(QStringLiteral("qrc:/ajuda/") + QLatin1String(arquivo));
}

QString& Pasta() {
    static QString pasta;
    return pasta;
}

} // namespace

const QList<Topico>& Topicos() {
    static const QList<Topico> topicos = [] {
        // Runs with the first call, so whoever takes an address from this table finds the pages
        // registered.
        RegistrarPaginas();
        // EnderecoDoSumario and EnderecoDoSobre take the first and the last entry: a new topic
        // goes between them.
        return QList<Topico>{
            {Pagina("index.html"), QStringLiteral("Sumário"), 0},
            {Pagina("validacao.html"), QStringLiteral("Validação"), ContextoValidacao},
            {Pagina("cheques.html"), QStringLiteral("Cheques"), ContextoCheques},
            {Pagina("bancos.html"), QStringLiteral("Bancos"), ContextoBancos},
            {Pagina("configurar.html"), QStringLiteral("Configurar"), ContextoConfigurar},
            {Pagina("leitor.html"), QStringLiteral("Ligar o leitor de cheques"), 0},
            {Pagina("arquivos.html"), QStringLiteral("Os arquivos e a pasta da rede"), 0},
            {Pagina("linha-de-comando.html"), QStringLiteral("O morvane-cli (linha de comando)"), 0},
            {Pagina("sobre.html"), QStringLiteral("Sobre o Morvane"), 0},
        };
    }();
    return topicos;
}

QUrl EnderecoDoSumario() {
    return Topicos().front().endereco;
}

QUrl EnderecoDoSobre() {
    return Topicos().back().endereco;
}

QUrl EnderecoDoContexto(int contexto) {
    // Several topics carry 0, and the search below would return the first of them, the contents.
    if (contexto == 0) return {};
    for (const Topico& t : Topicos())
        if (t.contexto == contexto) return t.endereco;
    return {};
}

void DefinirContexto(QWidget* controle, int contexto) {
    controle->setProperty(PropriedadeContexto, contexto);
}

int ContextoDe(const QWidget* controle) {
    // A control without the property gives an invalid QVariant, which converts to 0, the value for
    // no context.
    return controle->property(PropriedadeContexto).toInt();
}

int ContextoDoFoco(const QWidget* foco) {
    // A field without a number inside a page marked ContextoCheques yields 6. With no focus at all
    // the loop is skipped.
    for (const QWidget* w = foco; w; w = w->parentWidget())
        if (const int contexto = ContextoDe(w)) return contexto;
    return 0;
}

void DefinirPastaDeDados(const QString& pasta) {
    // Stored before the reload, which reads it back through PastaDeDados.
    Pasta() = pasta;
    // A help window already showing "Sobre" follows the change.
    for (QWidget* w : QApplication::topLevelWidgets())
        for (JanelaAjuda* janela : w->findChildren<JanelaAjuda*>())
            if (janela->Endereco() == EnderecoDoSobre()) janela->Recarregar();
}

QString PastaDeDados() {
    return Pasta();
}

JanelaAjuda* JanelaDe(const QWidget* dono) {
    // Starting from window(), any control of the same window finds the same help window, the one
    // MostrarAjuda parented there.
    return dono->window()->findChild<JanelaAjuda*>(QString(), Qt::FindDirectChildrenOnly);
}

JanelaAjuda* MostrarAjuda(QWidget* dono, const QUrl& topico) {
    JanelaAjuda* janela = JanelaDe(dono);
    if (!janela) {
        janela = new JanelaAjuda(dono->window());
        janela->Abrir(topico);
        // The contents it starts on were never seen: Voltar starts with the first topic shown.
        janela->txtPagina->clearHistory();
    } else {
        janela->Abrir(topico);
    }
    if (janela->isMinimized())
        janela->showNormal();
    else
        janela->show();
    janela->raise();
    janela->activateWindow();
    return janela;
}

JanelaAjuda* MostrarContexto(QWidget* dono, int contexto) {
    const QUrl topico = EnderecoDoContexto(contexto);
    return topico.isEmpty() ? nullptr : MostrarAjuda(dono, topico);
}

void LigarTeclaDeAjuda(QWidget* janela) {
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), janela);
    f1->setObjectName(QStringLiteral("teclaDeAjuda"));
    f1->setContext(Qt::WindowShortcut);
    // The focus is read when the key is pressed. Where no context is found, MostrarContexto
    // returns nullptr and nothing opens.
    QObject::connect(f1, &QShortcut::activated, janela,
                     [janela] { MostrarContexto(janela, ContextoDoFoco(QApplication::focusWidget())); });
}

} // namespace morvane::ajuda
