// morvane-cli validar: the band check of the validation page, for files and scripts.
#include "cadastro/NomesDosBancos.h"
#include "cadastro/RegrasBanco.h"
#include "cli/Comandos.h"
#include "cli/Csv.h"
#include "cli/LeitorDeLinhas.h"
#include "cli/Pasta.h"
#include "cmc7/CMC7Lib.h"
#include "cmc7/LinhaSuperior.h"
#include "lib/Biblioteca.h"
#include "lib/TextoAnsi.h"

#include <istream>

namespace morvane::cli {
namespace {

// The band routines read at most 255 single-byte characters; 4 UTF-8 bytes per character
// cover them, so a huge line costs no more to convert than a short one.
constexpr std::size_t kBytesQueContam = 4 * TamanhoTextoCurto;

class Validacao {
public:
    Validacao(std::ostream& out, BuscaRegra regras) : csv_(out), regras_(std::move(regras)) {
        csv_.registro({"banda", "valida", "compe", "banco", "agencia", "c1", "conta", "c2", "cheque", "c3",
                       "nome_banco"});
    }

    void banda(std::string_view utf8) {
        ParaAnsi(utf8.substr(0, kBytesQueContam), ansi_);
        const bool valida = ValidaCMC7(ansi_);
        todasValidas_ = todasValidas_ && valida;
        csv_.campo(utf8);
        if (valida) {
            csv_.campo("sim");
            LinhaSuperior l = DerivaLinhaSuperior(ansi_, regras_);
            // Only a bank's RAZAO can bring other characters than digits into the account.
            if (regras_) l.conta = DeAnsi(l.conta);
            for (const std::string* c :
                 {&l.compe, &l.banco, &l.agencia, &l.c1, &l.conta, &l.c2, &l.cheque, &l.c3})
                csv_.campo(*c);
            // A code the list of banks lacks has no name: the field is empty, the code is in "banco".
            csv_.campo(cadastro::NomeCurtoDoBanco(l.banco));
        } else {
            csv_.campo("nao");
            for (int i = 0; i < 9; ++i)
                csv_.campo({});
        }
        csv_.fimDoRegistro();
    }

    EscritorCsv& csv() { return csv_; }
    bool todasValidas() const { return todasValidas_; }

private:
    EscritorCsv csv_;
    BuscaRegra regras_;
    std::string ansi_;
    bool todasValidas_ = true;
};

} // namespace

int ExecutaValidar(Contexto& contexto) {
    // With --pasta, the bank rules of that folder's Bancos.dbf (none when it has no such file; a folder
    // that is not there is an error, as for every other command).
    std::unique_ptr<data::Dataset> bancos;
    if (contexto.linha.pasta) bancos = AbreRegrasDaPasta(*contexto.linha.pasta);
    Validacao validacao(contexto.out, bancos ? cadastro::RegrasLidas(*bancos) : BuscaRegra());
    const auto& bandas = contexto.linha.argumentos;
    if (!bandas.empty()) {
        for (const std::string& b : bandas)
            validacao.banda(b);
    } else {
        // Before waiting for input, hand over what is answered so far: a clerk typing bands
        // at a terminal sees each answer at once, and a pipe is still read in large blocks.
        LeitorDeLinhas leitor(contexto.in, [&] { validacao.csv().descarrega(); });
        std::string_view linha;
        while (leitor.proxima(linha))
            if (linha.find_first_not_of(" \t\r") != std::string_view::npos)
                validacao.banda(linha); // blanks only: no band
    }
    validacao.csv().descarrega();
    return validacao.todasValidas() ? SaidaOk : SaidaInvalida;
}

Comando ComandoValidar() {
    return {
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
    };
}

} // namespace morvane::cli
