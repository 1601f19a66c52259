/*
 * Searches the central for cheques matching a typed text and lists them in a read-only table.
 * Procurar numbers each search and hands copies of the number, text and configuration to a
 * detached thread, which opens its own connection and gathers the rows. The thread posts rows or
 * error text back to the window's thread, where mostra fills the table. The two sides share only
 * Pedido, whose window pointer the destructor clears under the mutex.
 */
#include "app/ProcuraEmTodasAsFiliais.h"

#include "cadastro/CamposDoRegistro.h"
#include "central/Conexao.h"
#include "central/Consultas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

namespace morvane {

// What a search thread shares with the window: the window, while it exists.
struct ProcuraEmTodasAsFiliais::Pedido {
    // Held by the search thread from reading janela until its call is queued, so the window cannot
    // be destroyed in between.
    std::mutex m;
    ProcuraEmTodasAsFiliais* janela = nullptr;
};

ProcuraEmTodasAsFiliais::ProcuraEmTodasAsFiliais(const central::ConfiguracaoCentral& configuracao,
                                                 const QString& texto, QWidget* parent)
    : QDialog(parent), configuracao_(configuracao), pedido_(std::make_shared<Pedido>()) {
    // No lock is needed here, since no search thread exists yet.
    pedido_->janela = this;
    setObjectName(QStringLiteral("ProcuraEmTodasAsFiliais"));
    setWindowTitle(QStringLiteral("Procurar em todas as filiais"));
    auto* coluna = new QVBoxLayout(this);
    auto* linha = new QHBoxLayout;
    auto* rotulo = new QLabel(QStringLiteral("&Procurar:"), this);
    edTexto = new QLineEdit(texto, this);
    edTexto->setObjectName(QStringLiteral("edTexto"));
    edTexto->setPlaceholderText(QStringLiteral("banda, conta, cheque ou emitente"));
    rotulo->setBuddy(edTexto);
    btProcurar = new QPushButton(QStringLiteral("Procurar"), this);
    btProcurar->setObjectName(QStringLiteral("btProcurar"));
    btProcurar->setDefault(true);
    linha->addWidget(rotulo);
    linha->addWidget(edTexto, 1);
    linha->addWidget(btProcurar);
    coluna->addLayout(linha);
    lbResultado = new QLabel(this);
    lbResultado->setObjectName(QStringLiteral("lbResultado"));
    coluna->addWidget(lbResultado);
    // Column 0 is the office and register field i is column i + 1; mostra counts on this order.
    QStringList titulos{QStringLiteral("FILIAL")};
    for (const cadastro::CampoDoRegistro& campo : cadastro::kCamposDoRegistro)
        titulos << QString::fromLatin1(campo.nome);
    tbCheques = new QTableWidget(0, int(titulos.size()), this);
    tbCheques->setObjectName(QStringLiteral("tbCheques"));
    tbCheques->setHorizontalHeaderLabels(titulos);
    tbCheques->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbCheques->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbCheques->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    coluna->addWidget(tbCheques, 1);
    connect(btProcurar, &QPushButton::clicked, this, &ProcuraEmTodasAsFiliais::Procurar);
    connect(edTexto, &QLineEdit::returnPressed, this, &ProcuraEmTodasAsFiliais::Procurar);
    resize(1000, 500);
}

ProcuraEmTodasAsFiliais::~ProcuraEmTodasAsFiliais() {
    // After this lock a search thread either finds a null pointer or has already queued its call,
    // which Qt drops along with the destroyed window.
    const std::lock_guard<std::mutex> l(pedido_->m);
    pedido_->janela = nullptr;
}

void ProcuraEmTodasAsFiliais::Procurar() {
    // Raised before the configuration is checked, so a late answer to an earlier search cannot
    // replace the problem shown below.
    const int numero = ++numero_;
    if (const std::string problema = central::ProblemaDaConfiguracao(configuracao_); !problema.empty()) {
        lbResultado->setText(QString::fromStdString(problema));
        return;
    }
    lbResultado->setText(QStringLiteral("Procurando na central..."));
    // A search whose answer has not come yet goes on alone; only the last one asked is shown.
    std::thread([pedido = pedido_, configuracao = configuracao_, numero,
                 texto = edTexto->text().toStdString()] {
        std::vector<std::vector<std::string>> linhas;
        QString falha;
        try {
            const int espera = central::EsperaDaCentralMs();
            central::Conexao conexao(central::TextoDeConexao(configuracao, espera), espera);
            central::FiltroDaCentral filtro;
            // One row beyond the limit tells "exactly 1000" from "more than 1000": with 1001 rows
            // back, mostra lists 1000 and asks for more text.
            filtro.limite = kLimite + 1;
            central::ProcuraNaCentral(conexao, texto, filtro,
                                      [&](const std::vector<std::string>& l) { linhas.push_back(l); });
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the whole program, so it travels
            // to the window as text; an empty falha means success.
            falha = QString::fromStdString(e.what());
        }
        // Taken only once the central has answered or failed, so closing the window never waits
        // for a search.
        const std::lock_guard<std::mutex> l(pedido->m);
        if (ProcuraEmTodasAsFiliais* janela = pedido->janela)
            QMetaObject::invokeMethod(
                janela,
                [janela, numero, linhas = std::move(linhas), falha] {
                    janela->mostra(numero, linhas, falha);
                },
                Qt::QueuedConnection);
    }).detach();
}

void ProcuraEmTodasAsFiliais::mostra(int pedido, const std::vector<std::vector<std::string>>& linhas,
                                     const QString& falha) {
    // If search 1 answers after search 2 was asked, numero_ is already 2 and the answer is
    // dropped.
    if (pedido != numero_) return;
    if (!falha.isEmpty()) {
        lbResultado->setText(falha);
        return;
    }
    const int mostradas = std::min<int>(int(linhas.size()), kLimite);
    tbCheques->setRowCount(mostradas);
    // Values and dates as the register's grid shows them; the columns are the office's and then the
    // register's, in its order.
    const auto coluna = [](const char* nome) {
        // The + 1 skips the office's column: the register's first field gives 1.
        for (size_t i = 0; i < std::size(cadastro::kCamposDoRegistro); ++i)
            if (std::string_view(cadastro::kCamposDoRegistro[i].nome) == nome) return int(i) + 1;
        // Matches no column, as c starts at 0, so the field would merely go unformatted.
        return -1;
    };
    const int valor = coluna(cadastro::cheques::VALOR), deposito = coluna(cadastro::cheques::DEPOSITO),
              inclusao = coluna(cadastro::cheques::INCLUSAO);
    for (int i = 0; i < mostradas; ++i)
        for (int c = 0; c < tbCheques->columnCount() && c < int(linhas[size_t(i)].size()); ++c) {
            std::string texto = linhas[size_t(i)][size_t(c)];
            // An empty value stays a blank cell and is not passed to EmReais.
            if (c == valor && !texto.empty()) texto = central::EmReais(texto);
            if (c == deposito || c == inclusao) texto = central::DataMostrada(texto);
            auto* item = new QTableWidgetItem(QString::fromStdString(texto));
            if (c == valor) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            tbCheques->setItem(i, c, item);
        }
    if (linhas.empty())
        lbResultado->setText(QStringLiteral("Nenhum cheque encontrado nas filiais"));
    else if (int(linhas.size()) > kLimite)
        lbResultado->setText(
            QStringLiteral("Os primeiros %1 cheques encontrados; digite mais do texto").arg(kLimite));
    else
        lbResultado->setText(QStringLiteral("%1 cheques encontrados").arg(linhas.size()));
    tbCheques->resizeColumnsToContents();
}

} // namespace morvane
