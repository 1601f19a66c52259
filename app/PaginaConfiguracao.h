#pragma once
// The page "&Configurar": the nine option lists (reader, due date, recording, recording without
// confirmation, the reader's port and its line), the device each port number stands for, the
// advice to buy a reader when none is used, and the button that saves the choices. The lists
// hold the settings while the program runs; the page gives them as a value and shows a value
// read from the configuration file. Applying and saving them is the window's work.
#include <QList>
#include <QWidget>

#include "app/config/Configuracao.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace morvane {
class Comm;
} // namespace morvane

class PaginaConfiguracao : public QWidget {
    Q_OBJECT
public:
    // comm: the reader's port, whose device for each port number the page shows.
    PaginaConfiguracao(const morvane::Comm& comm, QWidget* parent);

    // The controls Tab and Enter visit, in that order.
    QList<QWidget*> OrdemDeTabulacao() const;

    // The index each list shows.
    morvane::Configuracao Escolhas() const;
    // Each list shows its setting's index (-1: no item chosen). The lists' change handlers do
    // not run: they answer the clerk's choices only.
    void MostrarEscolhas(const morvane::Configuracao& config);
    // The device of each port number, beside the port list and as the hint of its items.
    void MostrarDispositivo();

    // The controls.
    QComboBox* cbLeitor;
    QComboBox* cbGravar;
    QComboBox* cbGravarDireto;
    QComboBox* cbVencto;
    QGroupBox* grpLigado;
    QComboBox* cbPorta;
    QLabel* lblDispositivo;
    QFrame* pnlConf;
    QComboBox* cbVelocidade;
    QComboBox* cbParidade;
    QComboBox* cbDataBits;
    QComboBox* cbStopBits;
    QFrame* pnlComprar;
    QPlainTextEdit* Memo1;
    QPushButton* btConfigurar;

private:
    struct ListaDoCampo {
        QComboBox* lista;
        int morvane::Configuracao::*campo;
    };
    std::array<ListaDoCampo, 9> Listas() const;

    const morvane::Comm& comm_;
};
