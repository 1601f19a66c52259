#include "cadastro/Armazenamento.h"

#include "cadastro/BandaImpressa.h"
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Tables.h"
#include "cmc7/CMC7Lib.h"
#include "lib/Biblioteca.h"
#include "lib/CodePage.h"
#include "lib/TextoAnsi.h"
#include "lib/TextoUtf8.h"

namespace morvane::cadastro {

std::string BandaAnsi(std::string_view bandaUtf8) {
    // The band routines read 255 characters at most, 4 UTF-8 bytes each.
    std::string ansi = ParaAnsi(bandaUtf8.substr(0, 4 * TamanhoTextoCurto));
    ansi.resize(TextoCurto(ansi).size());
    return ansi;
}

bool BandaValida(std::string_view bandaUtf8) {
    return ValidaCMC7(BandaAnsi(bandaUtf8));
}

std::string BandaParaGuardar(std::string_view bandaUtf8) {
    const std::size_t fim = bandaUtf8.find_last_not_of(' ');
    return std::string(bandaUtf8.substr(0, fim == std::string_view::npos ? 0 : fim + 1));
}

std::string ProblemaDoTexto(std::string_view utf8, std::string_view campo, std::size_t largura,
                            int paginaDeCodigo) {
    std::string bytes, ruim;
    if (!toCodePage(paginaDeCodigo, utf8, bytes, &ruim))
        return "o caractere \"" + ruim + "\" não pode ser gravado em " + std::string(campo) +
               " (página de código " + std::to_string(paginaDeCodigo) + ")";
    // One byte per character in a single-byte code page.
    if (bytes.size() > largura)
        return std::string(campo) + " tem " + std::to_string(bytes.size()) + " caracteres; cabem " +
               std::to_string(largura);
    return {};
}

std::string ProblemaDoEmitente(std::string_view emitenteUtf8) {
    const std::size_t posicao = PosicaoDoPrimeiroControle(emitenteUtf8);
    if (posicao == 0) return {};
    return "O emitente não pode ter caracteres de controle (posição " + std::to_string(posicao) + ")";
}

std::string MotivoDeRecusa(const ChequeParaGravar& cheque, int paginaDeCodigo) {
    std::string motivo =
        ProblemaDoTexto(BandaImpressa(cheque.cmc7), "a banda", cheques::kLarguraCMC7, paginaDeCodigo);
    if (motivo.empty()) motivo = ProblemaDoEmitente(cheque.emitente);
    if (motivo.empty())
        motivo =
            ProblemaDoTexto(cheque.emitente, cheques::EMITENTE, cheques::kLarguraEmitente, paginaDeCodigo);
    return motivo;
}

} // namespace morvane::cadastro
