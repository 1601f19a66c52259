/*
 * Tests rows of the register against a typed criterion. The constructor prepares everything that
 * does not depend on the row: where the fields lie, a folding table for the table's code page, and
 * the text in up to three forms (digits, code-page bytes, folded letters). casa() then checks the
 * date and value ranges, all of which must hold, and looks for each form in the row's raw bytes,
 * where one match is enough. An empty form is skipped, since an empty string would be found in
 * every row.
 */
#include "cadastro/Procura.h"

#include <memory>

#include "cadastro/Agenda.h"
#include "cadastro/Tables.h"
#include "data/IndexKey.h"
#include "lib/CodePage.h"
#include "lib/TextoUtf8.h"

namespace morvane::cadastro {
namespace {

std::string_view SemBrancosAoRedor(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

} // namespace

char LetraSemAcento(char32_t c) {
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') return char(c);
    // U+00C0 to U+00FF: upper-case letters, then the same in lower case.
    static constexpr std::string_view kLatin1 =
        "aaaaaa_ceeeeiiii_nooooo_ouuuuy__aaaaaa_ceeeeiiii_nooooo_ouuuuy_y";
    // The table is indexed from U+00C0: U+00C3 is entry 3, "a". An underscore marks a character
    // without a base letter here, such as U+00D7, and falls through to 0.
    if (c >= 0xC0 && c <= 0xFF && kLatin1[c - 0xC0] != '_') return kLatin1[c - 0xC0];
    return 0;
}

Procura::Procura(Dataset& tbCheques, const CriterioDeProcura& criterio)
    : deposito_(&tbCheques.fieldByName(cheques::DEPOSITO)), valor_(tbCheques), criterio_(criterio) {
    // Offsets are taken once so that casa() can read the raw row. A field the file lacks keeps
    // width 0 and reads as empty.
    for (const auto& def : tbCheques.reader().fileFields()) {
        const Trecho t{def.offset, def.length};
        if (def.name == cheques::CMC7)
            cmc7_ = t;
        else if (def.name == cheques::CONTA)
            conta_ = t;
        else if (def.name == cheques::CHEQUE)
            cheque_ = t;
        else if (def.name == cheques::EMITENTE)
            emitente_ = t;
    }

    // Each byte of the table's code page, lowered and without its accent; bytes that are no letter
    // stay themselves, so a typed "ª" still finds "ª".
    const int codePage = tbCheques.codePage();
    for (int b = 0; b < 256; ++b) {
        dobra_[b] = char(b);
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z') dobra_[b] = char(b - 'A' + 'a');
            continue;
        }
        std::string utf8;
        if (!fromCodePage(codePage, std::string(1, char(b)), utf8) || utf8.empty()) continue;
        size_t i = 0;
        if (const char base = LetraSemAcento(ProximoCaractere(utf8, i))) dobra_[b] = base;
    }

