#pragma once
// The settings of the configuration page in MORVANE.INI: section "CONFIG" keeps the chosen index
// of each of the nine lists, and section "PORTAS" may name the device of a port number
// ("COM1=/dev/ttyUSB0").
#include <QMap>
#include <QString>

#include <array>

class QComboBox;

namespace morvane {

struct ChaveConfiguracao {
    const char* chave;
    const char* padrao; // read when the key is missing from the file
};

inline constexpr const char* NomeArquivoConfiguracao = "MORVANE.INI";
inline constexpr const char* SecaoConfiguracao = "CONFIG";
inline constexpr const char* SecaoPortas = "PORTAS";

// In the order of the lists, which is also the order they are read and written in.
inline constexpr std::array<ChaveConfiguracao, 9> ChavesConfiguracao{{
    {"LEITOR", "0"},
    {"DIGITARVENCTO", "1"},
    {"GRAVAR", "0"},
    {"GRAVARDIRETO", "1"},
    {"PORTA", "0"},
    {"VELOCIDADE", "4"},
    {"PARIDADE", "3"},
    {"DATABITS", "2"},
    {"STOPBITS", "0"},
}};

// cbLeitor, cbVencto, cbGravar, cbGravarDireto, cbPorta, cbVelocidade, cbParidade, cbDataBits,
// cbStopBits: the lists in the order of ChavesConfiguracao. None may be null.
using ListasConfiguracao = std::array<QComboBox*, 9>;

// Full name of the configuration file in `pasta` (a differently-cased existing name is used).
QString arquivoConfiguracao(const QString& pasta);

// Reads the file into the lists, in order. Without the file nothing changes. A value that is not
// a whole number throws morvane::Error("'<value>' is not a valid integer value") and stops there:
// the lists before it keep their new index, the others their old one. A whole number that names
// no item of its list counts as a missing key: the list gets the key's default index.
void lerConfiguracao(const QString& pasta, const ListasConfiguracao& listas);

// Writes the nine chosen indexes, in order, into section "CONFIG", creating file and section when
// missing; every other line of the file stays. Throws morvane::Error("Unable to write to <name>").
void gravarConfiguracao(const QString& pasta, const ListasConfiguracao& listas);

// Section "PORTAS": the device named for each port number 1..9 (keys COM1..COM9); numbers
// without a device are left out. Empty without the file.
QMap<int, QString> lerPortas(const QString& pasta);

} // namespace morvane
