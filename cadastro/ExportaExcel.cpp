#include "cadastro/ExportaExcel.h"

#include <cstdio>

#include "lib/Biblioteca.h"

namespace morvane::cadastro {
namespace {

// Rows between two calls of the progress callback: often enough for a responsive Cancel, rarely
// enough to cost nothing.
constexpr std::uint32_t kLinhasPorAviso = 256;

// The dataset's bound views do not follow the walk while one of these lives.
class ControlesDesligados {
public:
    explicit ControlesDesligados(data::Dataset& dataset) : dataset_(dataset) { dataset_.disableControls(); }
    ~ControlesDesligados() {
        // On the way out of a failure: the failure is what the clerk must see.
        try {
            Religa();
        } catch (...) {
        }
    }
    ControlesDesligados(const ControlesDesligados&) = delete;
    ControlesDesligados& operator=(const ControlesDesligados&) = delete;

    void Religa() {
        if (!ligado_) {
            ligado_ = true;
            dataset_.enableControls();
        }
    }

private:
    data::Dataset& dataset_;
    bool ligado_ = false;
};

std::string MesPrimeiro(const std::chrono::year_month_day& data) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%02u/%02u/%04d", static_cast<unsigned>(data.month()),
                  static_cast<unsigned>(data.day()), static_cast<int>(data.year()));
    return texto;
}

// The cell's text of the field in the current row (no `linha`) or in a row read on its own.
template <class... Linha> std::string Texto(const data::Field& campo, const Linha&... linha) {
    switch (campo.type()) {
    case data::FieldType::String: {
        std::string texto = "'"; // appended, not "'" + ...: g++ 12 warns falsely on that (-Wrestrict)
        texto += campo.asString(linha...);
        return texto;
    }
    case data::FieldType::Date: {
        const auto data = campo.asDate(linha...);
        return data ? MesPrimeiro(*data) : std::string();
    }
    default:
        return TrocaVirgula(campo.asString(linha...));
    }
}

void ExigeQueCaiba(data::Dataset& dataset) {
    // The reported count includes deleted rows; only when it is too large are the live rows counted.
    if (dataset.recordCount() <= kLinhasDeDados) return;
    const std::size_t vivas = dataset.liveRecNos().size();
    if (vivas > kLinhasDeDados)
        throw Error("A tabela tem " + std::to_string(vivas) + " linhas e uma planilha comporta só " +
                    std::to_string(kLinhasDeDados) + " abaixo do cabeçalho; nada foi exportado");
}

} // namespace

std::string TextoDaCelula(const data::Field& campo, const data::RowView& linha) {
    return Texto(campo, linha);
}

std::string TextoDaCelula(const data::Field& campo) {
    return Texto(campo);
}

void ExportaExcel(data::Dataset& dataset, Planilha& planilha, bool salvar, const std::string& nomeArquivo,
                  const ProgressoDaExportacao& progresso) {
    planilha.AdicionaPasta();
    {
        ControlesDesligados desligados(dataset);
        dataset.first(); // also ends a pending edit: a changed row is saved first
        ExigeQueCaiba(dataset);
        const int campos = dataset.fieldCount();
        for (int i = 0; i < campos; ++i)
            planilha.PoeCelula(1, static_cast<std::uint32_t>(i + 1), dataset.field(i).displayLabel());
        const std::uint32_t total = dataset.recordCount();
        for (std::uint32_t j = 0; j < total && !dataset.eof(); ++j) {
            if (progresso && j % kLinhasPorAviso == 0 && !progresso(j, total)) throw ExportacaoCancelada();
            for (int i = 0; i < campos; ++i)
                planilha.PoeCelula(j + 2, static_cast<std::uint32_t>(i + 1), TextoDaCelula(dataset.field(i)));
            dataset.next();
        }
        planilha.AjustaColunas();
        desligados.Religa();
    }
    if (!salvar) {
        planilha.Mostra();
        return;
    }
    ControlesDesligados desligados(dataset);
    planilha.SalvaComo(nomeArquivo);
    planilha.Fecha();
    desligados.Religa();
}

void ExportaLinhas(data::Dataset& dataset, Planilha& planilha, const PercursoDeLinhas& percorre, bool salvar,
                   const std::string& nomeArquivo) {
    planilha.AdicionaPasta();
    ExigeQueCaiba(dataset);
    const int campos = dataset.fieldCount();
    for (int i = 0; i < campos; ++i)
        planilha.PoeCelula(1, static_cast<std::uint32_t>(i + 1), dataset.field(i).displayLabel());
    std::uint32_t linha = 2;
    percorre([&](const data::RowView& row) {
        for (int i = 0; i < campos; ++i)
            planilha.PoeCelula(linha, static_cast<std::uint32_t>(i + 1),
                               TextoDaCelula(dataset.field(i), row));
        ++linha;
        return true;
    });
    planilha.AjustaColunas();
    if (!salvar) {
        planilha.Mostra();
        return;
    }
    planilha.SalvaComo(nomeArquivo);
    planilha.Fecha();
}

} // namespace morvane::cadastro
