#pragma once
// The help window: the pages in a text browser with back, forward and the contents page, the
// list of topics, and a search over every page that ignores letter case and accents (a clerk
// types "cabecalho" as often as "cabeçalho").
#include <QList>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QToolButton;

namespace morvane::ajuda {

// The browser of the pages; it writes the data folder in use into the topic "Sobre o Morvane"
// each time that page is loaded.
class NavegadorAjuda : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int tipo, const QUrl& nome) override;
};

class JanelaAjuda : public QWidget {
    Q_OBJECT
public:
    // dono: the window the help belongs to; the help window is a window of its own, kept with it.
    explicit JanelaAjuda(QWidget* dono);

    void Abrir(const QUrl& topico);
    // The page shown.
    QUrl Endereco() const;
    // The topics that hold every word of `texto`, in the order of the contents; letter case and
    // accents do not count. Nothing for a text without words.
    QList<QUrl> Procurar(const QString& texto) const;
    // Opens a topic found by a search with the first place of the search's first word selected.
    void AbrirEncontrado(const QUrl& topico, const QString& texto);
    // The page shown again, with what changed since it was loaded (the data folder).
    void Recarregar();

    QToolButton* btVoltar;
    QToolButton* btAvancar;
    QToolButton* btSumario;
    QListWidget* lstConteudo;
    QLineEdit* edProcurar;
    QListWidget* lstEncontrados;
    NavegadorAjuda* txtPagina;

private:
    void LinkClicado(const QUrl& link);
    void PaginaMudou(const QUrl& endereco);
    void MostrarEncontrados();

    // The text of each topic with case and accents folded, in the order of the contents; read
    // at the first search.
    mutable QList<QString> textos_;
};

// The text with each letter reduced to its base letter and its case folded, one character for
// one (positions in the folded text are positions in the original).
QString Dobrar(const QString& texto);

} // namespace morvane::ajuda
