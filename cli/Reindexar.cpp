// morvane-cli reindexar: makes the register's index again from its rows alone, in a new file, so
// that no damage of the old one (a node pointing at itself, an impossible key count) can stop it,
// and with the register's own definitions of its four tags whatever another program made of them.
#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/Estrutura.h"
#include "cadastro/Tables.h"
#include "cli/Comandos.h"
#include "cli/Pasta.h"
#include "cli/SentinelaDaPasta.h"
#include "data/Dataset.h"
#include "data/LookupFile.h"
#include "data/TagMaintenance.h"
#include "data/TurnWitness.h"

#include <ostream>

namespace morvane::cli {

namespace {

// The returned cheques' index too, when the folder has them, from their rows alone and with its own
// two tags, under the same exclusive use.
void ReindexaDevolucoes(const std::string& pasta, std::ostream& out) {
    auto definicao = cadastro::makeDevolucoesTable();
    definicao->setFilePath(ArquivoDaPasta(pasta, ""));
    if (!ExisteArquivo(definicao->fileName())) return;
    if (std::string alheia = cadastro::MotivoDaTabelaAlheia(*definicao, cadastro::devolucoes::kOQueE);
        !alheia.empty())
        throw Error(alheia);
    auto tabela = data::DbfFile::open(definicao->fileName());
    if (!tabela->tryExclusive())
        throw Error(definicao->tableName() +
                    " está aberta em outro programa; reindexar precisa dela só para si: "
                    "feche-a lá e rode reindexar de novo");
    const data::IndexFromRows feito =
        data::writeIndexFromRows(*tabela, definicao->indexFileName(), definicao->indexDefs());
    if (!data::TurnWitness::findingAt(definicao->witnessFileName()).empty())
        data::TurnWitness::clearFinding(definicao->witnessFileName());
    tabela->endExclusive();
    out << definicao->tableName() << ": etiquetas refeitas a partir de " << feito.rows << " linhas:";
    for (const std::string& nome : feito.built)
        out << ' ' << nome;
    out << '\n';
}

} // namespace

int ExecutaReindexar(Contexto& contexto) {
    if (!contexto.linha.argumentos.empty())
        throw ErroDeUso("reindexar não aceita argumentos: " + contexto.linha.argumentos.front());
    const std::string pasta = PastaExigida(contexto);
    auto definicao = cadastro::makeChequesTable();
    definicao->setFilePath(ArquivoDaPasta(pasta, ""));
    if (!ExisteArquivo(definicao->fileName())) throw Error("não há registro em " + pasta + " (Cheques.dbf)");
    // Another program's table under the register's name is no register to index: its count and a
    // Cheques.mdx of ours would be written into a folder that is not ours.
    if (std::string alheia = cadastro::MotivoDaTabelaAlheia(*definicao, cadastro::cheques::kOQueE);
        !alheia.empty())
        throw Error(alheia);
    SentinelaDaPasta::PodeGravar();
    auto tabela = data::DbfFile::open(definicao->fileName());
    if (!tabela->tryExclusive())
        throw Error("o registro está aberto em outro programa (outra cópia do Morvane ou um programa dBase); "
                    "reindexar precisa dele só para si: feche-o lá e rode reindexar de novo");
    const data::IndexFromRows feito =
        data::writeIndexFromRows(*tabela, definicao->indexFileName(), definicao->indexDefs());
    // The band's look-up file too, whatever it holds: a damaged one is only ever passed over.
    bool consultaRefeita = true;
    if (const int campo = tabela->findField(cadastro::cheques::CMC7);
        campo >= 0 && tabela->fields()[std::size_t(campo)].type == 'C') {
        data::LookupFile consulta(definicao->lookupFileName(cadastro::cheques::CMC7), *tabela, campo, false);
        consultaRefeita = consulta.rebuildFromRows();
    }
    // The index and the look-up are rebuilt from the rows above: what writers of two machines at once may
    // have left short of an entry is whole again, and recording may go on (the finding says why it
    // stopped; a share still mounted without working locks is found again at its next overlap).
    const std::string achado = data::TurnWitness::findingAt(definicao->witnessFileName());
    if (!achado.empty()) data::TurnWitness::clearFinding(definicao->witnessFileName());
    tabela->endExclusive();
    if (!achado.empty())
        contexto.out << "gravações liberadas de novo em " << pasta << " (" << achado << ")\n";
    contexto.out << "etiquetas refeitas a partir de " << feito.rows << " linhas:";
    for (const std::string& nome : feito.built)
        contexto.out << ' ' << nome;
    contexto.out << '\n';
    for (const std::string& etiqueta : feito.redefined)
        contexto.out << "etiqueta " << etiqueta << " refeita com a definição do registro\n";
    for (const std::string& etiqueta : feito.dropped)
        contexto.out << "etiqueta " << etiqueta << " descartada: expressão que este sistema não calcula\n";
    if (!consultaRefeita)
        contexto.err << "aviso: " << definicao->lookupFileName(cadastro::cheques::CMC7)
                     << " não pôde ser refeito (as gravações leem as linhas)\n";
    ReindexaDevolucoes(pasta, contexto.out);
    return SaidaOk;
}

Comando ComandoReindexar() {
    return {
        "reindexar",
        "refaz todas as etiquetas do índice do registro",
        "reindexar",
        "Faz um Cheques.mdx novo a partir das linhas de Cheques.dbf, sem ler as árvores\n"
        "do antigo (que pode estar danificado): as etiquetas DEPOSITO, INCLUSAO, BANCO e\n"
        "VALOR com as definições do Morvane, e as de outros programas que o Morvane sabe\n"
        "calcular; as outras são descartadas. Precisa da tabela só para si: com outro\n"
        "programa usando o registro, falha com \"Exclusive access is required for this\n"
        "operation.\". Refaz também Cheques.CMC7.lookup, a consulta das bandas, e libera\n"
        "as gravações numa pasta em que se viu que as travas não chegam às outras\n"
        "máquinas (Cheques.lock-witness; monte antes a pasta com travas, sem nolock /\n"
        "nobrl). Havendo cheques devolvidos, refaz também Devolucoes.mdx (etiquetas\n"
        "CONTA e CMC7) a partir das linhas de Devolucoes.dbf.\n"
        "\n"
        "Saída: 0 refeito, 2 erro de uso, de leitura ou de gravação.\n",
        {},
        &ExecutaReindexar,
    };
}

} // namespace morvane::cli
