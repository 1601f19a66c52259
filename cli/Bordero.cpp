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

std::string OpcaoExigida(const Contexto& contexto, const char* opcao) {
    const auto it = contexto.linha.opcoes.find(opcao);
    if (it == contexto.linha.opcoes.end() || it->second.empty())
        throw ErroDeUso(std::string("bordero precisa de ") + opcao);
    return it->second;
}

// The name the clerk knows the folder by, also when given as "." or with a trailing "/".
std::string NomeDaPasta(const std::string& pasta) {
    std::error_code erro;
    std::filesystem::path p = std::filesystem::absolute(pasta, erro).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    const std::string nome = p.filename().string();
    return nome.empty() ? p.string() : nome;
}

bool TerminaEmPdf(const std::string& nome) {
    const std::string fim = ".pdf";
    return nome.size() > fim.size() &&
           std::equal(fim.begin(), fim.end(), nome.end() - std::ptrdiff_t(fim.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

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
    const std::string daPasta = cadastro::SaidaNaPastaDosDados(saida, pasta);
    if (!daPasta.empty()) throw ErroDeUso(daPasta);

    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(ArquivoDaPasta(pasta, ""));
    registro->setOpenMode(data::OpenMode::ReadOnly);
    cadastro::Bordero bordero;
    bordero.dia = *dia;
    if (ExisteArquivo(registro->fileName())) {
        registro->open();
        // A cheque that came back and is still open is not taken to the bank.
        const std::set<std::string> devolvidos =
            cadastro::ChequesEmAberto(*cadastro::DevolucoesParaLer(*registro));
        bordero = cadastro::BorderoDoDia(*registro, *dia, &devolvidos);
    }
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

} // namespace morvane::cli
