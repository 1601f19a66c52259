#include "cli/Comandos.h"

#include "cadastro/CamposDoRegistro.h"
#include "cadastro/Devolucoes.h"
#include "cadastro/MotivosDeDevolucao.h"
#include "cadastro/Registro.h"
#include "cli/Pasta.h"
#include "cli/SaidaSegura.h"
#include "cli/SentinelaDaPasta.h"
#include "data/ByteLock.h"
#include "data/LookupFile.h"
#include "lib/ErroDoSistema.h"
#include "lib/Errors.h"

#include <array>
#include <deque>
#include <exception>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

namespace morvane::cli {
namespace {

constexpr std::string_view kPrograma = "morvane-cli";

// `texto` with every `marca` in it replaced by `valor`.
std::string Substitui(std::string texto, std::string_view marca, std::string_view valor) {
    for (std::size_t p = texto.find(marca); p != std::string::npos; p = texto.find(marca, p + valor.size()))
        texto.replace(p, marca.size(), valor);
    return texto;
}

// gravar's options: one for each field the clerk gives, the band's first.
std::span<const OpcaoDeComando> OpcoesDeGravar() {
    static const struct Opcoes {
        std::deque<std::string> textos; // what the options' views point at
        std::vector<OpcaoDeComando> lista;
    } opcoes = [] {
        Opcoes o;
        for (const cadastro::CampoDoRegistro& campo : cadastro::kCamposDoRegistro) {
            if (!campo.digitado.coluna) continue;
            const std::string& nome = o.textos.emplace_back(std::string("--") + campo.digitado.coluna);
            const std::string& ajuda = o.textos.emplace_back(
                Substitui(campo.digitado.ajuda, "{largura}", std::to_string(campo.largura)));
            o.lista.push_back({nome, campo.digitado.argumento, ajuda});
        }
        return o;
    }();
    return opcoes.lista;
}

// "--banda BANDA [--valor V] ...": the band, then what may go with it.
std::string UsoDeGravar() {
    std::string uso;
    for (const OpcaoDeComando& o : OpcoesDeGravar()) {
        const std::string opcao = std::string(o.nome) + " " + std::string(o.argumento);
        uso += uso.empty() ? opcao : " [" + opcao + "]";
    }
    return uso;
}

// The return codes, one a line: "  11* Cheque sem fundos - 1ª apresentação".
std::string ListaDosMotivos() {
    std::string lista;
    for (const cadastro::MotivoDeDevolucao& m : cadastro::MotivosDeDevolucao())
        lista += "  " + m.codigo + (m.reapresentavel ? "* " : "  ") + m.descricao + "\n";
    return lista;
}

// A help text with what it says of the register's fields taken from their description: the marks
// {campos}, {numero de campos}, {colunas de gravar}, {opcoes de gravar} and {largura de NOME} are replaced.
std::string ComOsCampos(std::string_view texto) {
    std::string t = Substitui(std::string(texto), "{campos}", cadastro::NomesDosCampos());
    t = Substitui(std::move(t), "{numero de campos}", std::to_string(std::size(cadastro::kCamposDoRegistro)));
    t = Substitui(std::move(t), "{colunas de gravar}", cadastro::ColunasDigitadas());
    t = Substitui(std::move(t), "{opcoes de gravar}", UsoDeGravar());
    t = Substitui(std::move(t), "{motivos}", ListaDosMotivos());
    t = Substitui(std::move(t), "{campos das devolucoes}", cadastro::NomesDosCamposDasDevolucoes());
    for (const cadastro::CampoDoRegistro& campo : cadastro::kCamposDoRegistro)
        t = Substitui(std::move(t), "{largura de " + std::string(campo.nome) + "}",
                      std::to_string(campo.largura));
    return t;
}

constexpr OpcaoDeComando kOpcaoOrdem{"--ordem", "ORDEM",
                                     "DEPOSITO (padrão), INCLUSAO, BANCO, VALOR ou NENHUMA"};
constexpr OpcaoDeComando kOpcoesListar[] = {kOpcaoOrdem};
constexpr OpcaoDeComando kOpcoesExportar[] = {
    {"--saida", "ARQUIVO",
     "a planilha .xlsx ou o .csv a gravar (\".xlsx\" acrescentado quando não há extensão)"},
    kOpcaoOrdem,
};
constexpr OpcaoDeComando kOpcoesAgenda[] = {
    {"--de", "AAAA-MM-DD", "primeiro dia do período (padrão hoje)"},
    {"--ate", "AAAA-MM-DD", "último dia do período (padrão 30 dias depois de --de)"},
};
constexpr OpcaoDeComando kOpcoesProcurar[] = {
    {"--de", "AAAA-MM-DD", "só cheques com depósito a partir deste dia"},
    {"--ate", "AAAA-MM-DD", "só cheques com depósito até este dia"},
    kOpcaoOrdem,
};
constexpr OpcaoDeComando kOpcoesBordero[] = {
    {"--dia", "AAAA-MM-DD", "dia do depósito"},
    {"--saida", "ARQUIVO.pdf", "o borderô a gravar"},
};
constexpr OpcaoDeComando kOpcoesCentral[] = {
    {"--de", "AAAA-MM-DD", "procurar, agenda: depósito a partir deste dia"},
    {"--ate", "AAAA-MM-DD", "procurar, agenda: depósito até este dia"},
    {"--filial", "FILIAL", "procurar, agenda: só os cheques desta filial"},
    {"--papel", "PAPEL", "preparar: o papel (usuário) do PostgreSQL desta filial"},
    {"--novas", "", "enviar: só as linhas acrescentadas desde o último envio"},
    {"--banda", "BANDA", "emitente: uma banda da conta"},
};
constexpr OpcaoDeComando kOpcoesBancos[] = {
    {"--banco", "NNN", "código do banco, três dígitos"},
    {"--nome", "TEXTO", "nome do banco, até 20 caracteres"},
    {"--razao", "DIGITOS", "início da conta na linha superior, até 10 dígitos"},
    {"--tamanho", "N", "inteiro de -999 a 9999"},
    {"--dv", "S|N", "S acrescenta o dígito da conta"},
    {"--mesmo-assim", "", "inclui apesar dos avisos (banco repetido, DV que não é S nem N)"},
};

constexpr OpcaoDeComando kOpcoesDevolver[] = {
    {"--banda", "BANDA", "o cheque devolvido, como está no registro"},
    {"--motivo", "NN", "o motivo (alínea) da devolução, dois dígitos"},
    {"--data", "AAAA-MM-DD", "dia em que o cheque voltou (padrão hoje)"},
    {"--obs", "TEXTO", "observação, até 60 caracteres"},
};
constexpr OpcaoDeComando kOpcoesDevolvidos[] = {
    {"--todos", "", "também as devoluções já resolvidas"},
    {"--de", "AAAA-MM-DD", "só as que voltaram a partir deste dia"},
    {"--ate", "AAAA-MM-DD", "só as que voltaram até este dia"},
};
constexpr OpcaoDeComando kOpcoesEmitente[] = {
    {"--banda", "BANDA", "uma banda da conta"},
};

const std::array kComandos{
    Comando{
        "validar",
        "valida bandas CMC7 e mostra os campos da linha superior",
        "validar [BANDA...]",
        "Valida cada BANDA dada como argumento; sem argumentos, lê uma banda por linha da\n"
        "entrada padrão (linhas vazias ou só de espaços são ignoradas).\n"
        "\n"
        "Escreve um CSV (UTF-8, separado por vírgulas) com o cabeçalho\n"
        "  banda,valida,compe,banco,agencia,c1,conta,c2,cheque,c3,nome_banco\n"
        "e uma linha por banda: a banda como foi dada, \"sim\" ou \"nao\", e os campos da\n"
        "linha superior tirados da banda (vazios quando a banda é inválida). Só os\n"
        "dígitos da banda contam; separadores e espaços são ignorados. nome_banco é o\n"
        "nome curto do banco na lista de códigos Compe do Banco Central (vazio para um\n"
        "código que a lista não tem).\n"
        "\n"
        "Com --pasta, a conta é corrigida pelas regras de bancos de PASTA/Bancos.dbf,\n"
        "como na tela de validação; sem --pasta, ou sem Bancos.dbf na pasta, nenhuma\n"
        "regra é aplicada; uma PASTA que não existe é um erro. Nenhum arquivo é criado.\n"
        "\n"
        "Saída: 0 quando todas as bandas são válidas, 1 quando alguma é inválida,\n"
        "2 em erro de uso, de leitura ou de gravação.\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli validar \"<00123451<0180001235>500000123455:\"\n"
        "  morvane-cli validar < bandas.txt > bandas.csv\n"
        "  morvane-cli --pasta /dados validar \"<00123451<0180001235>500000123455:\"\n",
        {},
        &ExecutaValidar,
    },
    Comando{
        "gravar",
        "grava cheques no registro (Cheques.dbf), como o botão Gravar",
        "gravar [{opcoes de gravar}]",
        "Grava um cheque no registro da PASTA (--pasta é obrigatória) como a tela faz\n"
        "com \"Gravar os Cheques ?\" em SIM: a banda é validada; a linha superior sai da\n"
        "banda, com a conta corrigida pelas regras de PASTA/Bancos.dbf; se o registro já\n"
        "tem uma linha com o mesmo texto de banda, ela é atualizada, senão uma linha nova\n"
        "é incluída. INCLUSAO recebe a data de hoje. O registro é criado se não existir.\n"
        "\n"
        "Sem --banda, lê da entrada padrão um CSV (UTF-8) com o cabeçalho\n"
        "  {colunas de gravar}\n"
        "(só a coluna banda é obrigatória) e grava um cheque por linha. Cada linha\n"
        "recusada é informada na saída de erros com o seu número e o motivo; as outras\n"
        "são gravadas.\n"
        "\n"
        "Valor com ponto decimal (12.5); sem valor, 0. Depósito AAAA-MM-DD; sem data, hoje.\n"
        "Uma banda inválida não grava nada e mostra \"Banda Magnética Inválida !\". Também\n"
        "é recusada a banda que o registro não devolveria igual (mais de {largura de CMC7} caracteres,\n"
        "espaço no fim): cada gravação dela incluiria uma linha nova. O emitente não pode\n"
        "ter caracteres de controle (quebra de linha, tabulação). Um Cheques.dbf que não\n"
        "é um cadastro de cheques (outro programa o fez sem os campos do registro) é\n"
        "recusado sem que nada seja gravado nele.\n"
        "\n"
        "Saída: 0 tudo gravado, 1 algum cheque recusado, 2 erro de uso, de leitura ou de\n"
        "gravação (o registro em uso, por exemplo).\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli --pasta /dados gravar --banda \"<00123451<0180001235>500000123455:\" --valor 150.25\n"
        "  morvane-cli --pasta /dados gravar < cheques.csv\n",
        OpcoesDeGravar(),
        &ExecutaGravar,
    },
    Comando{
        "importar",
        "acrescenta ao registro as linhas de um CSV",
        "importar [ARQUIVO.csv]",
        "Acrescenta ao registro da PASTA (criado se não existir) uma linha por registro\n"
        "do CSV (UTF-8) dado, ou da entrada padrão; o ARQUIVO pode ser também um pipe\n"
        "com nome ou uma substituição de processo, como <(zcat f.csv.gz), lidos uma vez.\n"
        "O cabeçalho nomeia as colunas com os\n"
        "nomes dos campos do registro, em qualquer ordem e sem distinguir maiúsculas:\n"
        "  {campos}\n"
        "Campos ausentes ou vazios ficam em branco. Datas AAAA-MM-DD; VALOR com ponto\n"
        "decimal, guardado dígito a dígito quando os dígitos cabem no campo. Nada é\n"
        "conferido além do formato (bandas e dígitos são gravados como vierem) — é o\n"
        "formato que \"listar\" escreve.\n"
        "\n"
        "O arquivo inteiro é conferido antes de gravar: se alguma linha tem problema\n"
        "(texto maior que o campo, caractere que a tabela não guarda, data ou valor\n"
        "inválidos), as linhas com problema são informadas e NADA é gravado.\n"
        "\n"
        "Saída: 0 importado, 1 arquivo recusado, 2 erro de uso, de leitura ou de gravação.\n",
        {},
        &ExecutaImportar,
    },
    Comando{
        "listar",
        "escreve as linhas do registro em CSV",
        "listar [--ordem DEPOSITO|INCLUSAO|BANCO|VALOR|NENHUMA]",
        "Escreve as linhas não excluídas do registro da PASTA em CSV (UTF-8), com os {numero de campos}\n"
        "campos na ordem da tabela e os seus nomes como cabeçalho. Datas AAAA-MM-DD\n"
        "(vazias quando em branco), VALOR com ponto decimal (1234.5). A ordem é a da\n"
        "etiqueta do índice escolhida (DEPOSITO se nada for dito); NENHUMA é a ordem de\n"
        "gravação. Uma linha que outro programa mudou sem acompanhar o índice vai onde\n"
        "os seus valores a põem (ou, se a leitura já passou desse lugar, onde o índice\n"
        "a guarda), com um aviso na saída de erros. Sem registro na pasta, só o\n"
        "cabeçalho.\n",
        kOpcoesListar,
        &ExecutaListar,
    },
    Comando{
        "procurar",
        "escreve em CSV os cheques que contêm um texto",
        "procurar TEXTO [--de AAAA-MM-DD] [--ate AAAA-MM-DD] [--ordem DEPOSITO|INCLUSAO|BANCO|VALOR|NENHUMA]",
        "Escreve, como \"listar\" escreve, as linhas não excluídas do registro da PASTA\n"
        "que contêm TEXTO: nos dígitos da banda, na conta ou no número do cheque, como\n"
        "foi digitado, ou no emitente, sem distinguir maiúsculas nem acentos (\"joao\"\n"
        "acha \"JOÃO\"). Uma banda digitada com os separadores (<, >, :, espaços) acha\n"
        "os cheques cujos dígitos da banda contêm os seus dígitos. Espaços antes e\n"
        "depois de TEXTO não contam; um TEXTO vazio (\"\") acha todas as linhas. Com\n"
        "--de e --ate, só os cheques com data de depósito nesse período (os dois dias\n"
        "incluídos). Nada é gravado.\n"
        "\n"
        "Saída: 0 algum cheque encontrado, 1 nenhum (só o cabeçalho), 2 erro de uso ou\n"
        "de leitura.\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli --pasta /dados procurar silva\n"
        "  morvane-cli --pasta /dados procurar 000123 --de 2024-03-01 --ate 2024-03-31\n",
        kOpcoesProcurar,
        &ExecutaProcurar,
    },
    Comando{
        "exportar",
        "grava o registro numa planilha .xlsx, como o botão Enviar para Excel, ou em CSV",
        "exportar --saida ARQUIVO.xlsx|ARQUIVO.csv [--ordem DEPOSITO|INCLUSAO|BANCO|VALOR|NENHUMA]",
        "Grava as linhas não excluídas do registro da PASTA numa planilha .xlsx, a mesma\n"
        "que o botão \"Enviar para Excel\" da página Cheques abre: na linha 1 os nomes\n"
        "dos {numero de campos} campos, depois uma linha por cheque, na ordem da etiqueta do índice\n"
        "escolhida (DEPOSITO se nada for dito; NENHUMA é a ordem de gravação).\n"
        "O tipo do arquivo segue a extensão de ARQUIVO, em maiúsculas ou minúsculas:\n"
        ".xlsx, ou .csv para as mesmas células em CSV (UTF-8, vírgulas, números com\n"
        "ponto, datas AAAA-MM-DD), que \"importar\" lê de volta. Sem extensão, .xlsx é\n"
        "acrescentado; outra extensão é recusada.\n"
        "\n"
        "Banda, compe, banco, agência, conta, cheque, dígitos e emitente ficam como\n"
        "texto, com os zeros à esquerda e todos os caracteres; VALOR como número;\n"
        "DEPOSITO e INCLUSAO como datas dd/mm/aaaa (células vazias quando em branco;\n"
        "antes de 01/03/1900, o texto dd/mm/aaaa, pois os programas de planilha contam\n"
        "esses dias de modos diferentes). Nenhuma célula é fórmula.\n"
        "\n"
        "O arquivo é gravado sem nome (ou com um nome oculto) na pasta de ARQUIVO e só\n"
        "no fim recebe o nome pedido: uma falha (disco cheio, sem permissão) ou uma\n"
        "interrupção não deixa arquivo pela metade, e um ARQUIVO que já existia só é\n"
        "substituído por um arquivo inteiro, com as permissões dele. ARQUIVO que\n"
        "nomeia uma pasta, ou que é um dos arquivos da PASTA (Cheques.dbf, Cheques.mdx,\n"
        "Cheques.CMC7.lookup, Cheques.central, Bancos.dbf, Devolucoes.dbf, Devolucoes.mdx,\n"
        "Devolucoes.central, MORVANE.INI, por qualquer caminho ou link), é recusado.\n"
        "Uma planilha comporta 1048575 linhas abaixo do cabeçalho: um registro maior é\n"
        "recusado e nada é gravado (em CSV não há limite).\n"
        "\n"
        "Saída: 0 exportado, 2 erro de uso, de leitura ou de gravação.\n"
        "\n"
        "Exemplo:\n"
        "  morvane-cli --pasta /dados exportar --saida cheques.xlsx --ordem VALOR\n"
        "  morvane-cli --pasta /dados exportar --saida cheques.csv\n",
        kOpcoesExportar,
        &ExecutaExportar,
    },
    Comando{
        "bancos",
        "lista ou inclui regras de bancos (Bancos.dbf)",
        "bancos listar | bancos incluir --banco NNN [--nome T] [--razao D] [--tamanho N] [--dv S|N] "
        "[--mesmo-assim]",
        "bancos listar: escreve as regras de PASTA/Bancos.dbf em CSV, com o cabeçalho\n"
        "  banco,nome,razao,tamanho,dv\n"
        "\n"
        "bancos incluir: inclui a regra de um banco (a tabela é criada se não existir).\n"
        "O código tem três dígitos, como na banda (001). RAZAO (até 10 dígitos) substitui\n"
        "o início da conta da banda; espaços antes ou depois dela são ignorados, como na\n"
        "tela. DV S acrescenta o dígito da conta. TAMANHO vai de -999 a 9999 e não entra\n"
        "em nenhum cálculo. São as mesmas conferências da página de bancos.\n"
        "\n"
        "Um banco que já tem regra (a nova nunca seria usada) e um DV que não é S nem N\n"
        "(não calcula o dígito) são avisos: a regra é recusada, a menos que --mesmo-assim\n"
        "seja dado; então é incluída e o aviso vai para a saída de erros.\n"
        "\n"
        "Saída: 0 sucesso, 1 regra recusada, 2 erro de uso, de leitura ou de gravação.\n",
        kOpcoesBancos,
        &ExecutaBancos,
    },
    Comando{
        "agenda",
        "quantos cheques depositar em cada dia de um período, e quanto",
        "agenda [--de AAAA-MM-DD] [--ate AAAA-MM-DD]",
        "Escreve a agenda de depósitos do registro da PASTA: para cada dia do período\n"
        "(de --de a --ate, os dois incluídos) que tem cheques com essa data de depósito,\n"
        "uma linha do CSV (UTF-8)\n"
        "  deposito,cheques,total\n"
        "com a data AAAA-MM-DD, o número de cheques e a soma dos valores com ponto e\n"
        "duas casas (1234.50), em ordem de data. Dias sem cheques não aparecem; cheques\n"
        "sem data de depósito, linhas excluídas e cheques devolvidos ainda em aberto\n"
        "(morvane-cli devolver) não entram em dia nenhum. Sem --de, o\n"
        "período começa hoje; sem --ate, termina 30 dias depois do começo. Sem registro\n"
        "na pasta, só o cabeçalho. Nada é gravado.\n"
        "\n"
        "Saída: 0 sucesso, 2 erro de uso ou de leitura.\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli --pasta /dados agenda\n"
        "  morvane-cli --pasta /dados agenda --de 2024-03-01 --ate 2024-03-31\n",
        kOpcoesAgenda,
        &ExecutaAgenda,
    },
    Comando{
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
    },
    Comando{
        "devolver",
        "registra um cheque devolvido pelo banco, com o motivo",
        "devolver --banda BANDA --motivo NN [--data AAAA-MM-DD] [--obs TEXTO]",
        "Registra em PASTA/Devolucoes.dbf (criada se não existir; uma tabela dBase IV,\n"
        "com o índice Devolucoes.mdx, que outros programas dBase leem) que o cheque da\n"
        "BANDA voltou do banco com o motivo NN, no dia --data (padrão hoje). A linha\n"
        "guarda a banda impressa, banco, agência, conta, a data de depósito e o valor\n"
        "que o registro tem do cheque, o dia e o motivo da devolução, a situação (A em\n"
        "aberto; R depositado de novo, P pago, T retirado pelo emitente, com o dia em\n"
        "RESOLVIDO) e a observação. Enquanto em aberto, o cheque não entra no borderô;\n"
        "a agenda o mostra à parte, como devolvido, no dia do depósito.\n"
        "\n"
        "Motivos (lista do Banco Central, com a Circular 3.535/2011; * = pode ser\n"
        "depositado de novo):\n"
        "{motivos}"
        "Os motivos 12, 13 e 14 levam o emitente ao Cadastro de Emitentes de Cheques\n"
        "sem Fundos (CCF).\n"
        "\n"
        "São recusados, sem nada gravar: um motivo fora da lista, uma banda inválida ou\n"
        "que o registro não tem, e um cheque com uma devolução ainda em aberto. Um\n"
        "cheque gravado de novo depois da devolução continua devolvido.\n"
        "\n"
        "Saída: 0 registrado, 1 recusado, 2 erro de uso, de leitura ou de gravação.\n"
        "\n"
        "Exemplo:\n"
        "  morvane-cli --pasta /dados devolver --banda \"<00123451<0180001235>500000123455:\" --motivo 11\n",
        kOpcoesDevolver,
        &ExecutaDevolver,
    },
    Comando{
        "devolvidos",
        "escreve em CSV os cheques devolvidos",
        "devolvidos [--todos] [--de AAAA-MM-DD] [--ate AAAA-MM-DD]",
        "Escreve, como \"listar\" escreve o registro, as linhas de PASTA/Devolucoes.dbf\n"
        "em CSV (UTF-8) com o cabeçalho\n"
        "  {campos das devolucoes}\n"
        "na ordem do dia da devolução. Sem --todos, só as devoluções em aberto\n"
        "(SITUACAO A); com --de e --ate, só as que voltaram nesse período (os dois dias\n"
        "incluídos). Sem devoluções na pasta, só o cabeçalho. Nada é gravado.\n"
        "\n"
        "Saída: 0 sucesso, 2 erro de uso ou de leitura.\n",
        kOpcoesDevolvidos,
        &ExecutaDevolvidos,
    },
    Comando{
        "emitente",
        "o que o registro sabe da conta de uma banda: cheques, nomes, devoluções",
        "emitente --banda BANDA",
        "Mostra a ficha da conta (banco, agência e conta da banda, com a conta corrigida\n"
        "pelas regras de PASTA/Bancos.dbf, como o registro a guarda): os cheques dela no\n"
        "registro, os nomes de emitente usados (o último gravado primeiro), as\n"
        "devoluções e, se algum cheque voltou, o aviso que a tela de validação mostra\n"
        "e que \"gravar\" escreve na saída de erros (gravando assim mesmo), por exemplo\n"
        "  Atenção: 2 cheques desta conta voltaram (motivo 12 em 03/05/2026, ...)\n"
        "A conta é achada pela etiqueta BANCO do índice e pelo índice das devoluções,\n"
        "sem ler o registro inteiro. Nada é gravado.\n"
        "\n"
        "Saída: 0 sucesso, 1 banda inválida, 2 erro de uso ou de leitura.\n",
        kOpcoesEmitente,
        &ExecutaEmitente,
    },
    Comando{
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
    },
    Comando{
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
    },
    Comando{
        "central",
        "envia o registro à central PostgreSQL e consulta os cheques de todas as filiais",
        "central preparar|enviar|estado|procurar TEXTO|agenda|duplicados|emitente [OPÇÕES]",
        "Com várias filiais, cada uma com o seu registro, uma central PostgreSQL reúne os\n"
        "cheques de todas. A seção [CENTRAL] do MORVANE.INI da PASTA diz qual filial é\n"
        "esta e como chegar à central:\n"
        "  [CENTRAL]\n"
        "  FILIAL=Centro\n"
        "  CONEXAO=host=central.empresa dbname=morvane user=centro sslmode=verify-full\n"
        "(ou SERVICO=nome, um serviço do pg_service.conf, no lugar de CONEXAO). A senha\n"
        "não fica no MORVANE.INI: fica em ~/.pgpass (ou no arquivo que PGPASSFILE diz);\n"
        "uma CONEXAO com senha é recusada.\n"
        "\n"
        "  central preparar [--papel PAPEL]\n"
        "      cria ou atualiza as tabelas da central (pode rodar quantas vezes for\n"
        "      preciso); com --papel, PAPEL passa a ser a filial FILIAL, que só muda as\n"
        "      suas linhas e lê as de todas. Rode como dono do banco.\n"
        "  central enviar [--novas]\n"
        "      envia agora o que a central não tem: linhas novas, mudadas e excluídas\n"
        "      (também as que outro programa mudou). O que ela recebeu fica anotado em\n"
        "      Cheques.central, ao lado do registro, que não é mudado: enviar de novo não\n"
        "      repete nada, e um envio interrompido continua de onde parou. Um registro\n"
        "      que mudou é lido inteiro uma vez; com --novas, só as linhas acrescentadas\n"
        "      desde o último envio são lidas (logo depois de gravar, numa pasta da rede),\n"
        "      e o que mudou no lugar espera o próximo envio sem --novas. As devoluções\n"
        "      (Devolucoes.dbf) seguem do mesmo modo, anotadas em Devolucoes.central, e são\n"
        "      lidas inteiras sempre que mudaram, também com --novas.\n"
        "  central estado\n"
        "      o último envio, quantas linhas esperam e se a central responde.\n"
        "  central procurar TEXTO [--de D] [--ate D] [--filial F]\n"
        "      como \"procurar\", nos cheques de todas as filiais: o CSV de \"listar\"\n"
        "      com a coluna FILIAL antes das outras.\n"
        "  central agenda [--de D] [--ate D] [--filial F]\n"
        "      como \"agenda\", somando todas as filiais (ou só F).\n"
        "  central duplicados\n"
        "      os cheques (os 30 dígitos da banda) que mais de uma filial registrou:\n"
        "      cada filial guarda o seu, e nenhum é descartado.\n"
        "  central emitente --banda BANDA\n"
        "      as devoluções da conta da BANDA em todas as filiais, a última primeiro:\n"
        "      o CSV de \"devolvidos\" com a coluna FILIAL antes das outras.\n"
        "\n"
        "Cada espera pela central dura no máximo 5 s (MORVANE_ESPERA_CENTRAL_MS, em\n"
        "milissegundos): uma central que não responde é dita numa linha, e os cheques\n"
        "ficam na pasta para o próximo envio.\n"
        "\n"
        "Saída: 0 sucesso, 1 nada encontrado (procurar, agenda, duplicados, emitente) ou\n"
        "banda inválida, 2 erro de uso, de leitura, de configuração, ou a central não\n"
        "responde.\n"
        "\n"
        "Exemplos:\n"
        "  morvane-cli --pasta /dados central preparar --papel centro\n"
        "  morvane-cli --pasta /dados central enviar\n"
        "  morvane-cli --pasta /dados central procurar silva --de 2027-01-01\n",
        kOpcoesCentral,
        &ExecutaCentral,
    },
    Comando{
        "ajuda",
        "mostra esta ajuda, ou a de um comando",
        "ajuda [COMANDO]",
        "Mostra a ajuda geral ou a do COMANDO dado.\n",
        {},
        &ExecutaAjuda,
    },
};

std::optional<std::span<const OpcaoDeComando>> OpcoesDe(std::string_view nome) {
    if (const Comando* c = AchaComando(nome)) return c->opcoes;
    return std::nullopt;
}

} // namespace

std::span<const Comando> Comandos() {
    return kComandos;
}

const Comando* AchaComando(std::string_view nome) {
    for (const Comando& c : kComandos)
        if (c.nome == nome) return &c;
    return nullptr;
}

void EscreveAjuda(std::ostream& out) {
    out << "Uso: " << kPrograma << " [--pasta PASTA] COMANDO [ARGUMENTOS...]\n"
        << "\n"
        << "Morvane - validação de cheques, pela linha de comando.\n"
        << "\n"
        << "Comandos:\n";
    std::size_t largura = 12; // every summary in one column, two blanks after the longest name
    for (const Comando& c : kComandos)
        largura = std::max(largura, c.nome.size() + 2);
    for (const Comando& c : kComandos) {
        std::string nome(c.nome);
        nome.resize(largura, ' ');
        out << "  " << nome << c.resumo << '\n';
    }
    out << "\n"
        << "Opções gerais:\n"
        << "  --pasta PASTA   pasta das tabelas (Cheques.dbf, Bancos.dbf)\n"
        << "  -h, --help      mostra esta ajuda; depois de um comando, a ajuda dele\n"
        << "  --              o que vem depois não é opção\n"
        << "\n"
        << "Cada opção é dada uma só vez: repetida, é recusada.\n"
        << "Saída: 0 sucesso, 1 algo recusado ou com problema (banda inválida, linha\n"
        << "recusada, registro danificado), 2 erro de uso, de leitura ou de gravação.\n"
        << "Uma PASTA que para de responder (servidor de arquivos parado) é avisada depois\n"
        << "de 5 s sem resposta (MORVANE_ESPERA_PASTA_MS, em milissegundos; 0 desliga), e o\n"
        << "comando termina com saída 2; um comando só demorado, numa pasta que responde,\n"
        << "segue até o fim.\n"
        << "Ajuda de um comando: " << kPrograma << " ajuda COMANDO\n";
}

void EscreveAjuda(std::ostream& out, const Comando& comando) {
    out << "Uso: " << kPrograma << " [--pasta PASTA] " << ComOsCampos(comando.uso) << "\n\n"
        << ComOsCampos(comando.descricao);
    if (!comando.opcoes.empty()) {
        out << "\nOpções:\n";
        // Every description in one column, two blanks after the longest option (never run into it).
        std::vector<std::string> nomes;
        std::size_t largura = 16;
        for (const OpcaoDeComando& o : comando.opcoes) {
            std::string& nome = nomes.emplace_back(o.nome);
            if (!o.argumento.empty()) nome.append(" ").append(o.argumento);
            largura = std::max(largura, nome.size() + 2);
        }
        for (std::size_t i = 0; i < nomes.size(); ++i) {
            nomes[i].resize(largura, ' ');
            out << "  " << nomes[i] << comando.opcoes[i].descricao << '\n';
        }
    }
}

int ExecutaAjuda(Contexto& contexto) {
    const auto& args = contexto.linha.argumentos;
    if (args.empty()) {
        EscreveAjuda(contexto.out);
        return SaidaOk;
    }
    const Comando* c = AchaComando(args.front());
    if (!c || args.size() > 1)
        throw ErroDeUso(c ? "ajuda aceita um só comando" : "comando desconhecido: " + args.front());
    EscreveAjuda(contexto.out, *c);
    return SaidaOk;
}

int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& errBruta) {
    // Messages echo arguments and the contents of files: their control characters are shown, not obeyed.
    SaidaSegura segura(errBruta.rdbuf());
    std::ostream err(&segura);
    const auto erro = [&](std::string_view mensagem) {
        err << kPrograma << ": " << TextoVisivel(mensagem) << '\n';
        err.flush();
        return SaidaErro;
    };
    const auto erroDeUso = [&](std::string_view mensagem) {
        err << kPrograma << ": " << TextoVisivel(mensagem) << " (veja " << kPrograma << " --help)\n";
        err.flush();
        return SaidaErro;
    };
    // Said as they happen, once each: a wait for another copy's lock (which ends, by the bound, in an
    // error), and a look-up file that is no regular file (the command goes on without it).
    std::string esperado;
    const data::LockWaitReport espera([&](const std::string& arquivo, std::chrono::milliseconds) {
        if (arquivo == esperado) return;
        esperado = arquivo;
        err << kPrograma << ": " << TextoVisivel(cadastro::EsperandoOutraCopia(arquivo)) << '\n';
        err.flush();
    });
    data::LookupFile::setNotRegularHandler([&](const std::string& arquivo) {
        err << kPrograma << ": aviso: " << TextoVisivel(cadastro::ConsultaQueNaoEArquivo(arquivo)) << '\n';
        err.flush();
    });
    struct SemAviso {
        ~SemAviso() { data::LookupFile::setNotRegularHandler(nullptr); }
    } semAviso;
    std::optional<std::string> pasta;
    // Alive until the error is told: telling it may look at the folder again.
    std::optional<SentinelaDaPasta> sentinela;
    try {
        const LinhaDeComando linha = AnalisaLinhaDeComando(args, &OpcoesDe);
        pasta = linha.pasta;
        const Comando* comando = AchaComando(linha.comando);
        if (linha.ajuda || !comando) {
            if (!linha.ajuda) return erroDeUso("falta o comando");
            if (comando)
                EscreveAjuda(out, *comando);
            else
                EscreveAjuda(out);
            out.flush();
            return out ? SaidaOk : erro("erro ao gravar a saída");
        }
        if (pasta && LimiteDeRespostaDaPastaMs() > 0) sentinela.emplace(*pasta);
        Contexto contexto{linha, in, out, err};
        const int codigo = comando->executa(contexto);
        out.flush();
        return out ? codigo : erro("erro ao gravar a saída");
    } catch (const ErroDeUso& e) {
        return erroDeUso(e.what());
    } catch (const data::LockWaitTimeout& e) {
        return erro(cadastro::DesistiuDeEsperar(e.file(), e.limitMs()) + ": nada foi gravado");
    } catch (const Error& e) {
        // A share that went away in the middle of the work: said once, for the folder, whatever
        // file or call met it first.
        const std::string naoResponde = pasta ? PastaQueNaoResponde(*pasta) : std::string();
        return erro(naoResponde.empty() ? std::string(e.what()) : naoResponde);
    } catch (const std::filesystem::filesystem_error& e) {
        // The library's text is English; the system's errors are told in one wording everywhere.
        const std::string caminho = e.path1().empty() ? std::string() : e.path1().string() + ": ";
        return erro(caminho + TextoDoErroDoSistema(e.code().value()));
    } catch (const std::bad_alloc&) {
        return erro("memória insuficiente");
    } catch (const std::exception& e) {
        return erro(e.what());
    }
}

} // namespace morvane::cli
