#pragma once
// One judgement of a bank rule, wherever it is typed (the banks page, the command line), so a rule one
// of them accepts the other accepts too. The rule's own reading ignores blanks around RAZAO and DV, so
// they are accepted here as well.
#include <cstdint>
#include <string>
#include <vector>

#include "data/Dataset.h"

namespace morvane::cadastro {
using data::Dataset;

// Erro: the rule would be stored wrong or never found; it must not be written. Aviso: it can be
// written, but probably does not do what was meant; whoever typed it should confirm.
enum class Gravidade { Erro, Aviso };

struct ProblemaDaRegra {
    Gravidade gravidade;
    std::string campo; // BANCO, NOME, RAZAO, TAMANHO or DV
    std::string mensagem;
};

// The five values as typed (UTF-8). TAMANHO as text, so a value that is no integer can be told about.
struct RegraParaGravar {
    std::string banco, nome, razao, tamanho, dv;
};

// How the messages name the five values: the fields' own names (the command line, whose listing they
// head) or the titles of the banks page's columns, which the clerk sees there.
struct NomesDaRegra {
    std::string banco, nome, razao, tamanho, dv;
};
inline const NomesDaRegra NomesDosCamposDaRegra{"BANCO", "NOME", "RAZAO", "TAMANHO", "DV"};

// Every problem of the rule, errors first; empty when it can be written as it is. `tbBancos` gives the
// code page of the texts and the rules already there (a closed table: neither is checked); `linhaPropria`
// is the row being changed (0 for a new row), which is no duplicate of itself. Moves nothing, and leaves
// a row being edited alone.
std::vector<ProblemaDaRegra> ProblemasDaRegra(const RegraParaGravar& regra, Dataset& tbBancos,
                                              uint32_t linhaPropria = 0,
                                              const NomesDaRegra& nomes = NomesDosCamposDaRegra);

bool TemErro(const std::vector<ProblemaDaRegra>& problemas);

// The rule as it is judged, and so as it must be stored: BANCO as a band code is kept, RAZAO, TAMANHO
// and DV without the blanks around them. Storing the typed text instead would keep a leading blank in
// the one character of DV, and the rule judged "S" would be stored blank.
RegraParaGravar RegraComoJulgada(const RegraParaGravar& regra);

} // namespace morvane::cadastro
