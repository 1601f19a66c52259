// morvane-cli verificar: checks the register, its index and the bank rules against the rows,
// and reports what it found.
#include "cli/Comandos.h"
#include "cli/EtiquetasDoRegistro.h"
#include "cli/Pasta.h"
#include "data/Tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>

namespace morvane::cli {
namespace {

struct Relatorio {
    std::vector<std::string> linhas;
    int problemas = 0;
    void nota(const std::string& arquivo, const std::string& texto) { linhas.push_back(arquivo + ": " + texto); }
    void problema(const std::string& arquivo, const std::string& texto) {
        nota(arquivo, "PROBLEMA: " + texto);
        ++problemas;
    }
};

char LetraDoTipo(data::FieldType tipo) {
    switch (tipo) {
    case data::FieldType::String: return 'C';
    case data::FieldType::Date: return 'D';
    default: return 'N';
    }
}

// The header as the bytes say it, before any opening corrects it. False when the file is no
// table this system can read at all.
bool VerificaCabecalho(const std::string& caminho, const std::string& nome, Relatorio& r) {
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error("não foi possível ler " + caminho + ": " + std::strerror(errno));
    unsigned char h[32] = {};
    struct stat st {};
    const bool lido = ::pread(fd, h, sizeof h, 0) == ssize_t(sizeof h) && ::fstat(fd, &st) == 0;
    unsigned char ultimo = 0;
    if (lido && st.st_size > 0 && ::pread(fd, &ultimo, 1, st.st_size - 1) != 1) ultimo = 0;
    ::close(fd);
    if (!lido || h[0] != 0x03) {
        r.problema(nome, "não é uma tabela dBase IV (primeiro byte ou cabeçalho)");
        return false;
    }
    const uint32_t contadas = h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24;
    const uint32_t cabecalho = h[8] | h[9] << 8, linha = h[10] | h[11] << 8;
    if (cabecalho < 33 || linha == 0 || uint64_t(st.st_size) < cabecalho) {
        r.problema(nome, "tamanhos de cabeçalho ou de linha impossíveis");
        return false;
    }
    const uint64_t corpo = uint64_t(st.st_size) - cabecalho;
    const uint64_t linhas = corpo / linha, sobra = corpo % linha;
    if (sobra > 1 || (sobra == 1 && ultimo != 0x1A))
        r.problema(nome, "o arquivo termina no meio de uma linha (" + std::to_string(sobra) + " bytes a mais)");
    if (contadas != linhas)
        r.problema(nome, "o cabeçalho conta " + std::to_string(contadas) + " linhas; o arquivo tem " +
                             std::to_string(linhas) + " (a próxima abertura corrige a contagem)");
    return true;
}

// Header, field definitions and deletion flags; the file opened for the index check.
std::unique_ptr<data::DbfFile> VerificaTabela(const std::string& caminho, const std::string& nome,
                                              const data::Dataset& definicao, Relatorio& r) {
    if (!VerificaCabecalho(caminho, nome, r)) return nullptr;
    auto tabela = data::DbfFile::open(caminho);
    for (const data::FieldDef& def : definicao.fieldDefs()) {
        const int i = tabela->findField(def.name);
        if (i < 0)
            r.problema(nome, "falta o campo " + def.name);
        else if (tabela->fields()[std::size_t(i)].type != LetraDoTipo(def.type))
            r.problema(nome, "o campo " + def.name + " não é do tipo " + LetraDoTipo(def.type));
    }
    uint32_t excluidas = 0, marcasRuins = 0, primeiraRuim = 0;
    PercorreLinhas(*tabela, [&](uint32_t recno, const char* linha) {
        if (linha[0] == '*')
            ++excluidas;
        else if (linha[0] != ' ' && marcasRuins++ == 0)
            primeiraRuim = recno;
    });
    if (marcasRuins)
        r.problema(nome, std::to_string(marcasRuins) + " linhas com marca de exclusão inválida (a primeira é a " +
                             std::to_string(primeiraRuim) + ")");
    r.nota(nome, std::to_string(tabela->rowCount()) + " linhas (" + std::to_string(excluidas) + " excluídas)");
    return tabela;
}

void VerificaIndice(const data::DbfFile& tabela, const std::string& caminho, const data::Dataset& definicao,
                    Relatorio& r) {
    const std::string nome = caminho.substr(caminho.find_last_of('/') + 1);
    if (!ExisteArquivo(caminho)) {
        r.problema(nome, "o índice não existe (a próxima abertura o refaz a partir das linhas)");
        return;
    }
    if (!tabela.productionIndexFlag()) r.problema(nome, "a tabela não marca o índice de produção (byte 28)");
    std::unique_ptr<data::MdxFile> indice;
    try {
        indice = data::MdxFile::open(caminho, true);
    } catch (const data::MdxError& e) {
        r.problema(nome, e.what());
        return;
    }
    for (const data::IndexDef& def : definicao.indexDefs())
        if (indice->findTag(def.name) < 0) r.problema(nome, "falta a etiqueta " + def.name);
    std::vector<std::string> resumo;
    for (const std::string& p : VerificaEtiquetas(tabela, *indice, resumo))
        r.problema(nome, p);
    for (const std::string& linha : resumo)
        r.nota(nome, linha);
}

} // namespace

int ExecutaVerificar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("verificar não aceita argumentos: " + contexto.linha.argumentos.front());
    const std::string pasta = PastaExigida(contexto);
    ExigePasta(pasta);
    Relatorio r;
    const auto cheques = data::makeChequesTable();
    const auto bancos = data::makeBancosTable();
    bool alguma = false;
    for (const data::Dataset* definicao : {cheques.get(), bancos.get()}) {
        const std::string caminho = ArquivoDaPasta(pasta, definicao->tableName());
        if (!ExisteArquivo(caminho)) {
            r.nota(definicao->tableName(), "não existe");
            continue;
        }
        alguma = true;
        auto tabela = VerificaTabela(caminho, definicao->tableName(), *definicao, r);
        if (tabela && !definicao->indexDefs().empty()) {
            std::string mdx = caminho.substr(0, caminho.size() - 4) + ".mdx";
            VerificaIndice(*tabela, mdx, *definicao, r);
        }
    }
    if (!alguma) throw Error("nenhuma tabela em " + pasta + " (Cheques.dbf, Bancos.dbf)");
    for (const std::string& linha : r.linhas)
        contexto.out << linha << '\n';
    if (r.problemas == 0) {
        contexto.out << "resultado: sem problemas\n";
        return SaidaOk;
    }
    contexto.out << "resultado: " << r.problemas << (r.problemas == 1 ? " problema\n" : " problemas\n");
    return SaidaInvalida;
}

} // namespace morvane::cli