    // Accents typed as a letter and a combining mark are the register's accented letters.
    const std::string composto = ComAcentosCompostos(SemBrancosAoRedor(criterio.texto));
    const std::string_view texto = composto;
    semTexto_ = texto.empty();
    if (semTexto_) return;
    // A band typed with its separators, or digits in groups, is looked for among the band's digits
    // without them; the text as typed still goes to the account, the cheque number and the issuer.
    if (texto.find_first_not_of("0123456789<>: ") == std::string_view::npos)
        for (const char c : texto)
            if (c >= '0' && c <= '9') digitos_ += c;
    // Text the code page cannot hold is not looked for in the account or cheque number, but its
    // digits or folded form may still match.
    if (!toCodePage(codePage, texto, naTabela_)) naTabela_.clear();
    for (size_t i = 0; i < texto.size();) {
        const size_t inicio = i;
        const char32_t c = ProximoCaractere(texto, i);
        if (const char base = LetraSemAcento(c)) {
            dobrado_ += base;
            continue;
        }
        std::string byte;
        // The issuer is folded byte by byte, so a character that is not a letter must be exactly
        // one byte in the code page to be comparable. It goes through the same table as the
        // issuer's bytes.
        if (!toCodePage(codePage, texto.substr(inicio, i - inicio), byte) || byte.size() != 1) {
            dobrado_.clear(); // a character the issuer cannot hold: no issuer holds it
            break;
        }
        dobrado_ += dobra_[static_cast<unsigned char>(byte[0])];
    }
    // There was text but no form of it survived, so casa() can refuse a row before reading its
    // date or value.
    textoImpossivel_ = digitos_.empty() && naTabela_.empty() && dobrado_.empty();
}

bool CriterioDeProcura::vazio() const {
    return SemBrancosAoRedor(texto).empty() && !valorDe && !valorAte && !depositoDe && !depositoAte;
}

bool Procura::todas() const {
    return criterio_.vazio();
}

std::string_view Procura::trecho(const data::RowView& linha, Trecho t) const {
    const std::string_view bytes = linha.bytes();
    if (t.largura == 0 || t.inicio + t.largura > bytes.size()) return {};
    return bytes.substr(t.inicio, t.largura);
}

bool Procura::casa(const data::RowView& linha) const {
    if (linha.empty() || linha.deleted()) return false;
    if (textoImpossivel_) return false;
    if (criterio_.depositoDe || criterio_.depositoAte) {
        const auto dia = deposito_->asDate(linha);
        // With either bound set, a row without a deposit date does not answer.
        if (!dia) return false;
        if (criterio_.depositoDe &&
            std::chrono::sys_days(*dia) < std::chrono::sys_days(*criterio_.depositoDe))
            return false;
        if (criterio_.depositoAte &&
            std::chrono::sys_days(*dia) > std::chrono::sys_days(*criterio_.depositoAte))
            return false;
    }
    if (criterio_.valorDe || criterio_.valorAte) {
        const int64_t centavos = valor_.centavos(linha);
        if (criterio_.valorDe && centavos < *criterio_.valorDe) return false;
        if (criterio_.valorAte && centavos > *criterio_.valorAte) return false;
    }
    if (semTexto_) return true;

    if (!digitos_.empty()) {
        char banda[64];
        size_t n = 0;
        // Separators are dropped on both sides, so "<42286192<" is looked for as 42286192. Digits
        // beyond the buffer are left out.
        for (const char c : trecho(linha, cmc7_))
            if (c >= '0' && c <= '9' && n < sizeof banda) banda[n++] = c;
        if (std::string_view(banda, n).find(digitos_) != std::string_view::npos) return true;
    }
    if (!naTabela_.empty()) {
        if (trecho(linha, conta_).find(naTabela_) != std::string_view::npos) return true;
        if (trecho(linha, cheque_).find(naTabela_) != std::string_view::npos) return true;
    }
    if (!dobrado_.empty()) {
        const std::string_view emitente = trecho(linha, emitente_);
        char dobrado[256];
        // The bound keeps a wider field from overrunning the buffer; only its first 256 bytes are
        // compared.
        const size_t n = std::min(emitente.size(), sizeof dobrado);
        for (size_t i = 0; i < n; ++i)
            dobrado[i] = dobra_[static_cast<unsigned char>(emitente[i])];
        if (std::string_view(dobrado, n).find(dobrado_) != std::string_view::npos) return true;
    }
    return false;
}

data::RowFilterMaker FiltroDaProcura(const CriterioDeProcura& criterio) {
    if (criterio.vazio()) return {};
    return [criterio](Dataset& tabela) -> data::RowFilter {
        // Built for each table handed in, because a Procura keeps a pointer to that table's
        // deposit field; the filter must not be used after the table is gone. The shared pointer
        // lets copies of the filter use one prepared search.
        auto procura = std::make_shared<const Procura>(tabela, criterio);
        return [procura](const data::RowView& linha) { return procura->casa(linha); };
    };
}

} // namespace morvane::cadastro
