#pragma once
// "Procurar em todas as filiais": the cheques of every office at the central whose band, account,
// cheque number or issuer hold a text, listed read-only with the office's name. The central is asked
// on a thread of its own: a central that does not answer says so in the window, which never freezes.
#include <QDialog>

#include <memory>

#include "central/ConfiguracaoCentral.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace morvane {

class ProcuraEmTodasAsFiliais : public QDialog {
    Q_OBJECT
public:
    ProcuraEmTodasAsFiliais(const central::ConfiguracaoCentral& configuracao, const QString& texto,
                            QWidget* parent = nullptr);
    ~ProcuraEmTodasAsFiliais() override;

    // At most so many cheques are listed; the count says when there were more.
    static constexpr int kLimite = 1000;

    QLineEdit* edTexto;
    QPushButton* btProcurar;
    QLabel* lbResultado;
    QTableWidget* tbCheques;

    void Procurar();

private:
    struct Pedido;
    void mostra(int pedido, const std::vector<std::vector<std::string>>& linhas, const QString& falha);

    central::ConfiguracaoCentral configuracao_;
    std::shared_ptr<Pedido> pedido_;
    int numero_ = 0;
};

} // namespace morvane
