#pragma once
#include <set>
#include <string>
// The window "Agenda de depósitos": for a period, the total of the cheques to deposit on each day as
// a bar chart (the number of cheques on hover) and as a table, with the period's sums and the cheques
// without a deposit date apart. Choosing a day puts the register in deposit order on that day's first
// cheque, so the register page shows it. The schedule follows the register: a cheque recorded here or
// by another copy of the program shows within a second. The line below the chart tells the day
// chosen in the table or on the chart.
#include <QDate>
#include <QVector>
#include <QWidget>

#include "cadastro/Agenda.h"
#include "data/Dataset.h"

namespace morvane {
class DataEdit;
} // namespace morvane

class QBarSet;
class QChartView;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class VigiaDaPasta;

class AgendaDepositos : public QWidget {
    Q_OBJECT
public:
    // A window of its own, deleted when closed.
    AgendaDepositos(morvane::data::Dataset& tbCheques, QWidget* parent);
    ~AgendaDepositos() override;
    // The watch of the register's folder: the schedule's poll for other programs' changes then makes
    // no call into the folder, and reads it only while it has just answered.
    void setVigia(const VigiaDaPasta* vigia) { vigiaDaPasta_ = vigia; }

    enum class Periodo { Hoje, Proximos7Dias, Proximos30Dias, EsteMes };
    void EscolherPeriodo(Periodo periodo);
    // Any period; the quick choices are released.
    void DefinirPeriodo(const QDate& de, const QDate& ate);
    // The dates the fields show; invalid while a field holds no whole date.
    QDate De() const;
    QDate Ate() const;
    // Why the period shows nothing (a field without a date, De after Até); empty when it is sound.
    QString ProblemaDoPeriodo() const;

    // The register in deposit order, on the first cheque of that day; false (nothing moved) when the
    // day has none.
    bool EscolherDia(const QDate& dia);
    // Reads the schedule again and shows it.
    void Atualizar();
    // The period's cheques into a new workbook "agenda-AAAA-MM-DD-a-AAAA-MM-DD.xlsx" in the documents
    // folder (the temporary folder when there is none), handed to the desktop's program for it; the
    // file's place is shown below the chart. Returns the file, empty when nothing was written (the
    // register closed or the period unsound: the clerk is told why).
    QString ExportarPeriodo();

    const morvane::cadastro::Agenda& AgendaMostrada() const { return agenda_; }
    // The days of the chart's bars, in order (every day of a short period, else the days with cheques).
    const QVector<QDate>& DiasDoGrafico() const { return diasDoGrafico_; }
    // What hovering bar `indice` tells.
    QString DicaDaBarra(int indice) const;
    // The day last chosen in the table or on the chart (invalid: none); the line below the chart
    // tells it.
    QDate DiaEscolhido() const { return diaEscolhido_; }
    // That day while the period shown holds it (invalid otherwise): the day "Imprimir borderô" prints.
    QDate DiaMostrado() const;
    // The chart's bars (one set, a value per day in reais), made again at every reading.
    QBarSet* Barras() const { return barras_; }

    QPushButton* btHoje;
    QPushButton* btSeteDias;
    QPushButton* btTrintaDias;
    QPushButton* btEsteMes;
    morvane::DataEdit* edDe;
    morvane::DataEdit* edAte;
    QChartView* grafico;
    QTableWidget* tabela;
    QLabel* lblDica;
    QLabel* lblPeriodo;
    QLabel* lblSemData;
    QPushButton* btExportar;
    QPushButton* btBordero;
    QPushButton* btFechar;

private:
    void MostrarGrafico();
    void MostrarTabela();
    void MostrarDetalhe();
    QString DetalheDoDia(const QDate& dia) const;
    QString BancosDoDia(const QDate& dia) const;
    void Escolher(const QDate& dia);
    void AtualizarBotaoExportar();
    void DataDigitada(bool saiu);
    void BarraSobre(bool sobre, int indice);
    void Vigiar();
    void AtualizarLogo();
    void MarcarEscolha(QPushButton* escolhido);

    morvane::data::Dataset& tbCheques_;
    morvane::cadastro::Agenda agenda_;
    std::set<std::string> abertos_; // band digits of the cheques returned and still open
    QVector<QDate> diasDoGrafico_;
    QVector<int> diaDaBarra_; // index into agenda_.dias, -1 for a day without cheques
    QDate diaEscolhido_;
    QDate deLido_, ateLido_; // the period last read
    bool montandoTabela_ = false;
    QBarSet* barras_ = nullptr;
    QTimer* vigia_;
    const VigiaDaPasta* vigiaDaPasta_ = nullptr;
    morvane::data::ChangeStamp visto_;
    bool abertoVisto_ = false;
    bool atualizacaoPendente_ = false;
    bool mudandoPeriodo_ = false;
    bool mudandoOrdem_ = false; // the register put in deposit order by a day chosen here
    int inscricao_ = 0;
};
