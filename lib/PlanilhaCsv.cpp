#include "lib/PlanilhaCsv.h"

#include <cstdio>

#include "lib/Csv.h"
#include "lib/Errors.h"

namespace morvane {
namespace {

constexpr std::size_t kBloco = 1 << 16;

void AcrescentaCelula(std::string& destino, const Celula& celula) {
    switch (celula.tipo) {
    case Celula::Vazia:
        break;
    case Celula::Texto:
        AcrescentaCampoCsv(destino, celula.texto);
        break;
    case Celula::Numero:
        destino += TextoDoNumero(celula.numero);
        break;
    case Celula::Data: {
        char texto[16];
        std::snprintf(texto, sizeof texto, "%04d-%02u-%02u", static_cast<int>(celula.data.year()),
                      static_cast<unsigned>(celula.data.month()), static_cast<unsigned>(celula.data.day()));
        destino += texto;
        break;
    }
    }
}

} // namespace

PlanilhaCsv::PlanilhaCsv(std::string destino) : EscritorDeLinhas(destino), arquivo_(std::move(destino)) {
    buffer_.reserve(kBloco + 1024);
}

void PlanilhaCsv::Cabecalho(const std::vector<std::string>& nomes) {
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        if (i > 0) buffer_ += ',';
        AcrescentaCampoCsv(buffer_, nomes[i]);
    }
    buffer_ += '\n';
}

void PlanilhaCsv::Linha(const std::vector<Celula>& celulas) {
    if (terminado_) throw Error("O arquivo " + destino() + " já foi gravado");
    for (std::size_t i = 0; i < celulas.size(); ++i) {
        if (i > 0) buffer_ += ',';
        AcrescentaCelula(buffer_, celulas[i]);
    }
    buffer_ += '\n';
    if (buffer_.size() >= kBloco) Descarrega();
}

void PlanilhaCsv::Descarrega() {
    arquivo_.Escreve(buffer_);
    buffer_.clear();
}

void PlanilhaCsv::Termina() {
    if (terminado_) throw Error("O arquivo " + destino() + " já foi gravado");
    Descarrega();
    arquivo_.PoeNoLugar();
    terminado_ = true;
}

} // namespace morvane
