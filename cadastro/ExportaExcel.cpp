#include "cadastro/ExportaExcel.h"

#include <vector>

#include "cadastro/CamposDoRegistro.h"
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

// The cell of the field in the current row (no `linha`) or in a row read on its own.
template <class... Linha> Celula CelulaDe(const data::Field& campo, const Linha&... linha) {
    switch (campo.type()) {
    case data::FieldType::String: {
        std::string texto = campo.asString(linha...);
        return texto.empty() ? Celula() : Celula{Celula::Texto, std::move(texto), 0, {}, -1};
    }
    case data::FieldType::Date: {
        const auto data = campo.asDate(linha...);
        return data ? Celula::DeData(*data) : Celula();
    }
    default: {
        std::string texto = TrocaVirgula(campo.asString(linha...));
        if (texto.empty()) return {};
        if (const auto numero = NumeroExato(texto))
            return Celula::DeNumero(*numero, CasasMostradas(campo.fieldName()));
        return Celula{Celula::Texto, std::move(texto), 0, {}, -1};
    }
    }
}

void ExigeQueCaiba(data::Dataset& dataset, const EscritorDeLinhas& escritor) {
    // The reported count includes deleted rows; only when it is too large are the live rows counted.
    const std::uint32_t cabem = escritor.LinhasQueCabem();
    if (dataset.recordCount() <= cabem) return;
    const std::size_t vivas = dataset.reader().liveRecNos(dataset.indexName()).size();
    if (vivas > cabem)
        throw Error("A tabela tem " + std::to_string(vivas) + " linhas e uma planilha comporta só " +
                    std::to_string(cabem) + " abaixo do cabeçalho; nada foi exportado");
}

std::vector<std::string> Cabecalho(data::Dataset& dataset) {
    std::vector<std::string> nomes;
    for (int i = 0; i < dataset.fieldCount(); ++i)
        nomes.push_back(dataset.field(i).displayLabel());
    return nomes;
}

} // namespace

Celula CelulaDoCampo(const data::Field& campo, const data::RowView& linha) {
    return CelulaDe(campo, linha);
}

Celula CelulaDoCampo(const data::Field& campo) {
    return CelulaDe(campo);
}

void ExportaExcel(data::Dataset& dataset, EscritorDeLinhas& escritor, const EntregaDoArquivo& mostra,
                  const ProgressoDaExportacao& progresso) {
    {
        ControlesDesligados desligados(dataset);
        dataset.first(); // also ends a pending edit: a changed row is saved first
        ExigeQueCaiba(dataset, escritor);
        escritor.Cabecalho(Cabecalho(dataset));
        const int campos = dataset.fieldCount();
        std::vector<Celula> celulas(static_cast<std::size_t>(campos));
        const std::uint32_t total = dataset.recordCount();
        for (std::uint32_t j = 0; j < total && !dataset.eof(); ++j) {
            if (progresso && j % kLinhasPorAviso == 0 && !progresso(j, total)) throw ExportacaoCancelada();
            for (int i = 0; i < campos; ++i)
                celulas[static_cast<std::size_t>(i)] = CelulaDoCampo(dataset.field(i));
            escritor.Linha(celulas);
            dataset.next();
        }
        desligados.Religa();
    }
    if (mostra) {
        escritor.Termina();
        mostra(escritor.destino());
        return;
    }
    ControlesDesligados desligados(dataset);
    escritor.Termina();
    desligados.Religa();
}

void ExportaLinhas(data::Dataset& dataset, EscritorDeLinhas& escritor, const PercursoDeLinhas& percorre,
                   const EntregaDoArquivo& mostra) {
    ExigeQueCaiba(dataset, escritor);
    escritor.Cabecalho(Cabecalho(dataset));
    const int campos = dataset.fieldCount();
    std::vector<Celula> celulas(static_cast<std::size_t>(campos));
    percorre([&](const data::RowView& row) {
        for (int i = 0; i < campos; ++i)
            celulas[static_cast<std::size_t>(i)] = CelulaDoCampo(dataset.field(i), row);
        escritor.Linha(celulas);
        return true;
    });
    escritor.Termina();
    if (mostra) mostra(escritor.destino());
}

} // namespace morvane::cadastro
