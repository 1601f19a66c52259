#pragma once
// The rows as comma-separated values in UTF-8, the dialect the command line lists and imports
// (lib/Csv.h): texts as they are, numbers in their shortest text with a point, dates "AAAA-MM-DD",
// empty cells as empty fields. The file is put in place whole (lib/ArquivoNovo.h).
#include <string>

#include "lib/ArquivoNovo.h"
#include "lib/EscritorDeLinhas.h"

namespace morvane {

class PlanilhaCsv : public EscritorDeLinhas {
public:
    explicit PlanilhaCsv(std::string destino);

    void Cabecalho(const std::vector<std::string>& nomes) override;
    void Linha(const std::vector<Celula>& celulas) override;
    void Termina() override;

private:
    void Descarrega();

    ArquivoNovo arquivo_;
    std::string buffer_;
    bool terminado_ = false;
};

} // namespace morvane
