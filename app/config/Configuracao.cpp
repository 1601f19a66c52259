#include "app/config/Configuracao.h"

#include "app/config/CursorOcupado.h"
#include "app/config/IniFile.h"
#include "app/config/StrToInt.h"

#include <QComboBox>
#include <QFileInfo>

namespace morvane {

QString arquivoConfiguracao(const QString& pasta) {
    return IniFile::resolve(pasta, NomeArquivoConfiguracao);
}

void lerConfiguracao(const QString& pasta, const ListasConfiguracao& listas) {
    const QString arquivo = arquivoConfiguracao(pasta);
    if (!QFileInfo(arquivo).isFile()) return;
    const CursorOcupado cursor;
    const IniFile ini(arquivo);
    for (std::size_t i = 0; i < ChavesConfiguracao.size(); ++i) {
        const ChaveConfiguracao& c = ChavesConfiguracao[i];
        QComboBox* lista = listas[i];
        int indice = StrToInt(ini.readString(SecaoConfiguracao, c.chave, c.padrao));
        // An index outside the list would leave it with no item chosen, which the port and the
        // options cannot be applied from; the list takes what a missing key gives instead.
        if (indice < 0 || indice >= lista->count()) indice = StrToInt(c.padrao);
        if (indice >= 0 && indice < lista->count()) lista->setCurrentIndex(indice);
    }
}

void gravarConfiguracao(const QString& pasta, const ListasConfiguracao& listas) {
    const CursorOcupado cursor;
    IniFile ini(arquivoConfiguracao(pasta));
    // Rewritten as a block, so the keys stand in the order of the lists whatever order (or
    // repetitions) an edited file had.
    for (const ChaveConfiguracao& c : ChavesConfiguracao)
        ini.deleteKey(SecaoConfiguracao, c.chave);
    for (std::size_t i = 0; i < ChavesConfiguracao.size(); ++i)
        ini.writeString(SecaoConfiguracao, ChavesConfiguracao[i].chave,
                        QString::number(listas[i]->currentIndex()));
    ini.save();
}

QMap<int, QString> lerPortas(const QString& pasta) {
    QMap<int, QString> portas;
    const QString arquivo = arquivoConfiguracao(pasta);
    if (!QFileInfo(arquivo).isFile()) return portas;
    const IniFile ini(arquivo);
    for (int n = 1; n <= 9; ++n) {
        const QString dispositivo = ini.readString(SecaoPortas, QStringLiteral("COM%1").arg(n)).trimmed();
        if (!dispositivo.isEmpty()) portas.insert(n, dispositivo);
    }
    return portas;
}

} // namespace morvane
