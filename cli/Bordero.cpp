// morvane-cli bordero: the deposit slip of one day as a PDF. The register is only read.
#include "cadastro/Bordero.h"
#include "cadastro/Agenda.h"
#include "cadastro/ArquivosDaPasta.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "impressao/PdfDoBordero.h"
#include "lib/ArquivoNovo.h"
#include "lib/Errors.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>

namespace morvane::cli {
namespace {

// Treats an option given with an empty value like a missing one, so callers get text that is not
// empty or an ErroDeUso naming the option.
std::string OpcaoExigida(const Contexto& contexto, const char* opcao) {
    const auto it = contexto.linha.opcoes.find(opcao);
    if (it == contexto.linha.opcoes.end() || it->second.empty())
        throw ErroDeUso(std::string("bordero precisa de ") + opcao);
    return it->second;
}

// The name the clerk knows the folder by, also when given as "." or with a trailing "/".
std::string NomeDaPasta(const std::string& pasta) {
    // The error_code overload reports a failure through erro instead of throwing; the name is just
    // a label on the slip. Example: "." inside /dados becomes "/dados/." and normalizes to
    // "/dados/", which has no filename, so the parent "/dados" is taken and the result is "dados".
    // For "/" there is no name even then, and the whole path is returned.
    std::error_code erro;
    std::filesystem::path p = std::filesystem::absolute(pasta, erro).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    const std::string nome = p.filename().string();
    return nome.empty() ? p.string() : nome;
}

// Compares the last four characters without regard to case, so "a.PDF" passes. The strict ">"
// refuses a bare ".pdf", and also guards the iterator arithmetic against names shorter than the
// ending. The cast to unsigned char is needed because std::tolower is undefined for negative
// values, which bytes of accented names can be.
bool TerminaEmPdf(const std::string& nome) {
    const std::string fim = ".pdf";
    return nome.size() > fim.size() &&
           std::equal(fim.begin(), fim.end(), nome.end() - std::ptrdiff_t(fim.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

// Checks go from cheap to costly: the options, then the folder, then where the output would land,
// and the register is opened last. Each refusal up to there is an ErroDeUso or comes from the
// folder check, and the PDF is written in a single step at the end.
int ExecutaBordero(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("bordero não aceita argumentos: " + contexto.linha.argumentos.front());
    const std::string pasta = PastaExigida(contexto);
    const std::string textoDoDia = OpcaoExigida(contexto, "--dia");
    const auto dia = LeData(textoDoDia);
    if (!dia) throw ErroDeUso("--dia deve ser uma data AAAA-MM-DD: " + textoDoDia);
    const std::string saida = OpcaoExigida(contexto, "--saida");
    if (!TerminaEmPdf(saida)) throw ErroDeUso("--saida deve terminar em .pdf: " + saida);
    ExigePasta(pasta);
    // Returns the reason as text, empty when the output may be written there. It needs both paths,
    // so it runs after the folder has been checked, and before anything is read or written.
    const std::string daPasta = cadastro::SaidaNaPastaDosDados(saida, pasta);
    if (!daPasta.empty()) throw ErroDeUso(daPasta);

    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(ArquivoDaPasta(pasta, ""));
    registro->setOpenMode(data::OpenMode::ReadOnly);
    cadastro::Bordero bordero;
    // Set here because BorderoDoDia is skipped when there is no register; the slip then still has
    // its day but no cheques.
    bordero.dia = *dia;
    if (ExisteArquivo(registro->fileName())) {
        registro->open();
        // A cheque that came back and is still open is not taken to the bank.
        const std::set<std::string> devolvidos =
            cadastro::ChequesEmAberto(*cadastro::DevolucoesParaLer(*registro));
        // Replaces the whole slip, including the day set above. The returned cheques are passed
        // along so that the slip leaves them out of its counts and totals.
        bordero = cadastro::BorderoDoDia(*registro, *dia, &devolvidos);
    }
    // Covers an empty day, a day whose cheques all came back, and a folder without a register.
    // Leaving before GravaInteiro means that an earlier PDF of the same name is left as it was.
    if (bordero.cheques == 0) {
        contexto.err << "nenhum cheque para depositar em " << cadastro::DataBrasileira(*dia)
                     << "; o borderô não foi gravado\n";
        return SaidaInvalida;
    }
    // Written as the exports are: a failure, or a killed program, leaves no file, and a file of that
    // name is only replaced by a whole slip.
    GravaInteiro(saida, impressao::PdfDoBordero(bordero, NomeDaPasta(pasta)));
    return SaidaOk;
}

namespace {

constexpr OpcaoDeComando kOpcoesBordero[] = {
    {"--dia", "AAAA-MM-DD", "dia do depósito"},
    {"--saida", "ARQUIVO.pdf", "o borderô a gravar"},
};

} // namespace

// The help lists the exit statuses and the rules for ARQUIVO that ExecutaBordero enforces; the two
// have to change together.
Comando ComandoBordero() {
    return {
        "bordero",
        "grava em PDF o borderô de depósito de um dia",
        "bordero --dia AAAA-MM-DD --saida ARQUIVO.pdf",
        "Grava em ARQUIVO (PDF, A4 retrato) o borderô de depósito do dia: os cheques\n"
        "não excluídos do registro da PASTA com essa data de depósito, agrupados por\n"
        "banco, cada um com banco, agência, conta, número do cheque, valor (R$ 1.234,56)\n"
        "e emitente; o subtotal e a quantidade de cada banco; a quantidade e o total do\n"
        "dia. Cada página traz a data, o seu número e, no rodapé, o nome da pasta. É o\n"
        "mesmo borderô que o botão \"Imprimir borderô\" da agenda mostra.\n"
        "\n"
        "O texto leva a fonte embutida: todo caractere do registro sai como está. Não\n"
        "precisa de tela (funciona num terminal ou numa tarefa agendada).\n"
        "\n"
        "O PDF é gravado sem nome (ou com um nome oculto) na pasta de ARQUIVO e só no\n"
        "fim recebe o nome pedido: uma falha ou uma interrupção não deixa arquivo pela\n"
        "metade. ARQUIVO deve terminar em .pdf e não pode ser um dos arquivos da PASTA\n"
        "(por qualquer caminho ou link). Um dia sem cheques é recusado e nada é gravado.\n"
        "\n"
        "Saída: 0 gravado, 1 dia sem cheques, 2 erro de uso, de leitura ou de gravação.\n"
        "\n"
        "Exemplo:\n"
        "  morvane-cli --pasta /dados bordero --dia 2024-03-15 --saida bordero.pdf\n",
        kOpcoesBordero,
        &ExecutaBordero,
    };
}

} // namespace morvane::cli
