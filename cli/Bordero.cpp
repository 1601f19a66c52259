// morvane-cli bordero: the deposit slip of one day as a PDF. The register is only read.
#include "cadastro/Bordero.h"
#include "cadastro/Agenda.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"
#include "cli/Valores.h"
#include "lib/Errors.h"
#include "lib/PdfSimples.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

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

// Written under another name beside the destination and renamed into place only when whole: a
// failure leaves no half file, and a file of that name is only replaced by a whole slip.
void GravaInteiro(const std::string& destino, const std::string& bytes) {
    std::filesystem::path pasta = std::filesystem::path(destino).parent_path();
    if (pasta.empty()) pasta = ".";
    std::string modelo = (pasta / ".bordero-XXXXXX").string();
    const int fd = mkstemp(modelo.data());
    if (fd < 0) throw Error("não foi possível gravar " + destino + ": " + std::strerror(errno));
    const auto falha = [&](int codigo) {
        ::close(fd);
        ::unlink(modelo.c_str());
        throw Error("não foi possível gravar " + destino + ": " + std::strerror(codigo));
    };
    for (size_t feito = 0; feito < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
        if (n < 0) {
            if (errno == EINTR) continue;
            falha(errno);
        }
        feito += size_t(n);
    }
    // mkstemp makes the file private; a slip is an ordinary document.
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    if (::fchmod(fd, 0666 & ~mascara) != 0 || ::fsync(fd) != 0) falha(errno);
    if (::close(fd) != 0) {
        const int codigo = errno;
        ::unlink(modelo.c_str());
        throw Error("não foi possível gravar " + destino + ": " + std::strerror(codigo));
    }
    if (std::rename(modelo.c_str(), destino.c_str()) != 0) {
        const int codigo = errno;
        ::unlink(modelo.c_str());
        throw Error("não foi possível gravar " + destino + ": " + std::strerror(codigo));
    }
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
    ExigePasta(pasta);

    auto registro = cadastro::makeChequesTable();
    registro->setFilePath(ArquivoDaPasta(pasta, ""));
    registro->setOpenMode(data::OpenMode::ReadOnly);
    cadastro::Bordero bordero;
    bordero.dia = *dia;
    if (ExisteArquivo(registro->fileName())) {
        registro->open();
        bordero = cadastro::BorderoDoDia(*registro, *dia);
    }
    if (bordero.cheques == 0) {
        contexto.err << "nenhum cheque para depositar em " << cadastro::DataBrasileira(*dia)
                     << "; o borderô não foi gravado\n";
        return SaidaInvalida;
    }
    GravaInteiro(saida, DocumentoPdf(cadastro::PaginasDoBordero(bordero, NomeDaPasta(pasta)),
                                     "Borderô de depósito " + cadastro::DataBrasileira(*dia)));
    return SaidaOk;
}

} // namespace morvane::cli
