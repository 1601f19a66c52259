#include "app/PaginaGrade.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "app/Aparencia.h"
#include "app/Falhas.h"
#include "app/GradeDados.h"
#include "app/NavegavelDoDataset.h"
#include "controls/Navegador.h"

namespace morvane {

PartesDaGrade MontaGrade(QWidget* pagina, QVBoxLayout* coluna, morvane::data::Dataset& ds,
                         QList<ModeloTabela::Coluna> colunas, const char* nomeGrupo, const QString& titulo,
                         const char* nomeNavegador, const char* nomeGrade) {
    PartesDaGrade p{};
    p.grupo = new QGroupBox(titulo, pagina);
    p.grupo->setObjectName(QLatin1String(nomeGrupo));
    TituloNaMoldura(p.grupo);
    auto* dentro = new QVBoxLayout(p.grupo);
    dentro->setContentsMargins(2, 2, 2, 2); // the caption's room is the box's own
    dentro->setSpacing(0);

    p.modelo = new ModeloTabela(ds, std::move(colunas), pagina);
    p.navegador = new Navegador(p.grupo);
    p.navegador->setObjectName(QLatin1String(nomeNavegador));
    p.grade = new GradeDados(p.modelo, p.grupo);
    p.grade->setObjectName(QLatin1String(nomeGrade));
    dentro->addWidget(p.navegador);
    dentro->addWidget(p.grade, 1);
    coluna->addWidget(p.grupo, 1);

    p.navegador->setConfirma([](const QString& texto) { return Mensagens().confirma(texto); });
    p.navegador->setFalha([](const std::exception& e) { MostraFalha(e); });
    // As a data-aware grid does when its navigator posts: the open editor's text goes into the field
    // first.
    GradeDados* grade = p.grade;
    QObject::connect(p.navegador, &Navegador::antesDeAgir, grade, [grade] { grade->gravaEditor(); });
    // A new row is typed from its first column, whatever column the clerk was in.
    QObject::connect(p.navegador, &Navegador::agiu, grade, [grade](Navegador::Botao b) {
        if (b == Navegador::Botao::Inserir) grade->vaiParaPrimeiraColuna();
    });
    p.navegador->setTabela(std::make_unique<NavegavelDoDataset>(ds));
    return p;
}

} // namespace morvane
