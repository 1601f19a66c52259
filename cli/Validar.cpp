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

} // namespace morvane::cli
