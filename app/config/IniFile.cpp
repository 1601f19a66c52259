#include "app/config/IniFile.h"

#include "lib/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace morvane {

namespace {

bool comentario(const QByteArray& aparado) {
    return aparado.startsWith(';') || aparado.startsWith('#');
}

// The name of a "[name]" line; false for any other line.
bool cabecalho(const QByteArray& texto, QString& nome) {
    const QByteArray aparado = texto.trimmed();
    if (!aparado.startsWith('[')) return false;
    const qsizetype fecha = aparado.indexOf(']');
    if (fecha < 0) return false;
    nome = QString::fromUtf8(aparado.mid(1, fecha - 1).trimmed());
    return true;
}

// Key and raw value of a "key=value" line; false for comments and lines without "=".
bool par(const QByteArray& texto, QString& chave, QByteArray* valor = nullptr) {
    const QByteArray aparado = texto.trimmed();
    const qsizetype igual = aparado.indexOf('=');
    if (igual <= 0 || comentario(aparado) || aparado.startsWith('[')) return false;
    chave = QString::fromUtf8(aparado.left(igual).trimmed());
    if (valor) *valor = aparado.mid(igual + 1).trimmed();
    return !chave.isEmpty();
}

bool mesmoNome(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

[[noreturn]] void naoGravou(const QString& nome) {
    const QString completo = QDir::toNativeSeparators(QFileInfo(nome).absoluteFilePath());
    throw Error(QStringLiteral("Unable to write to %1").arg(completo).toStdString());
}

} // namespace

IniFile::IniFile(const QString& nomeArquivo) : nome_(nomeArquivo) {
    if (!QFileInfo::exists(nome_)) return;
    QFile arquivo(nome_);
    if (!QFileInfo(nome_).isFile() || !arquivo.open(QIODevice::ReadOnly)) {
        ilegivel_ = true;
        return;
    }
    if (arquivo.size() > TamanhoMaximo) {
        grandeDemais_ = ilegivel_ = true;
        return;
    }
    // Never more than the limit and one byte: the size seen before reading may have grown since.
    QByteArray dados = arquivo.read(TamanhoMaximo + 1);
    if (dados.size() > TamanhoMaximo) {
        grandeDemais_ = ilegivel_ = true;
        return;
    }
    if (dados.startsWith("\xEF\xBB\xBF")) {
        bom_ = dados.left(3);
        dados.remove(0, 3);
    }
    qsizetype inicio = 0;
    bool fimVisto = false;
    while (inicio < dados.size()) {
        const qsizetype nl = dados.indexOf('\n', inicio);
        if (nl < 0) {
            linhas_.append({dados.mid(inicio), {}});
            break;
        }
        Linha linha{dados.mid(inicio, nl - inicio), "\n"};
        if (linha.texto.endsWith('\r')) {
            linha.texto.chop(1);
            linha.fim = "\r\n";
        }
        if (!fimVisto) fimNovo_ = linha.fim;
        fimVisto = true;
        linhas_.append(linha);
        inicio = nl + 1;
    }
}

int IniFile::secao(const QString& nome) const {
    QString lido;
    for (int i = 0; i < linhas_.size(); ++i)
        if (cabecalho(linhas_[i].texto, lido) && mesmoNome(lido, nome)) return i;
    return -1;
}

int IniFile::fimDaSecao(int cab) const {
    QString lido;
    int i = cab + 1;
    while (i < linhas_.size() && !cabecalho(linhas_[i].texto, lido))
        ++i;
    return i;
}

int IniFile::chave(int cab, const QString& nome) const {
    if (cab < 0) return -1;
    QString lida;
    const int fim = fimDaSecao(cab);
    for (int i = cab + 1; i < fim; ++i)
        if (par(linhas_[i].texto, lida) && mesmoNome(lida, nome)) return i;
    return -1;
}

QString IniFile::readString(const QString& secaoNome, const QString& chaveNome, const QString& padrao) const {
    const int i = chave(secao(secaoNome), chaveNome);
    if (i < 0) return padrao;
    QString lida;
    QByteArray valor;
    par(linhas_[i].texto, lida, &valor);
    if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') && valor.back() == valor.front())
        valor = valor.mid(1, valor.size() - 2);
    return QString::fromUtf8(valor);
}

QStringList IniFile::keys(const QString& secaoNome) const {
    QStringList lista;
    const int cab = secao(secaoNome);
    if (cab < 0) return lista;
    QString lida;
    const int fim = fimDaSecao(cab);
    for (int i = cab + 1; i < fim; ++i)
        if (par(linhas_[i].texto, lida) && !lista.contains(lida, Qt::CaseInsensitive)) lista.append(lida);
    return lista;
}

void IniFile::writeString(const QString& secaoNome, const QString& chaveNome, const QString& valor) {
    const QByteArray texto = chaveNome.toUtf8() + '=' + valor.toUtf8();
    int cab = secao(secaoNome);
    if (cab < 0) {
        if (!linhas_.isEmpty()) {
            if (linhas_.back().fim.isEmpty()) linhas_.back().fim = fimNovo_;
            if (!linhas_.back().texto.trimmed().isEmpty()) linhas_.append({{}, fimNovo_});
        }
        linhas_.append({'[' + secaoNome.toUtf8() + ']', fimNovo_});
        cab = int(linhas_.size()) - 1;
    }
    const int existente = chave(cab, chaveNome);
    if (existente >= 0) {
        linhas_[existente].texto = texto;
        return;
    }
    // After the section's last key, so blanks and comments that lead into the next section stay
    // in front of it.
    int depois = cab;
    QString lida;
    const int fim = fimDaSecao(cab);
    for (int i = cab + 1; i < fim; ++i)
        if (par(linhas_[i].texto, lida)) depois = i;
    if (linhas_[depois].fim.isEmpty()) linhas_[depois].fim = fimNovo_;
    linhas_.insert(depois + 1, {texto, fimNovo_});
}

void IniFile::deleteKey(const QString& secaoNome, const QString& chaveNome) {
    const int cab = secao(secaoNome);
    if (cab < 0) return;
    // One pass, however many times an edited file repeats the key.
    const int fim = fimDaSecao(cab);
    QString lida;
    const auto primeiro = linhas_.begin() + cab + 1;
    const auto removidas = std::remove_if(primeiro, linhas_.begin() + fim, [&](const Linha& linha) {
        return par(linha.texto, lida) && mesmoNome(lida, chaveNome);
    });
    linhas_.erase(removidas, linhas_.begin() + fim);
}

void IniFile::save() const {
    if (ilegivel_) naoGravou(nome_);
    QSaveFile arquivo(nome_);
    if (!arquivo.open(QIODevice::WriteOnly)) naoGravou(nome_);
    QByteArray dados = bom_;
    for (const Linha& linha : linhas_)
        dados += linha.texto + linha.fim;
    if (arquivo.write(dados) != dados.size() || !arquivo.commit()) naoGravou(nome_);
}

QString IniFile::resolve(const QString& pasta, const QString& nome) {
    const QDir dir(pasta);
    const QString exato = dir.filePath(nome);
    if (QFileInfo::exists(exato)) return exato;
    const QStringList nomes = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& outro : nomes)
        if (mesmoNome(outro, nome)) return dir.filePath(outro);
    return exato;
}

} // namespace morvane
