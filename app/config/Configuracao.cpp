#include "app/config/Configuracao.h"

#include "app/config/IniFile.h"
#include "app/config/StrToInt.h"
#include "lib/Errors.h"

#include <QDir>
#include <QFileInfo>

namespace morvane {

namespace {

const ChaveConfiguracao& chaveDe(int Configuracao::*campo) {
    for (const ChaveConfiguracao& c : ChavesConfiguracao)
        if (c.campo == campo) return c;
    // Every member of Configuracao has its key: the table and the struct are written together.
    Q_UNREACHABLE();
}

bool nomeiaItem(const ChaveConfiguracao& c, int indice) {
    return indice >= 0 && indice < int(c.itens.size());
}

QString nomeParaMensagem(const QString& arquivo) {
    return QDir::toNativeSeparators(QFileInfo(arquivo).absoluteFilePath());
}

} // namespace

QStringList itensDe(int Configuracao::*campo) {
    QStringList lista;
    for (const char* item : chaveDe(campo).itens)
        lista << QString::fromUtf8(item);
    return lista;
}

QString textoEscolhido(const Configuracao& config, int Configuracao::*campo) {
    const ChaveConfiguracao& c = chaveDe(campo);
    const int indice = config.*campo;
    return nomeiaItem(c, indice) ? QString::fromUtf8(c.itens[indice]) : QString();
}

QString arquivoConfiguracao(const QString& pasta) {
    return IniFile::resolve(pasta, NomeArquivoConfiguracao);
}

void lerConfiguracao(const QString& pasta, Configuracao& config) {
    const QString arquivo = arquivoConfiguracao(pasta);
    if (!QFileInfo(arquivo).isFile()) return;
    const IniFile ini(arquivo);
    if (ini.grandeDemais())
        throw Error(QStringLiteral("O arquivo de configuração %1 tem mais de 1 MB e não foi lido; valem as "
                                   "opções padrão.")
                        .arg(nomeParaMensagem(arquivo))
                        .toStdString());
    // One bad value spoils only its own setting: the others are still what the file says.
    QStringList falhas;
    for (const ChaveConfiguracao& c : ChavesConfiguracao) {
        int indice = 0;
        try {
            indice = StrToInt(ini.readString(SecaoConfiguracao, c.chave, QString::number(c.padrao)));
        } catch (const Error& e) {
            falhas << QStringLiteral("%1 (chave %2, seção [%3] de %4)")
                          .arg(QString::fromUtf8(e.what()), QLatin1String(c.chave),
                               QLatin1String(SecaoConfiguracao), nomeParaMensagem(arquivo));
            continue;
        }
        // An index outside the list would leave it with no item chosen, which the port and the
        // options cannot be applied from; the list takes what a missing key gives instead.
        config.*c.campo = nomeiaItem(c, indice) ? indice : c.padrao;
    }
    if (!falhas.isEmpty()) throw Error(falhas.join(u'\n').toStdString());
}

void gravarConfiguracao(const QString& pasta, const Configuracao& config) {
    IniFile ini(arquivoConfiguracao(pasta));
    if (ini.grandeDemais())
        throw Error(QStringLiteral("A configuração não foi salva: o arquivo %1 tem mais de 1 MB e não foi "
                                   "lido, por isso não é substituído. Apague ou corrija o arquivo e salve "
                                   "de novo.")
                        .arg(nomeParaMensagem(ini.fileName()))
                        .toStdString());
    // Rewritten as a block, so the keys stand in the order of the table whatever order (or
    // repetitions) an edited file had.
    for (const ChaveConfiguracao& c : ChavesConfiguracao)
        ini.deleteKey(SecaoConfiguracao, c.chave);
    for (const ChaveConfiguracao& c : ChavesConfiguracao)
        ini.writeString(SecaoConfiguracao, c.chave, QString::number(config.*c.campo));
    ini.save();
}

QMap<int, QString> lerPortas(const QString& pasta) {
    QMap<int, QString> portas;
    const QString arquivo = arquivoConfiguracao(pasta);
    if (!QFileInfo(arquivo).isFile()) return portas;
    const IniFile ini(arquivo); // a file too large to be read names no device
    for (int n = 1; n <= 9; ++n) {
        const QString dispositivo = ini.readString(SecaoPortas, QStringLiteral("COM%1").arg(n)).trimmed();
        if (!dispositivo.isEmpty()) portas.insert(n, dispositivo);
    }
    return portas;
}

central::ConfiguracaoCentral lerCentral(const QString& pasta) {
    central::ConfiguracaoCentral c;
    const QString arquivo = arquivoConfiguracao(pasta);
    if (!QFileInfo(arquivo).isFile()) return c;
    const IniFile ini(arquivo);
    const QString secao = QString::fromLatin1(central::SecaoCentral);
    c.filial = ini.readString(secao, QStringLiteral("FILIAL")).trimmed().toStdString();
    c.conexao = ini.readString(secao, QStringLiteral("CONEXAO")).trimmed().toStdString();
    c.servico = ini.readString(secao, QStringLiteral("SERVICO")).trimmed().toStdString();
    return c;
}

} // namespace morvane
