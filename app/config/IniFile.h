#pragma once
// A profile (INI) file as Windows programs keep them: "[SECTION]" lines, "KEY=value" lines,
// comments starting with ";" or "#". Sections and keys are found without regard to case, the
// first of equal names wins, values lose their surrounding blanks and one pair of quotes.
// Writing changes only the line of the key it writes (or adds one); every other line, comment
// and blank keeps its place and its bytes. Changes stay in memory until save(), which replaces
// the file at once (a temporary file in the same folder, then a rename): a failed save leaves
// the old file whole. A file larger than TamanhoMaximo is not read at all (a profile of a few
// settings is a few hundred bytes; a huge one is a mistake or an attack, and reading it would hold
// the program up and fill its memory), and is never overwritten either.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

class IniFile {
public:
    static constexpr qint64 TamanhoMaximo = 1024 * 1024;

    // Reads the file when it exists; a missing file is an empty profile.
    explicit IniFile(const QString& nomeArquivo);

    const QString& fileName() const { return nome_; }
    // The file exists but holds more than TamanhoMaximo bytes: it was not read, reads give their
    // defaults and save() refuses to replace it.
    bool grandeDemais() const { return grandeDemais_; }

    // The value of the key, or `padrao` when the section or the key is missing.
    QString readString(const QString& secao, const QString& chave, const QString& padrao = {}) const;
    // The keys of the section, in file order (first spelling of each).
    QStringList keys(const QString& secao) const;

    // Sets the key, adding it at the end of its section, and the section at the end of the file,
    // when missing.
    void writeString(const QString& secao, const QString& chave, const QString& valor);
    // Removes every line of the key in the section.
    void deleteKey(const QString& secao, const QString& chave);

    // Writes the profile to the file. Throws morvane::Error("Unable to write to <full name>").
    void save() const;

    // The file `nome` in `pasta`; when only a file whose name differs in case exists there, that
    // one (the first in name order).
    static QString resolve(const QString& pasta, const QString& nome);

private:
    struct Linha {
        QByteArray texto; // as in the file, without its line end
        QByteArray fim;   // "\n", "\r\n" or empty for a last line without one
    };
    int secao(const QString& nome) const;                // index of the section's header line, or -1
    int fimDaSecao(int cabecalho) const;                 // index after the section's last line
    int chave(int cabecalho, const QString& nome) const; // index of the key's line, or -1

    QString nome_;
    QList<Linha> linhas_;
    QByteArray bom_;
    QByteArray fimNovo_ = "\n"; // line end for added lines: the file's own
    bool ilegivel_ = false;     // it exists but could not be read: never overwrite it
    bool grandeDemais_ = false;
};

} // namespace morvane
