#pragma once
// The returned cheques on the register's page: the "Devolver" and "Devolvidos" buttons, the mark of a
// returned row still open in the grid, the count and sum of the open returns; and the "Devolvidos"
// window, which lists the open returns and settles them (deposited again on a day, paid, taken back).
#include <QDialog>
#include <QLabel>
#include <set>
#include <string>

#include "data/Dataset.h"

class GradeDados;
class QDateEdit;
class QFrame;
class QPushButton;
class QTableWidget;

class PaginaDevolvidos : public QDialog {
    Q_OBJECT
public:
    PaginaDevolvidos(morvane::data::Dataset& tbCheques, QWidget* parent);
    QTableWidget* tabela;
    QDateEdit* edRedeposito;
    QPushButton* btRedepositado;
    QPushButton* btPago;
    QPushButton* btRetirado;
    void Atualizar();

signals:
    void resolvida();

private:
    void Resolver(char situacao);
    morvane::data::Dataset& tbCheques_;
    std::vector<uint32_t> linhas_;
};

// The buttons, the mark and the count on the register's page, made by the page with one call.
class DevolucoesNaPagina : public QObject {
    Q_OBJECT
public:
    // The buttons go into `painel` from `x` on; the mark into the grid's model.
    DevolucoesNaPagina(morvane::data::Dataset& tbCheques, GradeDados& grade, QFrame* painel, int x);
    ~DevolucoesNaPagina() override;
    QPushButton* btDevolver;
    QPushButton* btDevolvidos;
    QLabel* lblDevolvidos;
    // Reads the returns again (once, not per painted line) and repaints the marks and the count.
    void Atualizar();

private:
    morvane::data::Dataset& tbCheques_;
    GradeDados& grade_;
    std::set<std::string> abertos_; // band digits of the open returns
    QString visto_;                 // the returns' file as last read (size and time)
    int inscricao_ = 0;
    QString Carimbo() const;
};
