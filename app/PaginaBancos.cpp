/*
 * Builds the page where bank rules are edited and has a rule judged before its row is written. The
 * constructor lays out the grid, its navigator and a lower panel, gives the dataset's fields the
 * column titles as labels, and sets a before-post handler on the dataset. That handler reads the
 * row's five values and either returns, which lets the post go on, or throws, which stops it. The
 * dataset is held by reference, so it must outlive the page.
 */
#include "app/PaginaBancos.h"

#include <QFrame>
#include <QGroupBox>
#include <QVBoxLayout>
#include <cctype>
#include <string>

#include "app/Falhas.h"
#include "app/GradeDados.h"
#include "app/PaginaGrade.h"
#include "cadastro/RegraDeBanco.h"
#include "cadastro/Tables.h"
#include "controls/Navegador.h"
#include "data/Dataset.h"

namespace {

// Works on the first byte alone: "banco" becomes "Banco", and an empty text comes back empty. The
// cast matters because toupper is undefined for a negative char, which a byte of an accented
// letter can be.
std::string PrimeiraMaiuscula(std::string texto) {
    if (!texto.empty()) texto[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(texto[0])));
    return texto;
}

} // namespace

PaginaBancos::PaginaBancos(morvane::data::Dataset& tbBancos, QWidget* parent)
    : QWidget(parent), tbBancos_(tbBancos) {
    setObjectName(QStringLiteral("tbsBancos"));
    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);

    namespace b = morvane::cadastro::bancos;
    // The rule's messages name the values by these titles too.
    static const morvane::cadastro::NomesDaRegra Titulos{"Banco", "Nome", "Razão", "Tamanho", "Calcular"};
    const auto titulo = [](const std::string& t) { return QString::fromStdString(t); };
    const QList<ModeloTabela::Coluna> colunas = {{QLatin1String(b::BANCO), titulo(Titulos.banco)},
                                                 {QLatin1String(b::NOME), titulo(Titulos.nome)},
                                                 {QLatin1String(b::RAZAO), titulo(Titulos.razao)},
                                                 {QLatin1String(b::TAMANHO), titulo(Titulos.tamanho)},
                                                 {QLatin1String(b::DV), titulo(Titulos.dv)}};
    // The trailing blank of the caption is the table's own.
    const auto partes = morvane::MontaGrade(
        this, coluna, tbBancos_, colunas, "GroupBox1",
        QStringLiteral("Bancos com número de Conta diferente na linha superior "), "DBNavigator1", "DBGrid1");
    GroupBox1 = partes.grupo;
    DBNavigator1 = partes.navegador;
    DBGrid1 = partes.grade;
    // Columns are addressed by their position in the list above: 2 is Razão, 3 Tamanho and 4
    // Calcular. Reordering that list means changing these numbers too.
    DBGrid1->setLarguraFixa(2, 50);
    DBGrid1->setLarguraFixa(3, 50);
    DBGrid1->setColunaSimNao(4);
    for (const auto& c : colunas)
        tbBancos_.fieldByName(c.campo.toStdString()).setDisplayLabel(c.titulo.toStdString());

    // A rule is judged here as morvane-cli bancos judges it: errors keep the row in editing,
    // warnings ask before the row is written.
    tbBancos_.setBeforePost([](morvane::data::Dataset& ds) {
        namespace c = morvane::cadastro;
        const auto texto = [&ds](const char* campo) { return ds.fieldByName(campo).asString(); };
        const c::RegraParaGravar regra{texto(b::BANCO), texto(b::NOME), texto(b::RAZAO), texto(b::TAMANHO),
                                       texto(b::DV)};
        // Titulos is static, so this handler can use it without a capture, even after the
        // constructor has returned.
        const auto problemas = c::ProblemasDaRegra(regra, ds, ds.recNo(), Titulos);
        if (problemas.empty()) return;
        const bool erro = c::TemErro(problemas);
        std::string mensagens;
        // One error and two warnings give a single line, the error's; two warnings alone give
        // both, one per line.
        for (const auto& p : problemas)
            if (!erro || p.gravidade == c::Gravidade::Erro) {
                if (!mensagens.empty()) mensagens += '\n';
                mensagens += PrimeiraMaiuscula(p.mensagem);
            }
        if (erro) throw morvane::Error(mensagens);
        if (!morvane::Mensagens().confirma(QString::fromStdString(mensagens) +
                                           QStringLiteral("\n\nGravar assim mesmo?")))
            throw morvane::SilentAbort();
    });

    Panel4 = new QFrame(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(41);
    coluna->addWidget(Panel4);
}

// Passing false undoes both steps, so the same call serves when the folder answers again.
void PaginaBancos::MostrarPastaSemResposta(bool semResposta) {
    DBGrid1->modelo()->setPastaSemResposta(semResposta);
    DBNavigator1->setEnabled(!semResposta);
}
