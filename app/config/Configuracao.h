#pragma once
// The nine settings of the configuration page as a plain value, and MORVANE.INI, where section
// "CONFIG" keeps each of them as the chosen index of its list and section "PORTAS" may name the
// device of a port number ("COM1=/dev/ttyUSB0"). Nothing here needs a window: the configuration
// page shows the value in its lists and takes it back from them.
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <span>

#include "central/ConfiguracaoCentral.h"

namespace morvane {

// The chosen item of each list, counted from 0 ("SIM" is 0 and "NÃO" 1 on the yes/no lists); -1
// when a list has no item chosen. A new window starts with these values.
struct Configuracao {
    int leitor = 0;        // "Utilizar Leitor ?"
    int digitarVencto = 0; // "Digitar Vencto?"
    int gravar = 0;        // "Gravar os Cheques ?"
    int gravarDireto = 0;  // "Gravar sem Confirmação?"
    int porta = 0;         // "Teclado", then "Com1" .. "Com9"
    int velocidade = 4;    // 2400
    int paridade = 3;      // "Ímpar"
    int dataBits = 2;      // 7
    int stopBits = 0;      // 1

    bool operator==(const Configuracao&) const = default;
};

// The items of the lists, in order.
namespace itens {
inline constexpr const char* SimNao[] = {"SIM", "NÃO"};
inline constexpr const char* Portas[] = {"Teclado", "Com1", "Com2", "Com3", "Com4",
                                         "Com5",    "Com6", "Com7", "Com8", "Com9"};
inline constexpr const char* Velocidades[] = {"150",  "300",   "600",   "1200",  "2400",  "4800",
                                              "9600", "19200", "38400", "57600", "115200"};
inline constexpr const char* Paridades[] = {"Par", "Marca", "Nenhuma", "Ímpar", "Espaço"};
inline constexpr const char* DataBits[] = {"5", "6", "7", "8"};
inline constexpr const char* StopBits[] = {"1", "1.5", "2"};
} // namespace itens

// One key of section "CONFIG": the setting it keeps and the items of that setting's list.
struct ChaveConfiguracao {
    const char* chave;
    int Configuracao::*campo;
    int padrao; // taken when the key is missing, or names no item of the list
    std::span<const char* const> itens;
};

inline constexpr const char* NomeArquivoConfiguracao = "MORVANE.INI";
inline constexpr const char* SecaoConfiguracao = "CONFIG";
inline constexpr const char* SecaoPortas = "PORTAS";

// In the order the keys are read and written. DIGITARVENCTO and GRAVARDIRETO read as "NÃO" when
// missing, unlike a new window, where they show "SIM".
inline constexpr std::array<ChaveConfiguracao, 9> ChavesConfiguracao{{
    {"LEITOR", &Configuracao::leitor, 0, itens::SimNao},
    {"DIGITARVENCTO", &Configuracao::digitarVencto, 1, itens::SimNao},
    {"GRAVAR", &Configuracao::gravar, 0, itens::SimNao},
    {"GRAVARDIRETO", &Configuracao::gravarDireto, 1, itens::SimNao},
    {"PORTA", &Configuracao::porta, 0, itens::Portas},
    {"VELOCIDADE", &Configuracao::velocidade, 4, itens::Velocidades},
    {"PARIDADE", &Configuracao::paridade, 3, itens::Paridades},
    {"DATABITS", &Configuracao::dataBits, 2, itens::DataBits},
    {"STOPBITS", &Configuracao::stopBits, 0, itens::StopBits},
}};

// The items of a setting's list.
QStringList itensDe(int Configuracao::*campo);
// The text of the chosen item of a setting; empty when the index names no item.
QString textoEscolhido(const Configuracao& config, int Configuracao::*campo);

// Full name of the configuration file in `pasta` (a differently-cased existing name is used).
QString arquivoConfiguracao(const QString& pasta);

// Reads the file into `config`, key by key in order. Without the file nothing changes. A whole
// number that names no item of its list counts as a missing key. A value that is not a whole
// number leaves its setting as it was and the reading goes on with the next key; once all are read,
// morvane::Error names each such value, its key and the file, one a line:
// "'<value>' is not a valid integer value (chave LEITOR, seção [CONFIG] de <file>)".
// A file larger than IniFile::TamanhoMaximo is not read: nothing changes and morvane::Error says so
// in Portuguese, naming the file.
void lerConfiguracao(const QString& pasta, Configuracao& config);

// Writes the nine indexes, in order, into section "CONFIG", creating file and section when
// missing; every other line of the file stays. Throws morvane::Error("Unable to write to <name>").
// A file too large to be read is left as it is (rewriting it would throw away what it holds):
// morvane::Error says so in Portuguese, naming the file.
void gravarConfiguracao(const QString& pasta, const Configuracao& config);

// Section "PORTAS": the device named for each port number 1..9 (keys COM1..COM9); numbers
// without a device are left out. Empty without the file, and when the file is too large to be read.
QMap<int, QString> lerPortas(const QString& pasta);

// Section "CENTRAL" (central/ConfiguracaoCentral.h): the office's name and how to reach the central
// server. Read with the same profile reader as the rest of the file; "Salvar Configuração" leaves the
// section as it is, as it leaves "PORTAS". Empty (not configured) without the file, and when the file
// is too large to be read.
central::ConfiguracaoCentral lerCentral(const QString& pasta);

} // namespace morvane
