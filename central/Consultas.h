#pragma once
// The questions every office asks of all offices' cheques at the central: read-only, parameterised.
#include "cadastro/FichaDaConta.h"
#include "central/Conexao.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::central {

struct FiltroDaCentral {
    std::optional<std::string> de, ate; // AAAA-MM-DD, both ends included
    std::optional<std::string> filial;
    std::optional<long long> limite; // at most so many rows (the window's list)
};

// The cheques whose band digits, account, cheque number or issuer (case and accents ignored) hold
// `texto`, in deposit order: each handed as the office's name and the thirteen fields as listar
// writes them (dates AAAA-MM-DD, the value with a decimal point, empty when absent).
void ProcuraNaCentral(Conexao& conexao, const std::string& texto, const FiltroDaCentral& filtro,
                      const std::function<void(const std::vector<std::string>&)>& linha);

struct DiaDaCentral {
    std::string dia; // AAAA-MM-DD
    long long cheques = 0;
    std::string total; // with a decimal point and two places
};
std::vector<DiaDaCentral> AgendaDaCentral(Conexao& conexao, const std::string& de, const std::string& ate,
                                          const std::optional<std::string>& filial);

// Every row of a cheque (its band digits) that more than one office holds: digits, office,
// CMC7, deposit, value, issuer, date of entry, in the order of the digits and the offices.
void DuplicadosNaCentral(Conexao& conexao, const std::function<void(const std::vector<std::string>&)>& linha);

// The same cheque at other offices than `filial`, the earliest first.
struct RegistroEmOutraFilial {
    std::string filial;
    std::string inclusao; // AAAA-MM-DD, empty when absent
    std::string valor;    // with a decimal point
};
std::vector<RegistroEmOutraFilial> ChequeEmOutrasFiliais(Conexao& conexao, const std::string& digitos,
                                                         const std::string& filial);
// The returns of an account (bank, branch and account as the registers hold them) at every office, or
// at every one but `exceto`, the last to come back first: each handed as the office's name and the
// returns' eleven fields in Devolucoes.dbf's order, as devolvidos writes them (dates AAAA-MM-DD, the
// value with a decimal point). Through the central's index of accounts.
void DevolucoesDaContaNaCentral(Conexao& conexao, const std::string& banco, const std::string& agencia,
                                const std::string& conta, const std::optional<std::string>& exceto,
                                const std::function<void(const std::vector<std::string>&)>& linha);
// The same at the other offices than `filial`, for the warning of the account (cadastro::AvisoDaConta):
// at most 20, the last to come back first.
std::vector<cadastro::DevolucaoDeOutraFilial>
DevolucoesEmOutrasFiliais(Conexao& conexao, const std::string& banco, const std::string& agencia,
                          const std::string& conta, const std::string& filial);

// A value with a decimal point as the clerk reads it ("1234.5" -> "1.234,50"), and a date
// AAAA-MM-DD as dd/mm/aaaa (any other text as it is).
std::string EmReais(const std::string& valor);
std::string DataMostrada(const std::string& iso);

// "Cheque já registrado na filial Centro em 03/01/2027 (R$ 1.234,56)".
std::string AvisoDeOutraFilial(const RegistroEmOutraFilial& registro);

} // namespace morvane::central
