/*
 * Takes the clerk from the register's current row to a recorded return. DevolverLinhaAtual checks
 * the row, reads its band and runs the dialog, which only collects input and writes nothing. After
 * OK it packs band, code, day and note into one request, and RegistraDevolucao gets it with both
 * tables.
 */
#include "app/DialogoDevolucao.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/Falhas.h"
#include "cadastro/ChequeRecusado.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/MotivosDeDevolucao.h"
#include "cadastro/Tables.h"

DialogoDevolucao::DialogoDevolucao(const QString& banda, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Devolver cheque"));
    auto* forma = new QFormLayout(this);
    forma->addRow(QStringLiteral("Cheque:"), new QLabel(banda, this));
    edData = new QDateEdit(QDate::currentDate(), this);
    edData->setObjectName(QStringLiteral("edData"));
    edData->setCalendarPopup(true);
    edData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    forma->addRow(QStringLiteral("&Voltou em:"), edData);
    cbMotivo = new QComboBox(this);
    cbMotivo->setObjectName(QStringLiteral("cbMotivo"));
    // Each item shows code and description but carries the code alone as its data; motivo() reads
    // that, so the wording shown never reaches the request.
    for (const auto& m : morvane::cadastro::MotivosDeDevolucao())
        cbMotivo->addItem(QString::fromStdString(m.codigo + " - " + m.descricao),
                          QString::fromStdString(m.codigo));
    forma->addRow(QStringLiteral("&Motivo:"), cbMotivo);
    edObs = new QLineEdit(this);
    edObs->setObjectName(QStringLiteral("edObs"));
    edObs->setMaxLength(morvane::cadastro::devolucoes::kLarguraObs);
    forma->addRow(QStringLiteral("&Observação:"), edObs);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    forma->addRow(botoes);
}

QString DialogoDevolucao::motivo() const {
    return cbMotivo->currentData().toString();
}

std::unique_ptr<morvane::data::Dataset> DevolucoesParaGravar(const morvane::data::Dataset& tbCheques) {
    auto t = morvane::cadastro::makeDevolucoesTable();
    // Set before open(), from the register's own path, so the returns follow whichever register is
    // in use.
    t->setFilePath(tbCheques.filePath());
    t->open();
    return t;
}

bool DevolverLinhaAtual(morvane::data::Dataset& tbCheques, QWidget* parent) {
    using morvane::data::DatasetState;
    // Record number 0 means no current row, and any state but Browse means the row is not settled
    // yet.
    if (!tbCheques.active() || tbCheques.recNo() == 0 || tbCheques.state() != DatasetState::Browse) {
        morvane::Mensagens().mensagem(
            QStringLiteral("Escolha na grade o cheque que voltou (uma linha já gravada)."));
        return false;
    }
    const QString banda =
        QString::fromStdString(tbCheques.fieldByName(morvane::cadastro::cheques::CMC7).asString());
    DialogoDevolucao dialogo(banda, parent);
    // Cancel, Esc and closing the window all end here, before the returns' table is opened or
    // created.
    if (dialogo.exec() != QDialog::Accepted) return false;
    const QDate d = dialogo.edData->date();
    // QDate gives plain ints while chrono's month and day take unsigned: 05/03 becomes month(3)
    // and day(5).
    const morvane::cadastro::PedidoDeDevolucao pedido{banda.toStdString(), dialogo.motivo().toStdString(),
                                                      std::chrono::year(d.year()) /
                                                          std::chrono::month(unsigned(d.month())) /
                                                          std::chrono::day(unsigned(d.day())),
                                                      dialogo.edObs->text().toStdString()};
    // Only a refusal is turned into a message; other errors, such as a failed open, go on to the
    // caller. The returns' table is released before the message shows.
    try {
        const auto devolucoes = DevolucoesParaGravar(tbCheques);
        morvane::cadastro::RegistraDevolucao(tbCheques, *devolucoes, pedido);
    } catch (const morvane::cadastro::ChequeRecusado& e) {
        morvane::Mensagens().mensagem(morvane::MensagemDe(e));
        return false;
    }
    return true;
}
