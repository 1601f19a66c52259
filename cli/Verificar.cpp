// morvane-cli verificar: checks the register, its index and the bank rules against the rows,
// and reports what it found.
#include "cadastro/BandaImpressa.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/Estrutura.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"
#include "data/LookupFile.h"
#include "data/TagMaintenance.h"
#include "data/TurnWitness.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <tuple>
#include <vector>

namespace morvane::cli {
namespace {

struct Relatorio {
    std::vector<std::string> linhas;
    int problemas = 0;
    void nota(const std::string& arquivo, const std::string& texto) {
        linhas.push_back(arquivo + ": " + texto);
    }
    void problema(const std::string& arquivo, const std::string& texto) {
        nota(arquivo, "PROBLEMA: " + texto);
        ++problemas;
    }
};

char LetraDoTipo(data::FieldType tipo) {
    switch (tipo) {
    case data::FieldType::String:
        return 'C';
    case data::FieldType::Date:
        return 'D';
    default:
        return 'N';
    }
}

// The header as the bytes say it, before any opening corrects it. False when the file is no
// table this system can read at all.
bool VerificaCabecalho(const std::string& caminho, const data::DbfHeaderReport& h, const std::string& nome,
                       Relatorio& r) {
    if (h.error != 0) throw Error(data::cannotOpenMessage(caminho, h.error));
    if (!h.isDbaseIV()) {
        r.problema(nome, "não é uma tabela dBase IV (primeiro byte ou cabeçalho)");
        return false;
    }
    if (!h.lengthsPossible()) {
        r.problema(nome, "tamanhos de cabeçalho ou de linha impossíveis");
        return false;
    }
    if (h.extraBytes > 0)
        r.problema(nome, "o arquivo termina no meio de uma linha (" + std::to_string(h.extraBytes) +
                             " bytes a mais)");
    if (h.headerRowCount != h.rowsInFile)
        r.problema(nome, "o cabeçalho conta " + std::to_string(h.headerRowCount) + " linhas; o arquivo tem " +
                             std::to_string(h.rowsInFile) + " (a próxima abertura corrige a contagem)");
    return true;
}

// The fields the system needs. The register's are compared in full (a narrower band field cuts
// every band stored in it); of the bank rules only names and types.
void VerificaCampos(const data::DbfHeaderReport& cabecalho, const std::string& nome,
                    const data::Dataset& definicao, bool registro, Relatorio& r) {
    if (registro) {
        for (const std::string& diferenca : cadastro::DiferencasDeEstrutura(cabecalho.fields))
            r.problema(nome, diferenca);
        return;
    }
    for (const data::FieldDef& def : definicao.fieldDefs()) {
        const auto campo =
            std::find_if(cabecalho.fields.begin(), cabecalho.fields.end(), [&](const data::DbfFieldDef& f) {
                return strcasecmp(f.name.c_str(), def.name.c_str()) == 0;
            });
        if (campo == cabecalho.fields.end())
            r.problema(nome, "falta o campo " + def.name);
        else if (campo->type != LetraDoTipo(def.type))
            r.problema(nome, "o campo " + def.name + " não é do tipo " + LetraDoTipo(def.type));
    }
}

// A live row's cheque: the 30 digits of its band, two numbers of 15 digits each, and the row.
struct ChequeDaLinha {
    uint64_t inicio = 0, fim = 0;
    uint32_t linha = 0;
    bool operator<(const ChequeDaLinha& o) const {
        return std::tie(inicio, fim, linha) < std::tie(o.inicio, o.fim, o.linha);
    }
    bool mesmoCheque(const ChequeDaLinha& o) const { return inicio == o.inicio && fim == o.fim; }
};

// One cheque is one row: two live rows holding the same band digits (whatever their separators) are
// the same cheque recorded twice, and recording would update only one of them.
void VerificaBandasRepetidas(std::vector<ChequeDaLinha>& cheques, const std::string& nome, Relatorio& r) {
    std::sort(cheques.begin(), cheques.end());
    for (std::size_t i = 0; i < cheques.size();) {
        std::size_t fim = i + 1;
        while (fim < cheques.size() && cheques[fim].mesmoCheque(cheques[i]))
            ++fim;
        if (fim - i > 1) {
            std::string digitos = std::to_string(cheques[i].inicio);
            digitos.insert(0, 15 - digitos.size(), '0');
            std::string resto = std::to_string(cheques[i].fim);
            digitos += std::string(15 - resto.size(), '0') + resto;
            std::string linhas;
            for (std::size_t k = i; k < fim; ++k)
                linhas += (k == i ? "" : k + 1 == fim ? " e " : ", ") + std::to_string(cheques[k].linha);
            r.problema(nome, "o cheque " + cadastro::BandaImpressa(digitos) + " está em " +
                                 std::to_string(fim - i) + " linhas (" + linhas + ")");
        }
        i = fim;
    }
}

// Deletion flags of rows 1 to `linhas`, the rows this check covers; of the register, also its bands.
void VerificaLinhas(const data::DbfFile& tabela, uint32_t linhas, const std::string& nome, bool registro,
                    Relatorio& r) {
    const data::DbfFieldDef* banda = nullptr;
    if (registro)
        for (const data::DbfFieldDef& f : tabela.fields())
            if (strcasecmp(f.name.c_str(), cadastro::cheques::CMC7) == 0 && f.type == 'C') banda = &f;
    std::vector<ChequeDaLinha> cheques;
    uint32_t excluidas = 0, marcasRuins = 0, primeiraRuim = 0;
    const bool lidas = data::forEachRow(tabela, linhas, [&](uint32_t recno, const char* linha) {
        if (linha[0] == '*') {
            ++excluidas;
        } else if (linha[0] != ' ') {
            if (marcasRuins++ == 0) primeiraRuim = recno;
        } else if (banda) {
            // Digits are the same bytes in every code page a register may have.
            const std::string d =
                cadastro::DigitosDaBanda(std::string_view(linha + banda->offset, banda->length));
            if (!d.empty())
                cheques.push_back({std::stoull(d.substr(0, 15)), std::stoull(d.substr(15)), recno});
        }
    });
    if (!lidas) throw Error("erro ao ler " + tabela.path());
    if (marcasRuins)
        r.problema(nome, std::to_string(marcasRuins) +
                             " linhas com marca de exclusão inválida (a primeira é a " +
                             std::to_string(primeiraRuim) + ")");
    VerificaBandasRepetidas(cheques, nome, r);
    r.nota(nome, std::to_string(linhas) + " linhas (" + std::to_string(excluidas) + " excluídas)");
}

std::string SemEspacos(const std::string& expressao) {
    std::string out;
    for (char c : expressao)
        if (c != ' ') out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

// The index opened before the table (or why it could not be), checked against rows 1 to `linhas`.
void VerificaIndice(const data::DbfFile& tabela, uint32_t linhas, const std::string& caminho,
                    data::MdxFile* indice, const std::string& erroDoIndice, const data::Dataset& definicao,
                    Relatorio& r) {
    const std::string nome = std::filesystem::path(caminho).filename().string();
    if (!indice && erroDoIndice.empty()) {
        r.problema(nome, "o índice não existe (a próxima abertura o refaz a partir das linhas)");
        return;
    }
    if (!tabela.productionIndexFlag()) r.problema(nome, "a tabela não marca o índice de produção (byte 28)");
    if (!indice) {
        r.problema(nome, erroDoIndice);
        return;
    }
    for (const data::IndexDef& def : definicao.indexDefs()) {
        const int tag = indice->findTag(def.name);
        if (tag < 0) {
            r.problema(nome, "falta a etiqueta " + def.name);
            continue;
        }
        const data::TagDef arquivo = indice->tags()[static_cast<std::size_t>(tag)];
        if (SemEspacos(arquivo.expression) != SemEspacos(def.expression))
            r.problema(nome, "a etiqueta " + def.name + " tem a expressão " + arquivo.expression +
                                 "; o registro usa " + def.expression + " (reindexar a refaz)");
        else if (arquivo.keyLength != def.keyLength)
            r.problema(nome, "a etiqueta " + def.name + " tem chaves de " +
                                 std::to_string(arquivo.keyLength) + " caracteres; o registro usa " +
                                 std::to_string(def.keyLength) + " (reindexar a refaz)");
    }
    if (indice->wasInterrupted())
        r.problema(nome, "uma gravação no índice ficou pela metade (reindexar refaz as etiquetas)");
    const std::vector<data::TagCheck> etiquetas = data::checkTagsAgainstRows(tabela, *indice, linhas);
    for (const data::TagCheck& etiqueta : etiquetas)
        for (const std::string& p : etiqueta.problems)
            r.problema(nome, "etiqueta " + etiqueta.name + ": " + p);
    for (const data::TagCheck& etiqueta : etiquetas)
        r.nota(nome, "etiqueta " + etiqueta.summary());
}

// The band's look-up file: only what is wrong with it is told (absent, or behind another program's
// writes, it is made again by the next recording, as it is meant to be).
void VerificaConsulta(data::DbfFile& tabela, const data::Dataset& definicao, Relatorio& r) {
    const int campo = tabela.findField(cadastro::cheques::CMC7);
    if (campo < 0 || tabela.fields()[std::size_t(campo)].type != 'C') return;
    const std::string caminho = definicao.lookupFileName(cadastro::cheques::CMC7);
    const std::string nome = std::filesystem::path(caminho).filename().string();
    data::LookupFile consulta(caminho, tabela, campo, true);
    const data::LookupFile::Check c = consulta.check();
    using H = data::LookupFile::Health;
    const std::string refaz = " (reindexar o refaz; até lá as gravações leem as linhas)";
    switch (c.health) {
    case H::Sound:
    case H::Missing:
    case H::Stale:
    case H::OtherVersion:
        return;
    case H::NotRegular:
        return r.problema(nome, "não é um arquivo comum (um atalho?): nunca é lido nem escrito; as gravações "
                                "leem as linhas");
    case H::DamagedHeader:
        return r.problema(nome, "cabeçalho danificado" + refaz);
    case H::DamagedPage:
        return r.problema(nome, "página " + std::to_string(c.detail) + " danificada" + refaz);
    case H::OtherTable:
        return r.problema(nome, "não foi feito para estas linhas (de outro registro?)" + refaz);
    case H::WrongEntry:
        return r.problema(nome, "a entrada da linha " + std::to_string(c.detail) +
                                    " não confere com a banda da linha" + refaz);
    case H::MissingEntry:
        return r.problema(nome, "falta a entrada da linha " + std::to_string(c.detail) + refaz);
    }
}

// The writers' witness beside the register: a finding there stops every recording in the folder.
void VerificaTestemunha(const data::Dataset& definicao, Relatorio& r) {
    const std::string caminho = definicao.witnessFileName();
    const std::string achado = data::TurnWitness::findingAt(caminho);
    if (achado.empty()) return;
    r.problema(std::filesystem::path(caminho).filename().string(),
               "as travas da pasta não chegam às outras máquinas (" + achado +
                   "): as gravações estão paradas; monte a pasta com travas e rode reindexar");
}

// One table and, for the register, its index. Other programs may go on writing meanwhile: the rows
// checked are those the table held at one moment, taken under the index's read lock (no writer of
// this system half-way through an append then), and rows appended afterwards are only counted.
// The returns' table has an index too (comIndice), checked as the register's is, but neither band
// look-up nor its own field rules.
void VerificaArquivo(const std::string& caminho, const data::Dataset& definicao, bool registro, Relatorio& r,
                     bool comIndice) {
    const std::string& nome = definicao.tableName();
    const std::string caminhoDoIndice = data::productionIndexPath(caminho);
    std::unique_ptr<data::MdxFile> indice;
    std::string erroDoIndice;
    if (comIndice && ExisteArquivo(caminhoDoIndice)) {
        try {
            indice = data::MdxFile::open(caminhoDoIndice, true);
        } catch (const data::MdxError& e) {
            erroDoIndice = e.what();
        }
    }
    // The header as its bytes say it, before the opening below corrects its row count.
    data::DbfHeaderReport cabecalho;
    {
        data::MdxFile::ReadGuard leitura;
        if (indice) leitura = indice->lockForRead();
        cabecalho = data::DbfFile::inspect(caminho);
    }
    if (!VerificaCabecalho(caminho, cabecalho, nome, r)) return;
    VerificaCampos(cabecalho, nome, definicao, registro, r);
    auto tabela = data::DbfFile::open(caminho, data::OpenMode::ReadOnly); // a checker never mends
    const uint32_t linhas = indice ? data::settledRowCount(*tabela, *indice) : tabela->rowCount();
    VerificaLinhas(*tabela, linhas, nome, registro, r);
    if (comIndice) {
        VerificaIndice(*tabela, linhas, caminhoDoIndice, indice.get(), erroDoIndice, definicao, r);
        if (registro) VerificaConsulta(*tabela, definicao, r);
        VerificaTestemunha(definicao, r);
    }
    if (const uint32_t agora = tabela->rowCount(); agora == linhas + 1)
        r.nota(nome, "1 linha acrescentada durante a verificação (não conferida)");
    else if (agora > linhas)
        r.nota(nome, std::to_string(agora - linhas) +
                         " linhas acrescentadas durante a verificação (não conferidas)");
}

} // namespace

int ExecutaVerificar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("verificar não aceita argumentos: " + contexto.linha.argumentos.front());
    const std::string pasta = PastaExigida(contexto);
    ExigePasta(pasta);
    Relatorio r;
    const auto cheques = cadastro::makeChequesTable();
    cheques->setFilePath(ArquivoDaPasta(pasta, ""));
    const auto bancos = cadastro::makeBancosTable();
    bool alguma = false;
    for (const data::Dataset* definicao : {cheques.get(), bancos.get()}) {
        const std::string caminho = ArquivoDaPasta(pasta, definicao->tableName());
        if (!ExisteArquivo(caminho)) {
            r.nota(definicao->tableName(), "não existe");
            continue;
        }
        alguma = true;
        VerificaArquivo(caminho, *definicao, definicao == cheques.get(), r, definicao == cheques.get());
    }
    // The returned cheques, made by the first return: a folder without one has nothing to say of it.
    const auto devolucoes = cadastro::makeDevolucoesTable();
    devolucoes->setFilePath(ArquivoDaPasta(pasta, ""));
    if (const std::string caminho = devolucoes->fileName(); ExisteArquivo(caminho))
        VerificaArquivo(caminho, *devolucoes, false, r, true);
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

Comando ComandoVerificar() {
    return {
        "verificar",
        "confere as tabelas e o índice do registro",
        "verificar",
        "Confere Cheques.dbf, Cheques.mdx e Bancos.dbf da PASTA: o cabeçalho, a contagem\n"
        "de linhas contra o tamanho do arquivo, os campos, as marcas de exclusão e cada\n"
        "etiqueta do índice contra as linhas (a árvore, a ordem das chaves e cada linha,\n"
        "excluída ou não, presente uma só vez com a chave que os seus valores dão), que\n"
        "nenhum cheque (os 30 dígitos da banda) esteja em duas linhas não excluídas, e\n"
        "Cheques.CMC7.lookup, a consulta das bandas, contra as linhas (só se danificado).\n"
        "Havendo cheques devolvidos, confere também Devolucoes.dbf e as etiquetas CONTA e\n"
        "CMC7 de Devolucoes.mdx.\n"
        "Escreve o que encontrou. Confere as linhas que a tabela tinha no início; as\n"
        "que outro programa acrescentar durante a verificação são só contadas.\n"
        "\n"
        "Saída: 0 sem problemas, 1 algum problema, 2 erro de uso ou de leitura.\n",
        {},
        &ExecutaVerificar,
    };
}

} // namespace morvane::cli
