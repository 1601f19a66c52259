#pragma once
// Rows of typed cells written into a file: a header of column names, then one row of cells after
// another, then Termina, which puts the complete file in its destination's place. A writer dropped
// before Termina leaves no file.
//
// The file's kind follows the destination's extension (EscritorPara): a workbook (.xlsx) or comma
// separated values (.csv) with the same cells.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// What the clerk reads when no spreadsheet program can take a workbook.
inline constexpr const char* kVersaoIncompativel = "Versão do excel incompatível";

struct Celula {
    enum Tipo { Vazia, Texto, Numero, Data };
    Tipo tipo = Vazia;
    std::string texto;                  // Texto: taken as it is, never as a number, date or formula
    double numero = 0;                  // Numero
    std::chrono::year_month_day data{}; // Data: a day without time
    int casas = -1; // Numero: the decimals a workbook shows it with, the number unchanged; -1: as it is

    static Celula DeTexto(std::string_view t) { return {Texto, std::string(t), 0, {}, -1}; }
    static Celula DeNumero(double n, int casas = -1) { return {Numero, {}, n, {}, casas}; }
    static Celula DeData(std::chrono::year_month_day d) { return {Data, {}, 0, d, -1}; }
    bool operator==(const Celula&) const = default;
};

// The number a plain decimal text names ("-12.5", "7", "0.25"; a point as decimal separator, no
// exponent, no sign but "-"), when a double keeps every digit of it (15 significant digits at most).
// Otherwise nothing: such a text is to be kept as a text, not rounded.
std::optional<double> NumeroExato(std::string_view texto);

// The shortest text that reads back as the same number, without exponent ("0.1", "-1234567.89").
std::string TextoDoNumero(double numero);

class EscritorDeLinhas {
public:
    explicit EscritorDeLinhas(std::string destino) : destino_(std::move(destino)) {}
    virtual ~EscritorDeLinhas() = default;
    EscritorDeLinhas(const EscritorDeLinhas&) = delete;
    EscritorDeLinhas& operator=(const EscritorDeLinhas&) = delete;

    const std::string& destino() const { return destino_; }
    // The rows below the header the file can take.
    virtual std::uint32_t LinhasQueCabem() const { return UINT32_MAX; }

    // Once, first.
    virtual void Cabecalho(const std::vector<std::string>& nomes) = 0;
    virtual void Linha(const std::vector<Celula>& celulas) = 0;
    // The complete file takes the destination's name. Throws Error ("Não foi possível gravar ...");
    // no file is left then.
    virtual void Termina() = 0;

private:
    std::string destino_;
};

enum class FormatoDeArquivo { Xlsx, Csv };

// By the name's extension, in any case: ".xlsx" or ".csv"; anything else: none.
std::optional<FormatoDeArquivo> FormatoDoNome(std::string_view arquivo);

// The writer for that file, its kind by FormatoDoNome; its file is created now (Error when it cannot
// be, or the extension is neither).
std::unique_ptr<EscritorDeLinhas> EscritorPara(const std::string& arquivo);

} // namespace morvane
